// What runs once the payload is unpacked: placing files, then registration,
// the channel report and the finish screen, in this fixed order.
#include "install/extract.h"
#include "install/failurecause.h"
#include "install/widget.h"
#include "installlog.h"
#include "msgbox.h"
#include "platform/platform.h"
#include "runoptions.h"
#include "xfunc.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <cstdlib>

namespace
{

// Each name starts with a backslash so that it appends straight to appDir or installDir.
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
    // Logs the extraction's outcome before anything is placed; a failed extraction goes to
    // failInstallation().
    refuseFailedExtraction();

    setProgress(40);
    using InstallLog::timedStep;
    timedStep(QStringLiteral("runtime files"), [this] { copyRuntimeFiles(); });
    timedStep(QStringLiteral("user data folder"), [this] { createUserDataDir(); });
    timedStep(QStringLiteral("rename client"), [this] { renameClientExecutable(); });
    // Taken once, after the rename step, and shared by the shortcut, auto-start and
    // uninstall-entry steps below.
    const QString client = clientPath();
    const QString uninstaller = uninstallerPath();
    timedStep(QStringLiteral("icon"), [this] { copyIcon(); });
    setProgress(50);

    timedStep(QStringLiteral("shortcuts"), [&] { createShortcuts(client, uninstaller); });
    setProgress(60);
    setProgress(70);
    timedStep(QStringLiteral("auto-start value"), [&] { writeAutoRun(client); });
    timedStep(QStringLiteral("uninstall entry"), [&] { writeUninstallEntry(client, uninstaller); });
    timedStep(QStringLiteral("client settings"), [this] { writeClientSettings(); });
    timedStep(QStringLiteral("permissions"), [this] { grantPermissions(); });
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
    // The byte count is zero unless extraction succeeded, and the time is in seconds with three
    // decimals: 1234 ms shows as 1.234 s.
    const QString summary = QStringLiteral("%1 entries, %2 bytes, %3 s")
                                .arg(writtenEntries)
                                .arg(outcome.ok ? payloadBytes : 0)
                                .arg(stepTimer.elapsed() / 1000.0, 0, 'f', 3);
    // On failure the log line names the entry and its reason first and still carries the summary
    // of what came before it.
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

void Widget::copyRuntimeFiles()
{
    // The Installer's own copies win over whatever the payload carried.
    for (const char* entry : runtimeFiles) {
        // Removed first because QFile::copy does not overwrite an existing file; a failed copy is
        // only logged, and the installation goes on.
        const QString file = QLatin1String(entry);
        QFile::remove(Platform::fsPath(installDir + file));
        QFile source(Platform::fsPath(appDir + file));
        if (!source.copy(Platform::fsPath(installDir + file)))
            InstallLog::fileFailure(
                QStringLiteral("copy"), source.fileName(), source.errorString());
    }
}

void Widget::createUserDataDir()
{
    // Reads the user's AppData folder from the Shell Folders key, then turns backslashes into
    // slashes so the edition folder can be appended with '/'.
    QString dataDir = XFunc::readRegValue(
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
        QStringLiteral("AppData"))
                          .toString();
    dataDir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    dataDir += QStringLiteral("/%1").arg(editionKey());

    // mkpath also succeeds when the folders already exist, so a reinstall still reaches the cache
    // copy.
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
    // When the configured name equals the packaged one, there is nothing to rename.
    if (source == target)
        return;
    QFile client(Platform::fsPath(source));
    if (client.rename(Platform::fsPath(target)))
        return;
    // A failed rename is logged, shown to the user in the installer's language, then handed to
    // InstallLog::exitWith with the failed code.
    InstallLog::fileFailure(QStringLiteral("rename"), client.fileName(), client.errorString());
    MsgTool::information(
        isChinese ? QStringLiteral("重命名失败") : QStringLiteral("Rename file error"));
    InstallLog::exitWith(ExitCode::silentOnly(ExitCode::failed));
}

void Widget::copyIcon()
{
    QFile icon(Platform::fsPath(appDir + QStringLiteral("/TS.ico")));
    // A failed icon copy is only logged and does not stop the installation.
    if (!icon.copy(Platform::fsPath(installDir + QStringLiteral("/TS.ico"))))
        InstallLog::fileFailure(QStringLiteral("copy"), icon.fileName(), icon.errorString());
}

void Widget::removeLegacyPlugins()
{
    // Only read: a key opened for writing would be created for a client never installed.
    const QString oldDir = Platform::readRegistryValue(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\Plovermate\\Settings"),
        QStringLiteral("InstallDir"))
                               .toString();
    // An empty or missing value leaves no folder to clean.
    if (oldDir.isEmpty())
        return;
    // Each listed file is removed from that folder; one that is missing makes QFile::remove fail
    // quietly.
    for (const char* plugin : legacyPlugins)
        QFile::remove(Platform::fsPath(oldDir + QLatin1Char('\\') + QLatin1String(plugin)));
}
