// What runs once the payload is unpacked: placing files, then registration,
// the channel report and the finish screen, in this fixed order.
#include "install/extract.h"
#include "install/widget.h"
#include "msgbox.h"
#include "platform/platform.h"
#include "xfunc.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <cstdlib>

namespace
{

const char* const runtimeFiles[] = {
    "\\icudt52.dll",
    "\\icuin52.dll",
    "\\icuuc52.dll",
    "\\msvcp100.dll",
    "\\msvcr100.dll",
    "\\Qt5Core.dll",
    "\\Qt5Gui.dll",
    "\\Qt5Widgets.dll",
    "\\TessalyKSV.exe",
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
    copyRuntimeFiles();
    createUserDataDir();
    renameClientExecutable();
    const QString client = clientPath();
    const QString uninstaller = uninstallerPath();
    copyIcon();
    setProgress(50);

    createShortcuts(client, uninstaller);
    setProgress(60);
    setProgress(70);
    writeAutoRun(client);
    writeUninstallEntry(client, uninstaller);
    writeClientSettings();
    grantPermissions();
    removeLegacyPlugins();
    setProgress(100);

    sendChannelReport();
    showFinishScreen();
}

void Widget::refuseFailedExtraction()
{
    // Deploying a half-unpacked client would register something that cannot run.
    const ExtractionOutcome outcome = zipThread ? zipThread->outcome() : ExtractionOutcome();
    if (outcome.ok)
        return;
    qDebug() << "extraction failed:" << outcome.entry << outcome.reason;
    failInstallation(outcome.entry + QStringLiteral(": ") + outcome.reason);
}

void Widget::copyRuntimeFiles()
{
    // The Installer's own copies win over whatever the payload carried.
    for (const char* entry : runtimeFiles) {
        const QString file = QLatin1String(entry);
        QFile::remove(Platform::fsPath(installDir + file));
        QFile::copy(Platform::fsPath(appDir + file), Platform::fsPath(installDir + file));
    }
}

void Widget::createUserDataDir()
{
    QString dataDir = XFunc::readRegValue(
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
        QStringLiteral("AppData"))
                          .toString();
    dataDir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    dataDir += QStringLiteral("/%1").arg(editionKey());

    QDir().mkpath(dataDir);
    QDir().mkpath(dataDir + QStringLiteral("/AllUser"));
    // QFile::copy never replaces an existing file: the user's cache survives a reinstall.
    QFile::copy(Platform::fsPath(appDir + QStringLiteral("\\SPCache")),
        dataDir + QStringLiteral("/AllUser/SPCache"));
}

void Widget::renameClientExecutable()
{
    const QString source = installDir + QLatin1Char('\\') + QStringLiteral("TessalyKSV.exe");
    const QString target = installDir + QLatin1Char('\\') + exe;
    if (source == target)
        return;
    if (QFile::rename(Platform::fsPath(source), Platform::fsPath(target)))
        return;
    MsgTool::information(
        isChinese ? QStringLiteral("重命名失败") : QStringLiteral("Rename file error"));
    std::exit(0);
}

void Widget::copyIcon()
{
    QFile::copy(Platform::fsPath(appDir + QStringLiteral("/TS.ico")),
        Platform::fsPath(installDir + QStringLiteral("/TS.ico")));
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
