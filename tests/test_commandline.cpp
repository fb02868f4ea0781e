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
#include <QSettings>
#include <QtTest>

namespace
{

// InstallDir is written here by a completed install.
const QString settingsKey
    = QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\TessalyKSV\\Settings");
// The program list's entry for the edition.
const QString uninstallKey = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TessalyKSV");
// Autostart values, each named after the client executable.
const QString runKey
    = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");

// An invalid QVariant converts to an empty string, so this is empty while nothing is installed.
QString installDir()
{
    return Platform::readRegistryValue(settingsKey, QStringLiteral("InstallDir")).toString();
}

// Only start-menu shortcuts contain "applications/"; the desktop shortcut does not.
QStringList startMenuShortcuts(InstallerSetup& setup)
{
    return setup.shortcuts().filter(QStringLiteral("applications/"));
}

// isValid, so a present but empty value still counts.
bool hasRunValue()
{
    return Platform::readRegistryValue(runKey, InstallerSetup::exe()).isValid();
}

// Runs the Installer with `arguments` to its end, watching for any window.
int runSilently(InstallerSetup& setup, const QStringList& arguments, bool* sawWindow = nullptr,
    QString* output = nullptr)
{
    // Each call starts a fresh Installer process against the same sandbox, so earlier runs'
    // registry values and files stay.
    InstallerProcess installer(setup);
    installer.setArguments(arguments);
    // −2 reports a failed start, distinct from the exit codes the tests expect.
    if (!installer.start())
        return -2;
    // Watches for windows until the process exits, bounded by the install timeout.
    installer.watchForWindowsUntilExit(Timeouts::install);
    if (sawWindow)
        *sawWindow = installer.sawAnyWindow();
    if (output)
        *output = installer.output();
    // A negative code leaves the Installer's output in the test log to explain the failure.
    if (installer.exitCode() < 0)
        qWarning("%s", qPrintable(installer.log()));
    return installer.exitCode();
}

// The one install log the run left in the sandbox's temporary folder.
QString defaultLog(InstallerSetup& setup)
{
    // Log files are looked for in the tmp folder below the sandbox root.
    const QDir tmp(setup.sandbox().root() + QStringLiteral("/tmp"));
    const QStringList logs = tmp.entryList({ QStringLiteral("TessalyInstaller-*.log") });
    // Zero or several logs give an empty string, so a check against it fails rather than picking
    // one.
    return logs.size() == 1 ? QString::fromUtf8(readFile(tmp.filePath(logs.first()))) : QString();
}

// The log's last line without its time stamp.
QString lastLine(const QString& log)
{
    // Trims first, so a trailing newline does not leave an empty last line.
    const QStringList lines = log.trimmed().split(QLatin1Char('\n'));
    // Drops the first two space-separated fields: "A B result: installed" gives "result:
    // installed".
    return lines.last().section(QLatin1Char(' '), 2).trimmed();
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
    void deploymentToolsCommandLines_data();
    void deploymentToolsCommandLines();
    void noDesktopNoWindow_data();
    void noDesktopNoWindow();
    void runningClient_data();
    void runningClient();
    void shortcutsForAllUsers_data();
    void shortcutsForAllUsers();
    void logFallsBackToTheTemporaryFolder();

private:
    // One virtual screen serves every test, started once in initTestCase.
    VirtualScreen screen;
};

void TestCommandLine::initTestCase()
{
    QString error;
    // A failure here stops the whole run, because no test can watch for windows without a screen.
    QVERIFY2(screen.start(&error), qPrintable(error));
}

void TestCommandLine::usageAndRefusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    // true expects the usage in a dialog; false expects a run that shows no window.
    QTest::addColumn<bool>("window"); // a dialog with the usage is expected
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said"); // in the output, and a silent run's log
    QTest::newRow("/?") << QStringList { "/?" } << true << 0 << "Usage:";
    // With a silent switch, even help shows no dialog and only writes the usage out.
    QTest::newRow("/HELP, silent") << QStringList { "/HELP", "/VERYSILENT" } << false << 0
                                   << "Usage:";
    QTest::newRow("unknown switch") << QStringList { "/X" } << true << 1639 << "unknown switch \"/X\"";
    // Every bad switch is reported, not just the first. The lines are split at '\n' and checked
    // one by one.
    QTest::newRow("every bad switch at once, silent")
        << QStringList { "/VERYSILENT", "/NOSUCH", "/ALSOBAD=1" } << false << 1639
        << "unknown switch \"/NOSUCH\"\nunknown switch \"/ALSOBAD=1\"";
    // /qn counts as silent, so the refusal shows no dialog.
    QTest::newRow("bad, but it looks silent: no dialog")
        << QStringList { "/qn", "/X" } << false << 1639 << "unknown switch \"/X\"";
    // A bare word is refused even though it matches the argument later written to the autostart
    // value.
    QTest::newRow("stray word, silent")
        << QStringList { "RegAutoRun", "/S" } << false << 1639 << "unexpected argument";
    // /STARTMENU= accepts only yes or no.
    QTest::newRow("bad option value")
        << QStringList { "/S", "/STARTMENU=maybe" } << false << 1639 << "/STARTMENU= takes yes or no";
    QTest::newRow("/D= relative") << QStringList { "/S", "/D=Render Farm" } << false << 1639
                                  << "/D= needs an absolute folder";
    // An absolute path containing ".." is refused like a relative one.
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
        // The main window must not appear before the usage dialog is dismissed.
        QVERIFY(installer.windows(QStringLiteral("Widget")).isEmpty());
        QVERIFY(installer.click(dialog, Spot::dialogSingleOk));
        QVERIFY(installer.waitForExit());
    } else {
        QVERIFY(installer.watchForWindowsUntilExit(Timeouts::install));
        QVERIFY(!installer.sawAnyWindow());
        for (const QString& line : said.split(QLatin1Char('\n')))
            QVERIFY2(defaultLog(setup).contains(line), qPrintable(defaultLog(setup)));
        // The log's last line starts with a refusal exactly when the code is non-zero.
        QCOMPARE(lastLine(defaultLog(setup)).startsWith(QLatin1String("result: refused")), code != 0);
    }
    QCOMPARE(installer.exitCode(), exitStatus(code));
    const QString shown = installer.output() + installer.log();
    for (const QString& line : said.split(QLatin1Char('\n')))
        QVERIFY2(shown.contains(line), qPrintable(shown));
    // Every row expects the usage text, with /VERYSILENT and /D=, to appear even for refusals.
    QVERIFY(shown.contains(QLatin1String("/VERYSILENT")) && shown.contains(QLatin1String("/D=")));
    // Nothing done.
    QCOMPARE(InstallerSetup::filesBelow(setup.sandbox().programFiles()), QStringList());
    // Refused runs leave no registry values and no shortcuts.
    QCOMPARE(setup.registryValues(), QStringList());
    QCOMPARE(setup.shortcuts(), QStringList());
}

