// The steps that make the installed client known: shortcuts, the auto-start value, the
// list of installed programs, the client's own settings and the permissions on its folder.
#include "engine/steps.h"

#include "platform/foldertree.h"

#include "engine/registrykeys.h"
#include "engine/xfunc.h"
#include "platform/platform.h"

#include <QDate>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopedPointer>
#include <QSettings>
#include <QVariant>

#include <limits>

using Platform::FileIdentity;
using Platform::Folder;
using Platform::NodeKind;

namespace
{

QString quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// Name and data: a text, or a number where Windows keeps a DWORD.
using Values = QList<QPair<QString, QVariant>>;

// The installed tree's size in KiB, rounded up, as a DWORD holds it.
int installedKiB(const InstallContext& context)
{
    const qint64 kib = (qMax<qint64>(context.installedBytes, 0) + 1023) / 1024;
    return int(qMin<qint64>(kib, std::numeric_limits<int>::max()));
}

// The values are in the journal, with what they held, before any is written; then the key
// is written once.
StepOutcome writeValues(InstallContext& context, const QString& keyPath, const Values& values)
{
    QList<QPair<QString, QString>> texts;
    for (const auto& value : values)
        texts.append({ value.first, value.second.toString() });
    QString error;
    if (!context.journal.recordRegistryValues(keyPath, texts, &error))
        return StepOutcome::failure(error);
    QScopedPointer<QSettings> key(Platform::openRegistryKey(keyPath));
    QList<QVariant> old;
    for (const auto& value : values) {
        old.append(key->value(value.first));
        key->setValue(value.first, value.second);
    }
    key->sync();
    if (key->status() == QSettings::NoError)
        return {};
    // Not written: what this process reads back must not say otherwise.
    for (int i = 0; i < values.size(); ++i) {
        if (old.at(i).isValid())
            key->setValue(values.at(i).first, old.at(i));
        else
            key->remove(values.at(i).first);
    }
    return StepOutcome::failure(QStringLiteral("cannot write ") + keyPath);
}

// Makes way for a new shortcut: a file or link there goes, once the journal knows where it
// pointed. Anything else (a folder of the user's named like the shortcut) is left as it is
// and fails the step.
StepOutcome clearShortcutPath(InstallContext& context, const QString& path)
{
    const QFileInfo info(path);
    QString error;
    const Folder parent = Folder::open(info.absolutePath(), &error);
    FileIdentity identity;
    const NodeKind kind
        = parent.isOpen() ? parent.kindOf(info.fileName(), &identity) : NodeKind::Missing;
    if (kind == NodeKind::Missing)
        return {};
    if (kind != NodeKind::File && kind != NodeKind::Link) {
        qDebug() << "shortcut: something that is not a shortcut is in the way:" << path;
        return StepOutcome::failure(QStringLiteral("not a shortcut, left as it is: ") + path);
    }
    const QString target = info.symLinkTarget();
    if (!target.isEmpty() && !context.journal.recordReplacedLink(path, target, &error))
        return StepOutcome::failure(error);
    Platform::makeRemovable(path);
    if (!parent.remove(info.fileName(), identity))
        return StepOutcome::failure(QStringLiteral("cannot remove ") + path);
    return {};
}

StepOutcome makeShortcut(InstallContext& context, const QString& target, const QString& path)
{
    const QFileInfo info(path);
    if (!QFile::link(Platform::fsPath(target), path))
        return StepOutcome::failure(QStringLiteral("cannot make ") + path);
    QString error;
    const Folder parent = Folder::open(info.absolutePath(), &error);
    FileIdentity identity;
    if (parent.isOpen() && parent.kindOf(info.fileName(), &identity) != NodeKind::Missing
        && context.journal.recordLink(path, identity, &error))
        return {};
    return StepOutcome::failure(error.isEmpty() ? QStringLiteral("cannot record ") + path : error);
}

} // namespace

QStringList ShortcutsStep::paths(const InstallContext& context)
{
    const bool chinese = context.options.chinese;
    const QString name = context.options.edition.name;
    const QString startWord = chinese ? QStringLiteral("启动") : QStringLiteral("start ");
    const QString uninstallWord = chinese ? QStringLiteral("卸载") : QStringLiteral("uninstall ");
    const QString startName = startWord + name + QStringLiteral(".lnk");
    const QString uninstallName = uninstallWord + name + QStringLiteral(".lnk");
    const QString programs = Platform::shellFolder(QStandardPaths::ApplicationsLocation);
    const QString desktop = Platform::shellFolder(QStandardPaths::DesktopLocation);
    // Shortcuts of an earlier installation lived in a folder named after the edition.
    const QString oldFolder = programs + QLatin1Char('/') + name;
    const QString folder
        = programs + QLatin1Char('/') + context.options.edition.shortcutFolder(chinese);
    QStringList paths { folder, folder + QLatin1Char('/') + startName,
        folder + QLatin1Char('/') + uninstallName, oldFolder + QLatin1Char('/') + startName,
        oldFolder + QLatin1Char('/') + uninstallName,
        desktop + QLatin1Char('/') + name + QStringLiteral(".lnk") };
    paths.removeDuplicates();
    return paths;
}

