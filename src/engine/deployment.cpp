// The steps that make folders and place files: the versioned folder, the runtime files,
// the per-user data folder, the client's name, its icon, the older client's clean-up.
#include "engine/steps.h"

#include "engine/effects.h"
#include "engine/enginelog.h"
#include "engine/exitcodes.h"
#include "engine/placefile.h"
#include "engine/registrykeys.h"
#include "engine/xfunc.h"
#include "platform/foldertree.h"
#include "platform/platform.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

using Platform::Folder;
using Platform::FolderAccess;
using Platform::NodeKind;

namespace
{

const char* const runtimeFiles[] = {
    "icudt52.dll",
    "icuin52.dll",
    "icuuc52.dll",
    "msvcp100.dll",
    "msvcr100.dll",
    "Qt5Core.dll",
    "Qt5Gui.dll",
    "Qt5Widgets.dll",
    "TessalyKSV.exe",
};

// Script and plug-in files that the older client left in its 3ds Max folder.
const char* const legacyPlugins[] = {
    "o_tessaly_fn.mse",
    "o_tessaly_1.mse",
    "o_tessaly_2.mse",
    "tessaly_fn.mse",
    "tessaly_1.mse",
    "tessaly_2.mse",
    "Skybridge.dll",
    "Newtonsoft.Json.dll",
    "Hostlink.dll",
};

bool isOwnedBySystem(const Folder& folder)
{
    QString owner;
    return folder.isOwnedBySystem(&owner);
}

// A base or product folder another user owns could have anything swapped into it while the
// Installer works there: it is not installed into.
StepOutcome foreignFolder(const Folder& folder)
{
    QString owner;
    folder.isOwnedBySystem(&owner);
    const QString shown = QDir::toNativeSeparators(folder.path());
    StepOutcome outcome = StepOutcome::failure(
        QStringLiteral("the folder %1 belongs to %2").arg(folder.path(), owner));
    outcome.chinese = QStringLiteral("无法安装到 %1：该文件夹属于其他用户（%2），不属于管理员。"
                                     "请选择其他目录。")
                          .arg(shown, owner);
    outcome.english = QStringLiteral("Cannot install into %1: the folder belongs to another user "
                                     "(%2), not to the administrators. Choose another folder.")
                          .arg(shown, owner);
    outcome.exitCode = ExitCode::unsafeFolder;
    return outcome;
}

// A link on the way to the base folder that another user could have made could lead the
// installation anywhere, now or a moment later.
StepOutcome foreignLink(const QString& link)
{
    const QString shown = QDir::toNativeSeparators(link);
    StepOutcome outcome
        = StepOutcome::failure(QStringLiteral("a link another user could have made: ") + link);
    outcome.chinese = QStringLiteral("无法安装到所选目录：%1 是一个链接，可能由其他用户创建，"
                                     "不属于管理员。请选择其他目录。")
                          .arg(shown);
    outcome.english = QStringLiteral("Cannot install into the chosen folder: %1 is a link that "
                                     "another user could have made, not an administrator. "
                                     "Choose another folder.")
                          .arg(shown);
    outcome.exitCode = ExitCode::unsafeFolder;
    return outcome;
}

// A file beside the Installer that is no regular file (a link, a pipe, a device) is refused
// by name.
StepOutcome refusedSideFile(const QString& name, const QString& reason)
{
    qDebug() << "side file:" << reason;
    StepOutcome outcome = StepOutcome::failure(reason);
    // What the take-back did is said after it.
    outcome.chinese = QStringLiteral("安装失败：安装程序旁的 %1 不是普通文件。").arg(name);
    outcome.english
        = QStringLiteral("Installation failed: %1 beside the Installer is not a regular file.")
              .arg(name);
    return outcome;
}

// The clock's stamp first, as the folder has always been named. When that name is taken,
// a stamp no one can foresee: the product folder is writable by everyone, and the clock's
// 60,000 stamps could all be made there in advance.
QString nextStamp(const QString& last)
{
    const QString clock = QDateTime::currentDateTime().toString(QStringLiteral("sszzz"));
    if (last.isEmpty())
        return clock;
    return clock + QLatin1Char('-')
        + QString::number(QRandomGenerator::system()->generate64(), 16)
              .rightJustified(16, QLatin1Char('0'));
}

// The size of the regular file `name` in `folder`; 0 when there is none.
qint64 sizeOf(const Folder& folder, const QString& name)
{
    QString error;
    const int fd = folder.openFile(name, nullptr, &error);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return 0;
    return file.size();
}

// A file placed into the versioned folder, keeping the run's count of what the folder holds.
bool placeCounted(
    InstallContext& context, QFile* source, const QString& name, bool replace, QString* error)
{
    const Folder& folder = context.installFolder;
    const qint64 before = sizeOf(folder, name);
    if (!Effects::placeInOwnTree(source, folder, name, replace, error))
        return false;
    context.installedBytes += sizeOf(folder, name) - before;
    return true;
}

} // namespace