void TestCommandLine::aliasesAndOrder_data()
{
    QTest::addColumn<QStringList>("arguments"); // "@" stands for the sandbox
    QTest::addColumn<QString>("base"); // relative to the sandbox; empty: the default
    QTest::addColumn<bool>("reinstall");
    QTest::newRow("/SILENT") << QStringList { "/SILENT" } << QString() << false;
    // The installer must rejoin the word after the /DIR= argument, split at its space, into one
    // path: "/Farm Apps".
    QTest::newRow("other installers' switches, /DIR= split at its spaces")
        << QStringList { "/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/DIR=@/Farm", "Apps" }
        << "/Farm Apps" << false;
    // Switch order does not matter: the folder comes before /S.
    QTest::newRow("/D= before /S") << QStringList { "/D=@/Farm", "Apps", "/S", "/NORESTART" }
                                   << "/Farm Apps" << false;
    // A reinstall that would otherwise ask its question must run without any window.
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
        // The first install, whose folder the second must not reuse.
        QCOMPARE(runSilently(setup, { QStringLiteral("/S") }), 0);
        earlier = installDir();
        // The install folder name carries a stamp, so waiting makes the reinstall's folder differ;
        // the later inequality relies on this.
        QTest::qWait(20); // another stamp
    }
    // Puts the real sandbox root in place of "@".
    arguments.replaceInStrings(QStringLiteral("@"), root);

    // Starts true so that only a report of no window lets the run pass.
    bool sawWindow = true;
    QCOMPARE(runSilently(setup, arguments, &sawWindow), 0);
    QVERIFY(!sawWindow);
    // Only the parent of the versioned folder is predictable: either
    // <programFiles>/Tessaly/TessalyKSV or <sandbox><base>/TessalyKSV.
    const QString expected
        = (base.isEmpty() ? setup.sandbox().programFiles() + QStringLiteral("/Tessaly")
                          : root + base)
        + QStringLiteral("/TessalyKSV");
    QCOMPARE(QFileInfo(Platform::fsPath(installDir())).absolutePath(), expected);
    // The reinstall gets a new folder, not the earlier one.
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
    // The first install turns both the start-menu shortcuts and autostart off.
    QCOMPARE(runSilently(setup,
                 { QStringLiteral("/S"), QStringLiteral("/STARTMENU=no"),
                     QStringLiteral("/AUTOSTART=no") }),
        0);
    QCOMPARE(startMenuShortcuts(setup), QStringList());
    QVERIFY(!hasRunValue());
    // The desktop shortcut remains as the only shortcut.
    QCOMPARE(setup.shortcuts().size(), 1); // the desktop's, always

    // A plain silent reinstall keeps both off.
    QCOMPARE(runSilently(setup, { QStringLiteral("/S") }), 0);
    QCOMPARE(startMenuShortcuts(setup), QStringList());
    QVERIFY(!hasRunValue());

    {
        InstallerProcess installer(setup);
        QVERIFY(installer.start());
        const QString question = installer.waitForWindow(QStringLiteral("Form"));
        QVERIFY2(!question.isEmpty(), qPrintable(installer.log()));
        // Confirms the reinstall question in the window, which must also keep both off.
        QVERIFY(installer.click(question, Spot::dialogOk));
        QVERIFY2(installer.waitForFinishScreen(), qPrintable(installer.log()));
    }
    QCOMPARE(startMenuShortcuts(setup), QStringList());
    QVERIFY(!hasRunValue());

    // Turns the start menu back on, which gives two shortcuts; autostart stays off.
    QCOMPARE(runSilently(setup, { QStringLiteral("/S"), QStringLiteral("/STARTMENU=yes") }), 0);
    QCOMPARE(startMenuShortcuts(setup).size(), 2);
    QVERIFY(!hasRunValue());
    // The choice now sticks the other way.
    QCOMPARE(runSilently(setup, { QStringLiteral("/S") }), 0);
    QCOMPARE(startMenuShortcuts(setup).size(), 2);
}

