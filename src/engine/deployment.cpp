// What runs once the payload is unpacked: placing files, then registration,
// the channel report and the finish screen, in this fixed order.
#include "extract/extract.h"
#include "engine/failurecause.h"
#include "engine/placefile.h"
#include "platform/foldertree.h"
#include "ui/widget.h"
#include "app/installlog.h"
#include "ui/msgbox.h"
#include "platform/platform.h"
#include "app/runoptions.h"
#include "engine/xfunc.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <cstdlib>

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

} // namespace

void Widget::zipOver()
{
    refuseFailedExtraction();

    setProgress(40);
    using InstallLog::timedStep;
    if (!timedStep(QStringLiteral("runtime files"), [this] { return copyRuntimeFiles(); }))
        failDeployment(QStringLiteral("无法放置运行库文件"),
            QStringLiteral("the runtime files could not be placed"));
    if (!timedStep(QStringLiteral("user data folder"), [this] { return createUserDataDir(); }))
        failDeployment(QStringLiteral("无法创建用户数据目录"),
            QStringLiteral("the user data folder could not be created"));
    if (!timedStep(QStringLiteral("rename client"), [this] { return renameClientExecutable(); }))
        abortInstallation(
            isChinese ? QStringLiteral("重命名失败") : QStringLiteral("Rename file error"),
            QStringLiteral("the client could not be renamed"));
    const QString client = clientPath();
    const QString uninstaller = uninstallerPath();
    timedStep(QStringLiteral("icon"), [this] { copyIcon(); });
    setProgress(50);

    if (!timedStep(
            QStringLiteral("shortcuts"), [&] { return createShortcuts(client, uninstaller); }))
        failDeployment(QStringLiteral("无法创建快捷方式"),
            QStringLiteral("the shortcuts could not be created"));
    setProgress(60);
    setProgress(70);
    if (!timedStep(QStringLiteral("auto-start value"), [&] { return writeAutoRun(client); })
        || !timedStep(QStringLiteral("uninstall entry"),
            [&] { return writeUninstallEntry(client, uninstaller); })
        || !timedStep(QStringLiteral("client settings"), [this] { return writeClientSettings(); }))
        failDeployment(
            QStringLiteral("无法写入注册表"), QStringLiteral("the registry could not be written"));
    if (!timedStep(QStringLiteral("permissions"), [this] { return grantPermissions(); }))
        failDeployment(QStringLiteral("无法设置文件夹权限"),
            QStringLiteral("the folder's permissions could not be set"));
    journal.clear();
    timedStep(QStringLiteral("old plug-ins"), [this] { removeLegacyPlugins(); });
    setProgress(100);

    timedStep(QStringLiteral("channel report"), [this] { sendChannelReport(); });
    showFinishScreen();
    InstallLog::write(QStringLiteral("installation complete"));
}

void Widget::refuseFailedExtraction()
{
    // Deploying a half-unpacked client would register something that cannot run.
    const ExtractionOutcome outcome = zipThread ? zipThread->outcome() : ExtractionOutcome();
    const QString summary = QStringLiteral("%1 entries, %2 bytes, %3 s")
                                .arg(writtenEntries)
                                .arg(outcome.ok ? payloadBytes : 0)
                                .arg(stepTimer.elapsed() / 1000.0, 0, 'f', 3);
    InstallLog::step(QStringLiteral("extraction"), outcome.ok, stepTimer.elapsed(),
        outcome.ok ? summary
                   : QStringLiteral("failing entry \"%1\": %2; before it: %3")
                         .arg(outcome.entry, outcome.reason, summary));
    if (outcome.ok)
        return;
    qDebug() << "extraction failed:" << outcome.entry << outcome.reason;
    failInstallation(
        outcome.entry + QStringLiteral(": ") + outcome.reason, failureCause(outcome, isChinese));
}

