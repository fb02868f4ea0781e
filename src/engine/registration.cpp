// Making the installed client known: shortcuts, autorun, the list of installed
// programs, the client's own settings and the permissions on its folder.
#include "ui/widget.h"
#include "platform/platform.h"
#include "ui_widget.h"
#include "engine/xfunc.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

namespace
{

QString quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// The installed tree's size in KiB, rounded up; links are not followed.
qint64 installedKiB(const QString& installDir)
{
    qint64 bytes = 0;
    QDirIterator files(Platform::fsPath(installDir),
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        if (!files.fileInfo().isSymLink())
            bytes += files.fileInfo().size();
    }
    return (bytes + 1023) / 1024;
}

} // namespace

QStringList Widget::shortcutPaths() const
{
    const QString startWord = isChinese ? QStringLiteral("启动") : QStringLiteral("start ");
    const QString uninstallWord = isChinese ? QStringLiteral("卸载") : QStringLiteral("uninstall ");
    const QString startName = QStringLiteral("%1%2").arg(startWord, name) + QStringLiteral(".lnk");
    const QString uninstallName
        = QStringLiteral("%1%2").arg(uninstallWord, name) + QStringLiteral(".lnk");
    // Shortcuts of an earlier installation lived in a folder named after the edition.
    const QString oldFolder = programsDir() + QLatin1Char('/') + name;
    const QString folder = programsDir() + QLatin1Char('/') + edition().shortcutFolder(isChinese);
    QStringList paths { folder, folder + QLatin1Char('/') + startName,
        folder + QLatin1Char('/') + uninstallName, oldFolder + QLatin1Char('/') + startName,
        oldFolder + QLatin1Char('/') + uninstallName,
        desktopDir() + QLatin1Char('/') + name + QStringLiteral(".lnk") };
    paths.removeDuplicates();
    return paths;
}

bool Widget::createShortcuts(const QString& clientPath, const QString& uninstallerPath)
{
    const QStringList paths = shortcutPaths();
    const QString folder = paths.at(0);
    const QString startShortcut = paths.at(1);
    const QString uninstallShortcut = paths.at(2);
    const QString desktopShortcut = paths.last();
    for (int i = 1; i < paths.size() && !name.isEmpty(); ++i)
        veryDel(paths.at(i));

    bool ok = true;
    if (startMenuChosen) {
        QDir().mkdir(Platform::fsPath(folder));
        ok = QFile::link(Platform::fsPath(clientPath), Platform::fsPath(startShortcut))
            && QFile::link(Platform::fsPath(uninstallerPath), Platform::fsPath(uninstallShortcut));
    }
    return QFile::link(Platform::fsPath(clientPath), Platform::fsPath(desktopShortcut)) && ok;
}

EarlierInstallation Widget::earlierInstallation() const
{
    EarlierInstallation earlier;
    earlier.exists
        = settingsReg && !settingsReg->value(QStringLiteral("InstallDir")).toString().isEmpty();
    earlier.hasRunValue = runReg->contains(exe);
    const QFileInfo shortcut(Platform::fsPath(shortcutPaths().at(1)));
    earlier.hasStartShortcut = shortcut.exists() || shortcut.isSymLink();
    return earlier;
}

QList<QPair<QString, QString>> Widget::registryValuesWritten() const
{
    const QString uninstallKey
        = QStringLiteral(
              "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\")
        + editionKey();
    const QString settingsKey = edition().settingsKeyPath();
    QList<QPair<QString, QString>> values;
    if (autoRunChosen)
        values.append(
            { QStringLiteral(
                  "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                exe });
    for (const char* value : { "DisplayName", "UninstallString", "installDir", "DisplayVersion",
             "URLInfoAbout", "Publisher", "DisplayIcon", "InstallLocation", "EstimatedSize",
             "InstallDate", "NoModify", "NoRepair" })
        values.append({ uninstallKey, QLatin1String(value) });
    for (const char* value : { "ThirdPart", "Language", "InstallDir", "info" })
        values.append({ settingsKey, QLatin1String(value) });
    return values;
}

bool Widget::writeAutoRun(const QString& clientPath)
{
    if (!autoRunChosen)
        return true;
    // Quoted, so that a path with spaces cannot start a planted "C:\Program.exe".
    runReg->setValue(exe, QString(quoted(clientPath) + QStringLiteral(" RegAutoRun")));
    runReg->sync();
    return runReg->status() == QSettings::NoError;
}

bool Widget::writeUninstallEntry(const QString& clientPath, const QString& uninstallerPath)
{
    const Edition current = edition();
    uninstallReg->beginGroup(current.editionKey());
    uninstallReg->setValue(QStringLiteral("DisplayName"), name);
    uninstallReg->setValue(QStringLiteral("UninstallString"), quoted(uninstallerPath));
    uninstallReg->setValue(QStringLiteral("installDir"), installDir);
    uninstallReg->setValue(QStringLiteral("DisplayVersion"), version);
    // The general edition shows the web site and the maker, Brimlo the maker only.
    if (!current.aboutAddress().isEmpty())
        uninstallReg->setValue(QStringLiteral("URLInfoAbout"), current.aboutAddress());
    if (!current.publisher(isChinese).isEmpty())
        uninstallReg->setValue(QStringLiteral("Publisher"), current.publisher(isChinese));
    uninstallReg->setValue(QStringLiteral("DisplayIcon"), clientPath);
    // What the list of installed programs shows beside the name; numbers are DWORDs there.
    uninstallReg->setValue(QStringLiteral("InstallLocation"), installDir);
    uninstallReg->setValue(QStringLiteral("EstimatedSize"), int(installedKiB(installDir)));
    uninstallReg->setValue(
        QStringLiteral("InstallDate"), QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    uninstallReg->setValue(QStringLiteral("NoModify"), 1);
    uninstallReg->setValue(QStringLiteral("NoRepair"), 1);
    uninstallReg->endGroup();
    uninstallReg->sync();
    return uninstallReg->status() == QSettings::NoError;
}

bool Widget::writeClientSettings()
{
    settingsReg->setValue(QStringLiteral("ThirdPart"), third);
    settingsReg->setValue(
        QStringLiteral("Language"), (lang.isEmpty() || isChinese) ? QStringLiteral("zh_cn") : lang);
    settingsReg->setValue(QStringLiteral("InstallDir"), installDir);
    // Its "name" is the display name this window chose.
    settingsReg->setValue(QStringLiteral("info"), XFunc::jsonToString(edition().toJson()));
    settingsReg->sync();
    return settingsReg->status() == QSettings::NoError;
}

bool Widget::grantPermissions()
{
    // Everyone by SID: the group's name is translated on some Windows languages. Only the
    // product's own folder, as fixed at the install click, never one above it.
    QProcess icacls;
    icacls.start(Platform::systemTool(QStringLiteral("icacls")),
        { Platform::fsPath(productDir), QStringLiteral("/grant"), QStringLiteral("*S-1-1-0:F"),
            QStringLiteral("/t") });
    return icacls.waitForFinished(30000) && icacls.exitStatus() == QProcess::NormalExit
        && icacls.exitCode() == 0;
}