// The version beside the Installer ships with the payload it names; a stray one in the
// working directory of a script must not rename what is installed. The working
// directory's answers only when there is none beside the Installer.
void TestCommandLine::versionBesideTheInstaller()
{
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    // A version file in the script's working directory that must be ignored.
    writeFile(setup.sandbox().workDir() + QStringLiteral("/version"), "9.9.9");
    // The quotes and line end are stripped, which gives 3.4.5.
    writeFile(setup.appDir() + QStringLiteral("/version"), "\"3.4.5\"\n");
    bool sawWindow = true;
    QCOMPARE(runSilently(setup, { QStringLiteral("/S") }, &sawWindow), 0);
    QVERIFY(!sawWindow);
    QCOMPARE(Platform::readRegistryValue(uninstallKey, QStringLiteral("DisplayVersion")).toString(),
        QStringLiteral("3.4.5"));
    // The installed folder's name also starts with the version and a dot.
    QVERIFY(QFileInfo(Platform::fsPath(installDir())).fileName().startsWith(QLatin1String("3.4.5.")));
}

void TestCommandLine::programsListEntry()
{
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    // The payload's own copy of a runtime file, larger than the Installer's that replaces it:
    // the size counts only what stays.
    QVERIFY(setup.writePayload({ { QStringLiteral("Qt5Core.dll"), QByteArray(9000, 'p') } }));
    // Captured before the run; the later check also accepts the date after it, in case the run
    // crosses midnight.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    QCOMPARE(runSilently(setup, { QStringLiteral("/S") }), 0);

    auto value = [](const char* name) {
        return Platform::readRegistryValue(uninstallKey, QLatin1String(name));
    };
    QCOMPARE(value("InstallLocation").toString(), installDir());
    qint64 bytes = 0;
    // Counts every file below the install folder, hidden and system files included, in all
    // subfolders.
    QDirIterator files(Platform::fsPath(installDir()), QDir::Files | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        bytes += files.fileInfo().size();
    }
    // Ensures the payload really landed before the size is compared.
    QVERIFY(bytes > 1024);
    // Kibibytes rounded up: 1025 bytes give (1025 + 1023) / 1024 = 2.
    QCOMPARE(value("EstimatedSize").toLongLong(), (bytes + 1023) / 1024);
    const QString date = value("InstallDate").toString();
    QVERIFY(date == today || date == QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    // The entry offers neither a modify nor a repair action.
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
    // The add-on starts only when it is asked for.
    QCOMPARE(runSilently(setup, { QStringLiteral("/S"), QStringLiteral("/ADDON=yes") }), 0);
    QVERIFY(waitUntil([&] { return setup.addOnStarts().size() == 1; }, Timeouts::window));
    // The exact arguments the add-on receives.
    QCOMPARE(setup.addOnStarts().first(), QStringLiteral("/sp- /silent"));

    // The window's offer is gone with /ADDON=no: the finish click starts the client only.
    InstallerProcess installer(setup);
    // The same sandbox with a window this time, where /ADDON=no must take away the offer.
    installer.setArguments({ QStringLiteral("/ADDON=no") });
    QVERIFY(installer.start());
    const QString question = installer.waitForWindow(QStringLiteral("Form"));
    QVERIFY(!question.isEmpty());
    QVERIFY(installer.click(question, Spot::dialogOk));
    const QString window = installer.waitForWindow(QStringLiteral("Widget"));
    QVERIFY(!window.isEmpty());
    QVERIFY(installer.waitForFinishScreen());
    // Clicks the finish screen's button, which starts the client.
    QVERIFY(installer.click(window, Spot::install));
    QVERIFY(installer.waitForExit());
    QVERIFY(waitUntil([&] { return setup.clientStarts().size() == 1; }, Timeouts::window));
    // Still only the first run's add-on start.
    QCOMPARE(setup.addOnStarts().size(), 1);
}

// Each tool's command line as the Installer receives it once Windows has split it (the
// Wine test passes them whole). "@" stands for the sandbox. The log goes where /LOG=
// says ("" for the default one), and its last line says the result and the code.
void TestCommandLine::deploymentToolsCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("base"); // where it installs below the sandbox; "": the default
    QTest::addColumn<QString>("result"); // the start of the log's last line
    // "@" is replaced later; the Chinese characters and spaces test path handling in folder and
    // log names.
    const QString odd = QStringLiteral("@/渲染 农场/Trailing Farm");
    // The /DIR= value ends in a backslash and quote, as a split command line can leave them; the
    // expected folder has neither.
    QTest::newRow("winget, Inno, silent")
        << QStringList { "/SP-", "/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART",
               "/LOG=@/日志 logs/a.log", "/DIR=" + odd + "\\\"" }
        << "@/日志 logs/a.log" << 0 << "/渲染 农场/Trailing Farm" << "result: installed";
    QTest::newRow("winget, Inno, silent with progress")
        << QStringList { "/SP-", "/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART",
               "/LOG=@/日志 logs/b.log", "/DIR=" + odd }
        << "@/日志 logs/b.log" << 0 << "/渲染 农场/Trailing Farm" << "result: installed";
    // The folder is split at its space across two arguments and must be rejoined.
    QTest::newRow("winget, Nullsoft; Ansible's /S")
        << QStringList { "/S", "/D=@/渲染", "农场" } << QString() << 0 << "/渲染 农场"
        << "result: installed";
    QTest::newRow("Chocolatey, PDQ")
        << QStringList { "/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/SP-" } << QString()
        << 0 << QString() << "result: installed";
    QTest::newRow("MSI habits: /quiet /norestart")
        << QStringList { "/quiet", "/norestart" } << QString() << 0 << QString()
        << "result: installed";
    // The log file follows /log as a separate argument.
    QTest::newRow("MSI habits: /qn /log <file>")
        << QStringList { "/qn", "/log", "@/msi.log" } << "@/msi.log" << 0 << QString()
        << "result: installed";
    // All of these are accepted. /NOICONS is the one whose effect is checked: no start-menu
    // shortcuts.
    QTest::newRow("Inno's other switches")
        << QStringList { "/VERYSILENT", "/NOCANCEL", "/CLOSEAPPLICATIONS",
               "/NORESTARTAPPLICATIONS", "/RESTARTEXITCODE=3010", "/TASKS=desktopicon",
               "/MERGETASKS=!runcode", "/CURRENTUSER", "/NOICONS" }
        << QString() << 0 << QString() << "result: installed";
    // Even a refused run writes its log where /LOG= says.
    QTest::newRow("a bad switch in a silent run")
        << QStringList { "/VERYSILENT", "/SUPPRESSMSGBOXES", "/BOGUS", "/LOG=@/bad.log" }
        << "@/bad.log" << 1639 << QString() << "result: refused, nothing installed; cause: bad command line";
}