StepOutcome ShortcutsStep::perform(InstallContext& context)
{
    const QStringList paths = ShortcutsStep::paths(context);
    for (int i = 1; i < paths.size(); ++i) {
        const StepOutcome cleared = clearShortcutPath(context, Platform::fsPath(paths.at(i)));
        if (!cleared.ok)
            return cleared;
    }
    if (context.options.startMenu) {
        QString error;
        if (!makeFoldersDown(Platform::fsPath(paths.at(0)), &context.journal, &error).isOpen())
            return StepOutcome::failure(error);
        for (const auto& shortcut : { qMakePair(context.clientPath(), paths.at(1)),
                 qMakePair(context.uninstallerPath(), paths.at(2)) }) {
            const StepOutcome made
                = makeShortcut(context, shortcut.first, Platform::fsPath(shortcut.second));
            if (!made.ok)
                return made;
        }
    }
    return makeShortcut(context, context.clientPath(), Platform::fsPath(paths.last()));
}

StepOutcome AutoRunStep::perform(InstallContext& context)
{
    if (!context.options.autoRun)
        return {};
    // Quoted, so that a path with spaces cannot start a planted "C:\Program.exe".
    return writeValues(context, RegistryKeys::run(),
        { { context.options.edition.exe,
            QString(quoted(context.clientPath()) + QStringLiteral(" RegAutoRun")) } });
}

StepOutcome UninstallEntryStep::perform(InstallContext& context)
{
    const Edition& edition = context.options.edition;
    const bool chinese = context.options.chinese;
    Values values { { QStringLiteral("DisplayName"), edition.name },
        { QStringLiteral("UninstallString"), quoted(context.uninstallerPath()) },
        { QStringLiteral("installDir"), context.installDir },
        { QStringLiteral("DisplayVersion"), context.options.version } };
    // The general edition shows the web site and the maker, Brimlo the maker only.
    if (!edition.aboutAddress().isEmpty())
        values.append({ QStringLiteral("URLInfoAbout"), edition.aboutAddress() });
    if (!edition.publisher(chinese).isEmpty())
        values.append({ QStringLiteral("Publisher"), edition.publisher(chinese) });
    values.append({ QStringLiteral("DisplayIcon"), context.clientPath() });
    // What the list of installed programs shows beside the name.
    values.append({ QStringLiteral("InstallLocation"), context.installDir });
    values.append({ QStringLiteral("EstimatedSize"), installedKiB(context) });
    values.append({ QStringLiteral("InstallDate"),
        QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) });
    values.append({ QStringLiteral("NoModify"), 1 });
    values.append({ QStringLiteral("NoRepair"), 1 });
    return writeValues(context, RegistryKeys::uninstall(context.editionKey()), values);
}

StepOutcome ClientSettingsStep::perform(InstallContext& context)
{
    const Edition& edition = context.options.edition;
    const bool chinese = context.options.chinese;
    // Its "name" is the display name of the chosen language.
    return writeValues(context, RegistryKeys::settings(context.editionKey()),
        { { QStringLiteral("ThirdPart"), edition.third },
            { QStringLiteral("Language"),
                (edition.lang.isEmpty() || chinese) ? QStringLiteral("zh_cn") : edition.lang },
            { QStringLiteral("InstallDir"), context.installDir },
            { QStringLiteral("info"), XFunc::jsonToString(edition.toJson()) } });
}

StepOutcome GrantStep::perform(InstallContext& context)
{
    // The client writes to its own folder. Through the handles held since the versioned
    // folder was made, never by path: this run's tree, private until now, so nothing in it is
    // anyone else's, then the product folder itself. Older versions' folders keep theirs.
    // Tests make it fail through INSTALLER_FAIL_STEP; nothing else sets it.
    if (qEnvironmentVariable("INSTALLER_FAIL_STEP") == name())
        return StepOutcome::failure(QStringLiteral("failed for a test"));
    QString error;
    if (Platform::grantEveryoneTree(context.installFolder, &error)
        && context.productFolder.grantEveryone(&error))
        return {};
    return StepOutcome::failure(error);
}
