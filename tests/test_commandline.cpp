// The command line as administrators use it, through the real Installer: the usage,
// refusals before anything is done, the aliases other installers taught them, the
// option switches, choices that stick across reinstalls, and what the list of
// installed programs shows.
#include "platform/platform.h"
#include "support/installerprocess.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QtTest>

namespace
{

const QString settingsKey
    = QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\TessalyKSV\\Settings");
const QString uninstallKey = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TessalyKSV");
const QString runKey
    = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");

QString installDir()
{
    return Platform::readRegistryValue(settingsKey, QStringLiteral("InstallDir")).toString();
}

QStringList startMenuShortcuts(InstallerSetup& setup)
{
    return setup.shortcuts().filter(QStringLiteral("applications/"));
}

bool hasRunValue()
{
    return Platform::readRegistryValue(runKey, InstallerSetup::exe()).isValid();
}

// Runs the Installer with `arguments` to its end, watching for any window.
int runSilently(InstallerSetup& setup, const QStringList& arguments, bool* sawWindow = nullptr,
    QString* output = nullptr)
{
    InstallerProcess installer(setup);
    installer.setArguments(arguments);
    if (!installer.start())
        return -2;
    installer.watchForWindowsUntilExit(Timeouts::install);
    if (sawWindow)
        *sawWindow = installer.sawAnyWindow();
    if (output)
        *output = installer.output();
    if (installer.exitCode() < 0)
        qWarning("%s", qPrintable(installer.log()));
    return installer.exitCode();
}

// The one install log the run left in the sandbox's temporary folder.
QString defaultLog(InstallerSetup& setup)
{
    const QDir tmp(setup.sandbox().root() + QStringLiteral("/tmp"));
    const QStringList logs = tmp.entryList({ QStringLiteral("TessalyInstaller-*.log") });
    return logs.size() == 1 ? QString::fromUtf8(readFile(tmp.filePath(logs.first()))) : QString();
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void usageAndRefusals_data();
    void usageAndRefusals();
    void aliasesAndOrder_data();
    void aliasesAndOrder();
    void choicesStickAcrossReinstalls();
    void versionBesideTheInstaller();
    void programsListEntry();
    void addOnOnlyWhenAsked();

private:
    VirtualScreen screen;
};

void TestCommandLine::initTestCase()
{
    QString error;
    QVERIFY2(screen.start(&error), qPrintable(error));
}

void TestCommandLine::usageAndRefusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("window"); // a dialog with the usage is expected
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said"); // in the output, and a silent run's log
    QTest::newRow("/?") << QStringList { "/?" } << true << 0 << "Usage:";
    QTest::newRow("/HELP, silent") << QStringList { "/HELP", "/VERYSILENT" } << false << 0
                                   << "Usage:";
    QTest::newRow("unknown switch") << QStringList { "/X" } << true << 1639 << "unknown switch \"/X\"";
    QTest::newRow("unknown switch, silent")
        << QStringList { "/S", "/QUIET" } << false << 1639 << "unknown switch \"/QUIET\"";
    QTest::newRow("stray word, silent")
        << QStringList { "RegAutoRun", "/S" } << false << 1639 << "unexpected argument";
    QTest::newRow("bad option value")
        << QStringList { "/S", "/STARTMENU=maybe" } << false << 1639 << "/STARTMENU= takes yes or no";
    QTest::newRow("/D= relative") << QStringList { "/S", "/D=Render Farm" } << false << 1639
                                  << "/D= needs an absolute folder";
    QTest::newRow("/D= with ..") << QStringList { "/S", "/D=/opt/apps/../etc" } << false << 1639
                                 << "/D= needs an absolute folder";
}