void TestCommandLine::deploymentToolsCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, log);
    QFETCH(int, code);
    QFETCH(QString, base);
    QFETCH(QString, result);
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    const QString root = setup.sandbox().root();
    arguments.replaceInStrings(QStringLiteral("@"), root);
    log.replace(QStringLiteral("@"), root);
    if (!log.isEmpty())
        QVERIFY(QDir().mkpath(QFileInfo(log).absolutePath()));

    bool sawWindow = true;
    QCOMPARE(runSilently(setup, arguments, &sawWindow), exitStatus(code));
    QVERIFY(!sawWindow);
    // An empty log column means the temporary folder's single log.
    const QString text = log.isEmpty() ? defaultLog(setup) : QString::fromUtf8(readFile(log));
    QVERIFY2(lastLine(text).startsWith(result), qPrintable(text));
    // The last line always ends with the numeric exit code.
    QVERIFY(lastLine(text).endsWith(QStringLiteral("exit code %1").arg(code)));
    // The log must not contain the text "content-type".
    QVERIFY2(!text.contains(QLatin1String("content-type")), qPrintable(text));
    // A refusal writes nothing to the registry; the folder checks below do not apply.
    if (code != 0) {
        QCOMPARE(setup.registryValues(), QStringList());
        return;
    }
    // A successful run names the install folder in its last line.
    QVERIFY(lastLine(text).contains(QLatin1String("; folder: ") + installDir()));
    const QString expected
        = (base.isEmpty() ? setup.sandbox().programFiles() + QStringLiteral("/Tessaly") : root + base)
        + QStringLiteral("/TessalyKSV");
    QCOMPARE(QFileInfo(Platform::fsPath(installDir())).absolutePath(), expected);
    // /NOICONS: no start-menu shortcuts.
    QCOMPARE(startMenuShortcuts(setup).isEmpty(), arguments.contains(QStringLiteral("/NOICONS")));
}