StepOutcome VersionedFolderStep::perform(InstallContext& context)
{
    context.productDir
        = context.options.baseDir + QLatin1Char('\\') + context.options.edition.productFolder();
    QString error;
    QString unsafeLink;
    const Folder base = Effects::makeFoldersDown(&context.journal,
        Platform::fsPath(context.options.baseDir), FolderAccess::Shared, &error, &unsafeLink);
    if (!unsafeLink.isEmpty())
        return foreignLink(unsafeLink);
    if (base.isOpen() && !isOwnedBySystem(base))
        return foreignFolder(base);
    context.productFolder = base.isOpen()
        ? Effects::openOrMakeFolder(&context.journal, base, context.options.edition.productFolder(),
            FolderAccess::Shared, &error)
        : Folder();
    const Folder& product = context.productFolder;
    if (product.isOpen() && !isOwnedBySystem(product))
        return foreignFolder(product);
    constexpr int attempts = 5;
    QString stamp;
    for (int attempt = 0; product.isOpen() && attempt < attempts; ++attempt) {
        stamp = nextStamp(stamp);
        const QString name = context.options.version + QLatin1Char('.') + stamp;
        bool existed = false;
        // Recorded with its identity, so a take-back never removes another folder there.
        Folder made = Effects::makeFolder(
            &context.journal, product, name, FolderAccess::Private, true, &error, &existed);
        if (made.isOpen()) {
            context.installDir = context.productDir + QLatin1Char('\\') + name;
            context.installFolder = std::move(made);
            return {};
        }
        qDebug() << "versioned folder:" << error;
        if (!existed)
            break;
    }
    return StepOutcome::failure(error);
}

QStringList RuntimeFilesStep::fileNames()
{
    QStringList names;
    for (const char* entry : runtimeFiles)
        names << QLatin1String(entry);
    return names;
}

// The files land in the versioned folder through its handle, never through a link; each is
// read once from the Installer's own folder, and only when it is a regular file.
StepOutcome RuntimeFilesStep::perform(InstallContext& context)
{
    // The Installer's own copies win over whatever the payload carried; each replaces the
    // payload's only once it is whole. One that neither has cannot be done without.
    const Folder& folder = context.installFolder;
    QString error;
    const Folder own = Folder::open(Platform::fsPath(context.options.appDir), &error);
    for (const char* entry : runtimeFiles) {
        const QString file = QLatin1String(entry);
        QFile source;
        const SideFile side = openSideFile(own, file, &source, &error);
        if (side == SideFile::Refused)
            return refusedSideFile(file, error);
        if (side == SideFile::Missing)
            error = QStringLiteral("missing: ") + file;
        if (side == SideFile::Regular ? !placeCounted(context, &source, file, true, &error)
                                      : folder.kindOf(file) != NodeKind::File) {
            qDebug() << "runtime file:" << error;
            return StepOutcome::failure(error);
        }
    }
    return {};
}