void TestCommandLine::usageAndRefusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, window);
    QFETCH(int, code);
    QFETCH(QString, said);
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString(), QStringLiteral("en_us")));

    InstallerProcess installer(setup);
    installer.setArguments(arguments);
    QVERIFY(installer.start());
    if (window) {
        const QString dialog = installer.waitForWindow(QStringLiteral("Form"));
        QVERIFY2(!dialog.isEmpty(), qPrintable(installer.log()));
        QVERIFY(installer.windows(QStringLiteral("Widget")).isEmpty());
        QVERIFY(installer.click(dialog, Spot::dialogSingleOk));
        QVERIFY(installer.waitForExit());
    } else {
        QVERIFY(installer.watchForWindowsUntilExit(Timeouts::install));
        QVERIFY(!installer.sawAnyWindow());
        QVERIFY2(defaultLog(setup).contains(said), qPrintable(defaultLog(setup)));
    }
    QCOMPARE(installer.exitCode(), exitStatus(code));
    const QString shown = installer.output() + installer.log();
    QVERIFY2(shown.contains(said), qPrintable(shown));
    QVERIFY(shown.contains(QLatin1String("/VERYSILENT")) && shown.contains(QLatin1String("/D=")));
    // Nothing done.
    QCOMPARE(InstallerSetup::filesBelow(setup.sandbox().programFiles()), QStringList());
    QCOMPARE(setup.registryValues(), QStringList());
    QCOMPARE(setup.shortcuts(), QStringList());
}

void TestCommandLine::aliasesAndOrder_data()
{
    QTest::addColumn<QStringList>("arguments"); // "@" stands for the sandbox
    QTest::addColumn<QString>("base"); // relative to the sandbox; empty: the default
    QTest::addColumn<bool>("reinstall");
    QTest::newRow("/SILENT") << QStringList { "/SILENT" } << QString() << false;
    QTest::newRow("other installers' switches, /DIR= split at its spaces")
        << QStringList { "/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/DIR=@/Farm", "Apps" }
        << "/Farm Apps" << false;
    QTest::newRow("/D= before /S") << QStringList { "/D=@/Farm", "Apps", "/S", "/NORESTART" }
                                   << "/Farm Apps" << false;
    QTest::newRow("reinstall, /VERYSILENT: never asked")
        << QStringList { "/VERYSILENT", "/SUPPRESSMSGBOXES" } << QString() << true;
}

void TestCommandLine::aliasesAndOrder()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, base);
    QFETCH(bool, reinstall);
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    const QString root = setup.sandbox().root();
    QString earlier;
    if (reinstall) {
        QCOMPARE(runSilently(setup, { QStringLiteral("/S") }), 0);
        earlier = installDir();
        QTest::qWait(20); // another stamp
    }
    arguments.replaceInStrings(QStringLiteral("@"), root);

    bool sawWindow = true;
    QCOMPARE(runSilently(setup, arguments, &sawWindow), 0);
    QVERIFY(!sawWindow);
    const QString expected
        = (base.isEmpty() ? setup.sandbox().programFiles() + QStringLiteral("/Tessaly")
                          : root + base)
        + QStringLiteral("/TessalyKSV");
    QCOMPARE(QFileInfo(Platform::fsPath(installDir())).absolutePath(), expected);
    QVERIFY(installDir() != earlier);
    QVERIFY(QFileInfo::exists(
        Platform::fsPath(installDir()) + QLatin1Char('/') + InstallerSetup::exe()));
}

// A reinstall, silent or confirmed in the window, keeps what the user turned off; a
// switch still turns it back on.
void TestCommandLine::choicesStickAcrossReinstalls()
{
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    QCOMPARE(runSilently(setup,
                 { QStringLiteral("/S"), QStringLiteral("/STARTMENU=no"),
                     QStringLiteral("/AUTOSTART=no") }),
        0);
    QCOMPARE(startMenuShortcuts(setup), QStringList());
    QVERIFY(!hasRunValue());
    QCOMPARE(setup.shortcuts().size(), 1); // the desktop's, always

    QCOMPARE(runSilently(setup, { QStringLiteral("/S") }), 0);
    QCOMPARE(startMenuShortcuts(setup), QStringList());
    QVERIFY(!hasRunValue());

    {
        InstallerProcess installer(setup);
        QVERIFY(installer.start());
        const QString question = installer.waitForWindow(QStringLiteral("Form"));
        QVERIFY2(!question.isEmpty(), qPrintable(installer.log()));
        QVERIFY(installer.click(question, Spot::dialogOk));
        QVERIFY2(installer.waitForFinishScreen(), qPrintable(installer.log()));
    }
    QCOMPARE(startMenuShortcuts(setup), QStringList());
    QVERIFY(!hasRunValue());

    QCOMPARE(runSilently(setup, { QStringLiteral("/S"), QStringLiteral("/STARTMENU=yes") }), 0);
    QCOMPARE(startMenuShortcuts(setup).size(), 2);
    QVERIFY(!hasRunValue());
    QCOMPARE(runSilently(setup, { QStringLiteral("/S") }), 0);
    QCOMPARE(startMenuShortcuts(setup).size(), 2);
}