// Nobody could answer a window (Windows: session 0, SYSTEM; here: no display server): the
// run is unattended without being asked to be, and a bad command line cannot hang on a
// dialog.
void TestCommandLine::noDesktopNoWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::newRow("no switches: installs") << QStringList() << 0;
    // A bad switch with no display is refused without waiting on a dialog.
    QTest::newRow("a bad switch: refused at once") << QStringList { "/X" } << 1639;
}

void TestCommandLine::noDesktopNoWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    InstallerProcess installer(setup);
    installer.setArguments(arguments);
    // Clears both display variables so no display server can be reached.
    installer.setEnvironmentValue(QStringLiteral("DISPLAY"), QString());
    installer.setEnvironmentValue(QStringLiteral("WAYLAND_DISPLAY"), QString());
    QVERIFY(installer.start());
    // Bounded, because a window nobody could answer would keep the process from exiting.
    QVERIFY2(installer.waitForExit(Timeouts::install), qPrintable(installer.log()));
    QCOMPARE(installer.exitCode(), exitStatus(code));
    const QString log = defaultLog(setup);
    QVERIFY2(log.contains(QLatin1String("no interactive desktop")), qPrintable(log));
    // An install folder is registered only on success.
    QCOMPARE(installDir().isEmpty(), code != 0);
}

