// Making the installed client known: shortcuts, autorun, the list of installed
// programs, the client's own settings and the permissions on its folder.
#include "ui/widget.h"
#include "platform/foldertree.h"
#include "platform/platform.h"
#include "ui_widget.h"
#include "engine/xfunc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QThread>

namespace
{

QString quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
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
             "URLInfoAbout", "Publisher", "DisplayIcon" })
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

namespace
{

// Tests hold the grant or make it fail through INSTALLER_GRANT_FAULT: "hold:<ms>" (at most a
// minute) or "fail". Nothing else sets it.
bool grantFaultInjected()
{
    const QString fault = qEnvironmentVariable("INSTALLER_GRANT_FAULT");
    if (fault.startsWith(QLatin1String("hold:"))) {
        qDebug() << "permissions: held by INSTALLER_GRANT_FAULT";
        QThread::msleep(qBound(0UL, fault.mid(5).toULong(), 60000UL));
    }
    return fault == QLatin1String("fail");
}

} // namespace

bool Widget::grantPermissions()
{
    // The client writes to its own folder. Through the handles held since the install click,
    // never by path: this run's tree, private until now, so nothing in it is anyone else's,
    // then the product folder itself. Older versions' folders keep what they have.
    QString error = QStringLiteral("failed by INSTALLER_GRANT_FAULT");
    if (!grantFaultInjected() && Platform::grantEveryoneTree(installFolder, &error)
        && productFolder.grantEveryone(&error))
        return true;
    qDebug() << "permissions:" << error;
    return false;
}