QStringList UserDataStep::paths(const QString& editionKey)
{
    QString dataDir
        = XFunc::readRegValue(RegistryKeys::shellFolders(), QStringLiteral("AppData")).toString();
    dataDir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString edition = dataDir + QLatin1Char('/') + editionKey;
    return { dataDir, edition, edition + QStringLiteral("/AllUser"),
        edition + QStringLiteral("/AllUser/SPCache") };
}

StepOutcome UserDataStep::perform(InstallContext& context)
{
    const QStringList paths = UserDataStep::paths(context.editionKey());
    InstallJournal* journal = &context.journal;
    // Below the user's data folder nothing is followed: the Installer runs elevated. What it
    // makes there is the user's, as the client started by the user writes to it.
    QString error;
    const Folder appData
        = Effects::makeFoldersDown(journal, paths.at(0), FolderAccess::UserOwned, &error);
    const Folder edition = appData.isOpen() ? Effects::openOrMakeFolder(journal, appData,
                               context.editionKey(), FolderAccess::UserOwned, &error)
                                            : Folder();
    const Folder allUser = edition.isOpen() ? Effects::openOrMakeFolder(journal, edition,
                               QStringLiteral("AllUser"), FolderAccess::UserOwned, &error)
                                            : Folder();
    const QString cache = QStringLiteral("SPCache");
    const Folder own = Folder::open(Platform::fsPath(context.options.appDir), &error);
    QFile source;
    const SideFile side = openSideFile(own, cache, &source, &error);
    if (side == SideFile::Refused)
        return refusedSideFile(cache, error);
    if (side == SideFile::Missing) {
        // The client makes its cache when there is none; without one the installation goes on.
        EngineLog::write(
            QStringLiteral("skipped: no ") + cache + QStringLiteral(" beside the Installer"));
        return {};
    }
    // Never replaced: the user's cache survives a reinstall, and a take-back.
    if (allUser.isOpen() && side == SideFile::Regular
        && Effects::placeNewFile(journal, &source, allUser, cache, true, &error))
        return {};
    qDebug() << "data folder:" << error;
    return StepOutcome::failure(error);
}

StepOutcome RenameClientStep::perform(InstallContext& context)
{
    const QString source = QStringLiteral("TessalyKSV.exe");
    const QString exe = context.options.edition.exe;
    if (exe == source)
        return {};
    // A file of the client's name already there is not replaced.
    QString error = QStringLiteral("the client's name is taken");
    if (context.installFolder.kindOf(exe) == NodeKind::Missing
        && Effects::renameInOwnTree(context.installFolder, source, exe, &error))
        return {};
    qDebug() << "rename:" << error;
    return StepOutcome::failure(error);
}

StepOutcome IconStep::perform(InstallContext& context)
{
    QString error;
    const Folder own = Folder::open(Platform::fsPath(context.options.appDir), &error);
    const QString icon = QStringLiteral("TS.ico");
    QFile source;
    const SideFile side = openSideFile(own, icon, &source, &error);
    if (side == SideFile::Refused)
        return refusedSideFile(icon, error);
    if (side == SideFile::Missing)
        EngineLog::write(
            QStringLiteral("skipped: no ") + icon + QStringLiteral(" beside the Installer"));
    else if (!placeCounted(context, &source, icon, false, &error))
        EngineLog::fileFailure(QStringLiteral("copy"), own.childPath(icon), error);
    return {};
}

StepOutcome LegacyPluginsStep::perform(InstallContext& context)
{
    // Only read: a key opened for writing would be created for a client never installed.
    const QString oldDir = Platform::readRegistryValue(
        RegistryKeys::legacyClientSettings(), QStringLiteral("InstallDir"))
                               .toString();
    if (oldDir.isEmpty())
        return {};
    QString error;
    const Folder folder = Platform::openFolderPath(Platform::fsPath(oldDir), &error);
    if (!folder.isOpen())
        return {};
    // Set aside, and gone once the installation commits; a take-back puts them back.
    for (const char* plugin : legacyPlugins) {
        if (!Effects::setAside(&context.journal, folder, QLatin1String(plugin), &error))
            EngineLog::fileFailure(
                QStringLiteral("remove"), folder.childPath(QLatin1String(plugin)), error);
    }
    return {};
}
