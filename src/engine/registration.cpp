// The steps that make the installed client known: shortcuts, the auto-start value, the
// list of installed programs, the client's own settings and the permissions on its folder.
#include "engine/steps.h"

#include "platform/foldertree.h"

#include "engine/effects.h"
#include "engine/registrykeys.h"
#include "engine/xfunc.h"
#include "platform/platform.h"
#include "platform/session.h"

#include <QDate>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopedPointer>
#include <QSettings>
#include <QVariant>

#include <limits>

using Platform::Folder;
using Platform::NodeKind;

namespace
{

QString quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

using Platform::RegistryValue;
using Values = Effects::RegistryValues;

// The installed tree's size in KiB, rounded up, as a DWORD holds it.
quint32 installedKiB(const InstallContext& context)
{
    const qint64 kib = (qMax<qint64>(context.installedBytes, 0) + 1023) / 1024;
    return quint32(qMin<qint64>(kib, std::numeric_limits<int>::max()));
}

StepOutcome writeValues(InstallContext& context, const QString& keyPath, const Values& values)
{
    QString error;
    if (Effects::setRegistryValues(&context.journal, keyPath, values, &error))
        return {};
    qDebug() << "registry:" << error;
    return StepOutcome::failure(QStringLiteral("cannot write ") + keyPath);
}

// The folder holding `path`, reached from the volume's root through no link.
Folder openParent(const QString& path, QString* name, QString* error)
{
    const QFileInfo info(path);
    *name = info.fileName();
    return Platform::openFolderPath(info.absolutePath(), error);
}

// A shortcut's path holding a folder of the user's, or anything else that is not a file or
// link, is left as it is and fails the step.
StepOutcome checkShortcutPath(const QString& path)
{
    QString name;
    QString error;
    const Folder parent = openParent(path, &name, &error);
    const NodeKind kind = parent.isOpen() ? parent.kindOf(name) : NodeKind::Missing;
    if (kind == NodeKind::Missing || kind == NodeKind::File || kind == NodeKind::Link)
        return {};
    qDebug() << "shortcut: something that is not a shortcut is in the way:" << path;
    return StepOutcome::failure(QStringLiteral("not a shortcut, left as it is: ") + path);
}

// An earlier installation's shortcut that this one does not make again.
StepOutcome setAsideShortcut(InstallContext& context, const QString& path)
{
    QString name;
    QString error;
    const Folder parent = openParent(path, &name, &error);
    if (!parent.isOpen() || Effects::setAside(&context.journal, parent, name, &error))
        return {};
    return StepOutcome::failure(error);
}

StepOutcome makeShortcut(InstallContext& context, const QString& target, const QString& path)
{
    QString name;
    QString error;
    const Folder parent = openParent(path, &name, &error);
    if (parent.isOpen()
        && Effects::makeShortcut(&context.journal, parent, name, Platform::fsPath(target), &error))
        return {};
    qDebug() << "shortcut:" << error;
    return StepOutcome::failure(QStringLiteral("cannot make ") + path);
}

// Every user's folder when asked for (run as SYSTEM, or /ALLUSERS): the system account's
// own desktop and start menu are seen by nobody. The running user's otherwise, or when
// the system names no folder for every user.
QString shortcutFolder(QStandardPaths::StandardLocation location, const InstallContext& context)
{
    if (context.options.allUsers) {
        const QString shared = Platform::allUsersShellFolder(location);
        if (!shared.isEmpty())
            return shared;
        qDebug() << "no folder for every user; the running user's instead";
    }
    return Platform::shellFolder(location);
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
    const QString programs = shortcutFolder(QStandardPaths::ApplicationsLocation, context);
    const QString desktop = shortcutFolder(QStandardPaths::DesktopLocation, context);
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
    QStringList paths;
    for (const QString& path : ShortcutsStep::paths(context))
        paths.append(Platform::fsPath(path));
    for (int i = 1; i < paths.size(); ++i) {
        const StepOutcome checked = checkShortcutPath(paths.at(i));
        if (!checked.ok)
            return checked;
    }
    // Made again below: the start menu's two when chosen, and the desktop's.
    const int madeAgain = context.options.startMenu ? 3 : 1;
    for (int i = 1; i < paths.size() - 1; ++i) {
        if (i <= 2 && madeAgain == 3)
            continue;
        const StepOutcome cleared = setAsideShortcut(context, paths.at(i));
        if (!cleared.ok)
            return cleared;
    }
    if (context.options.startMenu) {
        QString error;
        if (!Effects::makeFoldersDown(
                &context.journal, paths.at(0), Platform::FolderAccess::Shared, &error)
                 .isOpen())
            return StepOutcome::failure(error);
        for (const auto& shortcut : { qMakePair(context.clientPath(), paths.at(1)),
                 qMakePair(context.uninstallerPath(), paths.at(2)) }) {
            const StepOutcome made = makeShortcut(context, shortcut.first, shortcut.second);
            if (!made.ok)
                return made;
        }
    }
    return makeShortcut(context, context.clientPath(), paths.last());
}

StepOutcome AutoRunStep::perform(InstallContext& context)
{
    if (!context.options.autoRun)
        return {};
    // Quoted, so that a path with spaces cannot start a planted "C:\Program.exe".
    return writeValues(context, RegistryKeys::run(),
        { { context.options.edition.exe,
            RegistryValue::text(quoted(context.clientPath()) + QStringLiteral(" RegAutoRun")) } });
}

StepOutcome UninstallEntryStep::perform(InstallContext& context)
{
    const Edition& edition = context.options.edition;
    const bool chinese = context.options.chinese;
    const auto text = RegistryValue::text;
    Values values { { QStringLiteral("DisplayName"), text(edition.name) },
        { QStringLiteral("UninstallString"), text(quoted(context.uninstallerPath())) },
        { QStringLiteral("installDir"), text(context.installDir) },
        { QStringLiteral("DisplayVersion"), text(context.options.version) } };
    // The general edition shows the web site and the maker, Brimlo the maker only.
    if (!edition.aboutAddress().isEmpty())
        values.append({ QStringLiteral("URLInfoAbout"), text(edition.aboutAddress()) });
    if (!edition.publisher(chinese).isEmpty())
        values.append({ QStringLiteral("Publisher"), text(edition.publisher(chinese)) });
    values.append({ QStringLiteral("DisplayIcon"), text(context.clientPath()) });
    // What the list of installed programs shows beside the name.
    values.append({ QStringLiteral("InstallLocation"), text(context.installDir) });
    values.append({ QStringLiteral("EstimatedSize"), RegistryValue::number(installedKiB(context)) });
    values.append({ QStringLiteral("InstallDate"),
        text(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))) });
    values.append({ QStringLiteral("NoModify"), RegistryValue::number(1) });
    values.append({ QStringLiteral("NoRepair"), RegistryValue::number(1) });
    return writeValues(context, RegistryKeys::uninstall(context.editionKey()), values);
}

StepOutcome ClientSettingsStep::perform(InstallContext& context)
{
    const Edition& edition = context.options.edition;
    const bool chinese = context.options.chinese;
    const auto text = RegistryValue::text;
    // Its "name" is the display name of the chosen language.
    return writeValues(context, RegistryKeys::settings(context.editionKey()),
        { { QStringLiteral("ThirdPart"), text(edition.third) },
            { QStringLiteral("Language"),
                text((edition.lang.isEmpty() || chinese) ? QStringLiteral("zh_cn") : edition.lang) },
            { QStringLiteral("InstallDir"), text(context.installDir) },
            { QStringLiteral("info"), text(XFunc::jsonToString(edition.toJson())) } });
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
    if (Effects::grantOwnTree(context.installFolder, &error)
        && Effects::grantEveryone(&context.journal, context.productFolder, &error))
        return {};
    return StepOutcome::failure(error);
}