// Only the registered installation's client is ours: a program of the same name elsewhere
// (another user's, or one of root's) is neither ended nor a reason to refuse.
void TestCommandLine::runningClient_data()
{
    // The trailing underscore avoids the C++ keyword switch.
    QTest::addColumn<QString>("switch_");
    QTest::addColumn<bool>("oursRuns");
    QTest::addColumn<int>("code");
    QTest::newRow("/CLOSEAPPLICATIONS ends ours only") << "/CLOSEAPPLICATIONS" << true << 0;
    // Our client running and closing not allowed: refused with exit code 11.
    QTest::newRow("/NOCLOSEAPPLICATIONS refuses") << "/NOCLOSEAPPLICATIONS" << true << 11;
    // Only a namesake runs, so the switch has nothing of ours to refuse over.
    QTest::newRow("/NOCLOSEAPPLICATIONS, only a namesake runs")
        << "/NOCLOSEAPPLICATIONS" << false << 0;
}

void TestCommandLine::runningClient()
{
    QFETCH(QString, switch_);
    QFETCH(bool, oursRuns);
    QFETCH(int, code);
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    // The registered earlier installation's folder; only a client started from it is ours.
    const QString earlier
        = setup.sandbox().programFiles() + QStringLiteral("/Tessaly/TessalyKSV/1.0.0.12345");
    QScopedPointer<QSettings> settings(Platform::openRegistryKey(settingsKey));
    settings->setValue(QStringLiteral("InstallDir"), earlier);
    // Writes the value to storage before the Installer process starts reading it.
    settings->sync();
    // Same image name, started from elsewhere: it must keep running in every row.
    QProcess* namesake = setup.startUnderImageName(InstallerSetup::exe());
    QVERIFY(namesake);
    QProcess* client = oursRuns ? setup.startUnderImageName(InstallerSetup::exe(), earlier) : nullptr;
    QVERIFY(client || !oursRuns);

    bool sawWindow = true;
    QCOMPARE(runSilently(setup, { QStringLiteral("/S"), switch_ }, &sawWindow), exitStatus(code));
    QVERIFY(!sawWindow);
    if (client) {
        // On success, waits for our client to end; on refusal, checks at once that it still runs.
        const bool ended = code == 0
            ? waitUntil([client] { return client->state() == QProcess::NotRunning; }, Timeouts::exit)
            : client->state() == QProcess::NotRunning;
        QCOMPARE(ended, code == 0);
    }
    QCOMPARE(namesake->state(), QProcess::Running);
    // A refusal leaves the earlier folder registered, while success replaces it.
    QCOMPARE(installDir() == earlier, code != 0);
    if (code != 0)
        QVERIFY(lastLine(defaultLog(setup)).startsWith(QLatin1String("result: refused")));
}