// Started from a shortcut or a script elsewhere, the working directory has no version.
void TestCommandLine::versionBesideTheInstaller()
{
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    QVERIFY(QFile::remove(setup.sandbox().workDir() + QStringLiteral("/version")));
    writeFile(setup.appDir() + QStringLiteral("/version"), "\"3.4.5\"\n");
    bool sawWindow = true;
    QCOMPARE(runSilently(setup, { QStringLiteral("/S") }, &sawWindow), 0);
    QVERIFY(!sawWindow);
    QCOMPARE(Platform::readRegistryValue(uninstallKey, QStringLiteral("DisplayVersion")).toString(),
        QStringLiteral("3.4.5"));
    QVERIFY(QFileInfo(Platform::fsPath(installDir())).fileName().startsWith(QLatin1String("3.4.5.")));

    // The working directory's still wins when it has one.
    writeFile(setup.sandbox().workDir() + QStringLiteral("/version"), "3.4.6");
    QCOMPARE(runSilently(setup, { QStringLiteral("/S") }), 0);
    QCOMPARE(Platform::readRegistryValue(uninstallKey, QStringLiteral("DisplayVersion")).toString(),
        QStringLiteral("3.4.6"));
}

void TestCommandLine::programsListEntry()
{
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    // The payload's own copy of a runtime file, larger than the Installer's that replaces it:
    // the size counts only what stays.
    QVERIFY(setup.writePayload({ { QStringLiteral("Qt5Core.dll"), QByteArray(9000, 'p') } }));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    QCOMPARE(runSilently(setup, { QStringLiteral("/S") }), 0);

    auto value = [](const char* name) {
        return Platform::readRegistryValue(uninstallKey, QLatin1String(name));
    };
    QCOMPARE(value("InstallLocation").toString(), installDir());
    qint64 bytes = 0;
    QDirIterator files(Platform::fsPath(installDir()), QDir::Files | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        bytes += files.fileInfo().size();
    }
    QVERIFY(bytes > 1024);
    QCOMPARE(value("EstimatedSize").toLongLong(), (bytes + 1023) / 1024);
    const QString date = value("InstallDate").toString();
    QVERIFY(date == today || date == QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    QCOMPARE(value("NoModify").toInt(), 1);
    QCOMPARE(value("NoRepair").toInt(), 1);
    // Today's values stay.
    for (const char* name :
        { "DisplayName", "DisplayVersion", "Publisher", "UninstallString", "DisplayIcon" })
        QVERIFY2(!value(name).toString().isEmpty(), name);
}

void TestCommandLine::addOnOnlyWhenAsked()
{
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    QCOMPARE(runSilently(setup, { QStringLiteral("/S"), QStringLiteral("/ADDON=yes") }), 0);
    QVERIFY(waitUntil([&] { return setup.addOnStarts().size() == 1; }, Timeouts::window));
    QCOMPARE(setup.addOnStarts().first(), QStringLiteral("/sp- /silent"));

    // The window's offer is gone with /ADDON=no: the finish click starts the client only.
    InstallerProcess installer(setup);
    installer.setArguments({ QStringLiteral("/ADDON=no") });
    QVERIFY(installer.start());
    const QString question = installer.waitForWindow(QStringLiteral("Form"));
    QVERIFY(!question.isEmpty());
    QVERIFY(installer.click(question, Spot::dialogOk));
    const QString window = installer.waitForWindow(QStringLiteral("Widget"));
    QVERIFY(!window.isEmpty());
    QVERIFY(installer.waitForFinishScreen());
    QVERIFY(installer.click(window, Spot::install));
    QVERIFY(installer.waitForExit());
    QVERIFY(waitUntil([&] { return setup.clientStarts().size() == 1; }, Timeouts::window));
    QCOMPARE(setup.addOnStarts().size(), 1);
}

QTEST_MAIN(TestCommandLine)
#include "test_commandline.moc"