// The files land in the versioned folder through its handle, never through a link.
bool Widget::copyRuntimeFiles()
{
    // The Installer's own copies win over whatever the payload carried; each replaces the
    // payload's only once it is whole. One that neither has cannot be done without.
    QString error;
    const Platform::Folder own = Platform::Folder::open(Platform::fsPath(appDir), &error);
    for (const char* entry : runtimeFiles) {
        const QString file = QLatin1String(entry);
        QFile source;
        const SideFile side = openSideFile(own, file, &source, &error);
        if (side == SideFile::Refused)
            refuseSideFile(file, error);
        if (side == SideFile::Missing)
            error = QStringLiteral("missing: ") + file;
        if (side == SideFile::Regular ? !placeFile(&source, installFolder, file, true, &error)
                                      : installFolder.kindOf(file) != Platform::NodeKind::File) {
            qDebug() << "runtime file:" << error;
            return false;
        }
    }
    return true;
}

void Widget::refuseSideFile(const QString& name, const QString& reason)
{
    qDebug() << "side file:" << reason;
    failDeployment(QStringLiteral("安装程序旁的 %1 不是普通文件").arg(name),
        QStringLiteral("%1 beside the Installer is not a regular file").arg(name));
}

QStringList Widget::userDataPaths() const
{
    QString dataDir = XFunc::readRegValue(
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
        QStringLiteral("AppData"))
                          .toString();
    dataDir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString edition = dataDir + QLatin1Char('/') + editionKey();
    return { dataDir, edition, edition + QStringLiteral("/AllUser"),
        edition + QStringLiteral("/AllUser/SPCache") };
}

bool Widget::createUserDataDir()
{
    const QStringList paths = userDataPaths();
    QDir().mkpath(paths.at(0));
    // Below the user's data folder nothing is followed: the Installer runs elevated.
    QString error;
    const Platform::Folder appData = Platform::Folder::open(paths.at(0), &error);
    const Platform::Folder allUser = Platform::makeFoldersDown(
        appData, { editionKey(), QStringLiteral("AllUser") }, &error);
    const Platform::Folder own = Platform::Folder::open(Platform::fsPath(appDir), &error);
    QFile source;
    const SideFile side = openSideFile(own, QStringLiteral("SPCache"), &source, &error);
    if (side == SideFile::Refused)
        refuseSideFile(QStringLiteral("SPCache"), error);
    // Never replaced: the user's cache survives a reinstall.
    if (allUser.isOpen() && side == SideFile::Regular
        && placeFile(&source, allUser, QStringLiteral("SPCache"), false, &error))
        return true;
    qDebug() << "data folder:" << error;
    return false;
}

bool Widget::renameClientExecutable()
{
    const QString source = QStringLiteral("TessalyKSV.exe");
    if (exe == source)
        return true;
    // A file of the client's name already there is not replaced.
    QString error = QStringLiteral("the client's name is taken");
    if (installFolder.kindOf(exe) == Platform::NodeKind::Missing
        && installFolder.rename(source, exe, &error))
        return true;
    qDebug() << "rename:" << error;
    return false;
}

void Widget::copyIcon()
{
    QString error;
    const Platform::Folder own = Platform::Folder::open(Platform::fsPath(appDir), &error);
    QFile icon;
    const SideFile side = openSideFile(own, QStringLiteral("TS.ico"), &icon, &error);
    if (side == SideFile::Refused)
        refuseSideFile(QStringLiteral("TS.ico"), error);
    if (side != SideFile::Regular
        || !placeFile(&icon, installFolder, QStringLiteral("TS.ico"), false, &error))
        InstallLog::fileFailure(QStringLiteral("copy"), own.childPath(QStringLiteral("TS.ico")), error);
}

void Widget::removeLegacyPlugins()
{
    // Only read: a key opened for writing would be created for a client never installed.
    const QString oldDir = Platform::readRegistryValue(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\Plovermate\\Settings"),
        QStringLiteral("InstallDir"))
                               .toString();
    if (oldDir.isEmpty())
        return;
    for (const char* plugin : legacyPlugins)
        QFile::remove(Platform::fsPath(oldDir + QLatin1Char('\\') + QLatin1String(plugin)));
}