// Run as SYSTEM (the stand-in's variable), or with /ALLUSERS, the shortcuts go where every
// user sees them: below PUBLIC and ALLUSERSPROFILE, as Windows names those folders.
void TestCommandLine::shortcutsForAllUsers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("asSystem");
    // The SYSTEM case sets only the variable checked below, without /ALLUSERS.
    QTest::newRow("as SYSTEM") << QStringList { "/VERYSILENT" } << true;
    QTest::newRow("/ALLUSERS") << QStringList { "/VERYSILENT", "/ALLUSERS" } << false;
}

void TestCommandLine::shortcutsForAllUsers()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, asSystem);
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    // The shared folders are redirected below the sandbox through the environment variables set
    // next.
    const QString publicDir = setup.sandbox().root() + QStringLiteral("/Users/Public");
    const QString allUsers = setup.sandbox().root() + QStringLiteral("/ProgramData");
    InstallerProcess installer(setup);
    installer.setArguments(arguments);
    installer.setEnvironmentValue(QStringLiteral("PUBLIC"), publicDir);
    installer.setEnvironmentValue(QStringLiteral("ALLUSERSPROFILE"), allUsers);
    // The variable the Installer reads as running under SYSTEM.
    if (asSystem)
        installer.setEnvironmentValue(QStringLiteral("INSTALLER_RUN_AS_SYSTEM"), QStringLiteral("1"));
    QVERIFY(installer.start());
    QVERIFY(installer.watchForWindowsUntilExit(Timeouts::install));
    QCOMPARE(installer.exitCode(), 0);
    QVERIFY(!installer.sawAnyWindow());
    // No shortcut lands in the running user's own profile.
    QCOMPARE(setup.shortcuts(), QStringList()); // nothing in the running user's profile
    QCOMPARE(InstallerSetup::filesBelow(publicDir + QStringLiteral("/Desktop")).size(), 1);
    // The two start-menu shortcuts go below ALLUSERSPROFILE, in the path Windows uses.
    QCOMPARE(InstallerSetup::filesBelow(allUsers + QStringLiteral("/Microsoft/Windows/Start Menu/Programs"))
                 .size(),
        2);
}

// A /LOG= that cannot be written still leaves a record: the temporary folder's log,
// named on standard error and in its own last line.
void TestCommandLine::logFallsBackToTheTemporaryFolder()
{
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    // The folder does not exist, so the requested log cannot be created.
    const QString wanted = setup.sandbox().root() + QStringLiteral("/no such folder/x.log");
    InstallerProcess installer(setup);
    installer.setArguments({ QStringLiteral("/S"), QStringLiteral("/LOG=") + wanted });
    QVERIFY(installer.start());
    QVERIFY(installer.watchForWindowsUntilExit(Timeouts::install));
    // The run ends with exit code 7.
    QCOMPARE(installer.exitCode(), 7);
    const QString log = defaultLog(setup);
    QVERIFY2(!log.isEmpty(), qPrintable(installer.log()));
    // The Installer's own output names where it is writing instead, below the sandbox.
    QVERIFY(installer.log().contains(QLatin1String("writing to ") + setup.sandbox().root()));
    QVERIFY2(lastLine(log).contains(wanted + QLatin1String(" could not be written")), qPrintable(log));
    QVERIFY(lastLine(log).endsWith(QLatin1String("exit code 7")));
    // The run registers nothing.
    QCOMPARE(setup.registryValues(), QStringList());
}

// QTEST_MAIN builds a full application object.
QTEST_MAIN(TestCommandLine)
#include "test_commandline.moc"
