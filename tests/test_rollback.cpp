// The real Installer when an installation cannot end well: a deployment step that fails,
// the session ending mid-run, a kill at any moment. A failed run leaves the machine as it
// was before it started (files, shortcuts, registry values); a killed one is taken back by
// the next run, which then completes; an earlier installation is never harmed.
#include "support/hostileprocess.h"
#include "support/treesnapshot.h"
#include "support/zipbuilder.h"

#include <QFileInfo>
#include <QSettings>
#include <QtTest>

#include <csignal>
#include <functional>
#include <sys/stat.h>

using HostileProcess::Installer;
using Setup = std::function<void(Sandbox&)>;
// Runs the real Installer in a sandbox through HostileProcess, breaking, holding or killing it at
// chosen points, and compares snapshots taken before and after. The registry is read from per-hive
// INI files in the sandbox and the machine is the file trees under Program Files and the home
// folder; most tests capture both before a run and require them unchanged afterwards. Environment
// variables steer the Installer: INSTALLER_FAIL_STEP makes a named step fail and
// INSTALLER_HOLD_AFTER_STEP makes it pause after one, logging "held after step". Reinstall cases
// first call installOnce so an earlier installation exists. Setup is declared a metatype so a
// lambda can travel in a test data column.
Q_DECLARE_METATYPE(Setup)

namespace
{

// Used only when startInstalling answers the reinstall question.
constexpr QPoint questionOk(268, 173); // the reinstall question's OK, left of Cancel
// Appended to the sandbox's Program Files; versionedFolders lists what lies directly below it.
const QString product = QStringLiteral("/Tessaly/Tessaly for Unity");

// Every registry value with its data.
QMap<QString, QString> registry(const Sandbox& sandbox)
{
    // Keys are the hive and the INI key joined by '/', which is the form installDirValue looks up;
    // every value is compared as a string.
    QMap<QString, QString> values;
    for (const QString& hive :
        { QStringLiteral("HKEY_CURRENT_USER"), QStringLiteral("HKEY_LOCAL_MACHINE") }) {
        // A hive file that does not exist gives no keys, so a missing hive and an empty one
        // compare equal.
        QSettings file(sandbox.registryDir() + QLatin1Char('/') + hive + QStringLiteral(".ini"),
            QSettings::IniFormat);
        file.setIniCodec("UTF-8");
        for (const QString& key : file.allKeys())
            values.insert(hive + QLatin1Char('/') + key, file.value(key).toString());
    }
    return values;
}

// Program Files, the desktop, the start menu and the data folder, links never entered.
QMap<QString, QByteArray> machine(const Sandbox& sandbox)
{
    // Each key is prefixed with its root folder so the two trees cannot collide in one map.
    QMap<QString, QByteArray> found;
    for (const QString& dir : { sandbox.programFiles(), sandbox.home() }) {
        const QMap<QString, QByteArray> below = snapshotTree(dir);
        for (auto it = below.cbegin(); it != below.cend(); ++it)
            found.insert(dir + QLatin1Char('/') + it.key(), it.value());
    }
    return found;
}

QStringList versionedFolders(const Sandbox& sandbox)
{
    // Returns bare names, not paths; System widens the listing to special entries so that nothing
    // left below the product folder is missed.
    return QDir(sandbox.programFiles() + product)
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
}

QString installDirValue(const Sandbox& sandbox)
{
    // Empty when the value is absent, which is how tests tell that no installation is recorded.
    return registry(sandbox).value(
        QStringLiteral("HKEY_CURRENT_USER/Software/Varnholt/TessalyBR/Settings/InstallDir"));
}

// A payload big enough that a run can be caught while it unpacks.
QByteArray largePayload()
{
    // The loop adds 12000 files of 8000 bytes each, about 96 MB, spread over 30 folders by i % 30
    // and filled with one letter by i % 26; e.g. i = 31 gives tiles/1/31.bin full of 'f'.
    QVector<ZipBuilder::RawEntry> entries { ZipBuilder::rawFile("TessalyKSV.exe", "payload client"),
        ZipBuilder::rawFile("uninstall.exe", "payload uninstaller") };
    for (int i = 0; i < 12000; ++i)
        entries.append(
            ZipBuilder::rawFile(QStringLiteral("tiles/%1/%2.bin").arg(i % 30).arg(i).toUtf8(),
                QByteArray(8000, char('a' + i % 26))));
    return ZipBuilder::rawArchiveBytes(ZipBuilder::RawArchive(entries));
}

// Makes the next run wait a while after `step`, as a slow step would.
void holdAfter(Installer& installer, const QString& step)
{
    // Goes into this Installer's environment, so it must be set before startInstalling starts the
    // process; the value is a step name like those in killedInsideAStepIsTakenBackExactly_data.
    installer.environment().insert(QStringLiteral("INSTALLER_HOLD_AFTER_STEP"), step);
}

} // namespace

class TestRollback : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // The "grant fails" setup sets INSTALLER_FAIL_STEP in this test process; clearing it here also
    // covers a test that stops at a failed check before its own unset.
    void cleanup() { qunsetenv("INSTALLER_FAIL_STEP"); } // never left for the next test
    void failedStepLeavesTheMachineAsItWas_data();
    void failedStepLeavesTheMachineAsItWas();
    void killedRunIsTakenBackByTheNext_data();
    void killedRunIsTakenBackByTheNext();
    void sessionEndWhileUnpackingTakesTheRunBack();
    void sessionEndDuringTheGrantTakesTheRunBack();
    void killedInsideAStepIsTakenBackExactly_data();
    void killedInsideAStepIsTakenBackExactly();
    void usersCacheMadeAfterAKilledRunSurvives();
    void deepPayloadWithABadLastEntryLeavesNothing();

private:
    // One whole installation, ended at its finish screen.
    void installOnce(Sandbox& sandbox, bool reinstall);
    // Starts the Installer and clicks through to the unpacking (answering the reinstall
    // question when there is an installation).
    void startInstalling(Installer& installer, bool reinstall);

    // Started once in initTestCase and shared by every Installer the tests create.
    HostileProcess::Screen screen;
};

void TestRollback::initTestCase()
{
    QString error;
    // A screen that cannot start fails the whole run, with the reason given.
    QVERIFY2(screen.start(&error), qPrintable(error));
}

void TestRollback::startInstalling(Installer& installer, bool reinstall)
{
    QVERIFY(installer.start());
    // With an earlier installation the first window is the reinstall question ("Form"), whose OK
    // leads straight to the unpacking; otherwise the main "Widget" shows and its install button is
    // clicked.
    if (reinstall) {
        const QString question = installer.waitForWindow(QStringLiteral("Form"));
        QVERIFY2(!question.isEmpty(), qPrintable(installer.log()));
        QVERIFY(installer.click(question, questionOk));
        return;
    }
    const QString window = installer.waitForWindow(QStringLiteral("Widget"));
    QVERIFY2(!window.isEmpty(), qPrintable(installer.log()));
    QVERIFY(installer.click(window, HostileProcess::installButton));
}

void TestRollback::installOnce(Sandbox& sandbox, bool reinstall)
{
    Installer installer(screen, sandbox);
    startInstalling(installer, reinstall);
    // Waits up to 60 s for " qD " in the log, which the session tests also take as the run having
    // finished.
    QVERIFY2(installer.waitForLog(QStringLiteral(" qD "), 60000), qPrintable(installer.log()));
    // The finish screen allows closing: the session's end closes it with 0.
    ::kill(pid_t(installer.pid()), SIGTERM);
    QVERIFY(installer.waitForExit());
    // Exit code 0 marks a finished run; the failing runs in these tests exit with 1.
    QCOMPARE(installer.exitCode(), 0);
}

void TestRollback::failedStepLeavesTheMachineAsItWas_data()
{
    QTest::addColumn<bool>("reinstall");
    QTest::addColumn<Setup>("breakIt");
    QTest::addColumn<QString>("logged");
    // Each entry gives the row name, a setup that breaks the sandbox, and the text the Installer
    // must log for that failure.
    const QList<std::tuple<const char*, Setup, const char*>> steps {
        { "runtime file missing everywhere",
            [](Sandbox& s) { QFile::remove(s.appDir() + QStringLiteral("/Qt5Gui.dll")); },
            "missing: Qt5Gui.dll" },
        { "runtime file unreadable",
            [](Sandbox& s) {
                QFile::remove(s.appDir() + QStringLiteral("/Qt5Core.dll"));
                // A folder now stands at the file's name, so the name exists but is not a regular
                // file.
                QDir().mkpath(s.appDir() + QStringLiteral("/Qt5Core.dll"));
            },
            "Qt5Core.dll beside the Installer is not a regular file" },
        { "client name taken",
            [](Sandbox& s) {
                const QString exe
                    = QStringLiteral("Hostile%1.exe").arg(QCoreApplication::applicationPid());
                writeFile(s.appDir() + QStringLiteral("/files.zip"),
                    ZipBuilder::rawArchiveBytes(
                        ZipBuilder::RawArchive({ ZipBuilder::rawFile("uninstall.exe", "u"),
                            ZipBuilder::rawFile(exe.toUtf8(), "stale client") })));
            },
            "the client could not be renamed" },
        { "data folder blocked by a file",
            [](Sandbox& s) {
                // A plain file takes the place where the data folder would be made.
                QDir(s.dataHome() + QStringLiteral("/TessalyBR")).removeRecursively();
                writeFile(s.dataHome() + QStringLiteral("/TessalyBR"), "in the way");
            },
            "data folder:" },
        { "desktop is a file",
            [](Sandbox& s) {
                // The desktop becomes a plain file, so no shortcut can be written into it.
                QDir(s.desktop()).removeRecursively();
                writeFile(s.desktop(), "in the way");
            },
            "the shortcuts could not be created" },
        // Never deleted: a folder of the user's where the desktop shortcut would go.
        { "desktop folder named like the shortcut",
            [](Sandbox& s) {
                const QString folder = s.desktop() + QStringLiteral("/Tessaly Render.lnk");
                QFile::remove(folder); // an earlier installation's shortcut
                // These files are in the "before" snapshot, so the final comparison proves the
                // user's folder and its contents are kept.
                QDir().mkpath(folder + QStringLiteral("/thesis"));
                writeFile(folder + QStringLiteral("/thesis/chapter1.docx"), "chapter one");
                writeFile(folder + QStringLiteral("/notes.txt"), "notes");
            },
            "not a shortcut, left as it is" },
        { "grant fails",
            [](Sandbox&) { qputenv("INSTALLER_FAIL_STEP", "permissions"); },
            "the folder's permissions could not be set" },
    };
    // Each of the seven steps runs fresh and as a reinstall: 14 rows, plus the one fresh-only row
    // below for 15.
    for (const bool reinstall : { false, true }) {
        for (const auto& step : steps)
            QTest::newRow(qPrintable(QString::fromLatin1(std::get<0>(step))
                + (reinstall ? QStringLiteral(", reinstall") : QStringLiteral(", fresh"))))
                << reinstall << std::get<1>(step) << QString::fromLatin1(std::get<2>(step));
    }
    // The user's own hive cannot be written: the per-machine values already written go back.
    QTest::newRow("user hive unwritable, fresh") << false << Setup([](Sandbox& s) {
        // A folder at the INI file's path, so the user hive cannot be written.
        QDir().mkpath(s.registryDir() + QStringLiteral("/HKEY_CURRENT_USER.ini"));
    }) << QStringLiteral("the registry could not be written");
}

void TestRollback::failedStepLeavesTheMachineAsItWas()
{
    QFETCH(bool, reinstall);
    QFETCH(Setup, breakIt);
    QFETCH(QString, logged);
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    if (reinstall) {
        installOnce(sandbox, false);
        QVERIFY(!installDirValue(sandbox).isEmpty());
    }
    // The snapshots are taken after the breakage, so the breakage itself is part of the state the
    // run must leave.
    breakIt(sandbox);
    const QMap<QString, QString> registryBefore = registry(sandbox);
    const QMap<QString, QByteArray> machineBefore = machine(sandbox);

    Installer installer(screen, sandbox);
    qunsetenv("INSTALLER_FAIL_STEP"); // the Installer has it; the next run must not
    startInstalling(installer, reinstall);
    // The failure dialog ("Form") may take up to 120 s to appear.
    const QString dialog = installer.waitForWindow(QStringLiteral("Form"), 120000);
    QVERIFY2(!dialog.isEmpty(), qPrintable(installer.log()));
    QVERIFY2(installer.waitForLog(logged, 30000), qPrintable(installer.log()));
    // On a failed click the message also shows whether the Installer is still running.
    QVERIFY2(installer.click(dialog, HostileProcess::dialogOk),
        qPrintable(QStringLiteral("running: %1\n").arg(installer.running()) + installer.log()));
    QVERIFY(installer.waitForExit());
    // A failed run exits with 1; what the machine holds is compared next.
    QCOMPARE(installer.exitCode(), 1);

    QCOMPARE(registry(sandbox), registryBefore);
    QCOMPARE(machine(sandbox), machineBefore);
}

void TestRollback::killedRunIsTakenBackByTheNext_data()
{
    QTest::addColumn<bool>("reinstall");
    QTest::addColumn<QString>("when");
    // Three kill moments, each fresh and as a reinstall: six rows.
    for (const bool reinstall : { false, true }) {
        for (const char* when : { "right after the click", "while unpacking", "while deploying" })
            QTest::newRow(qPrintable(QString::fromLatin1(when)
                + (reinstall ? QStringLiteral(", reinstall") : QStringLiteral(", fresh"))))
                << reinstall << QString::fromLatin1(when);
    }
}

void TestRollback::killedRunIsTakenBackByTheNext()
{
    QFETCH(bool, reinstall);
    QFETCH(QString, when);
    Sandbox sandbox;
    // The large payload keeps the unpacking slow enough to be caught part way.
    QVERIFY(HostileProcess::stage(sandbox, largePayload()));
    QString earlier;
    if (reinstall) {
        installOnce(sandbox, false);
        // After one install there is a single versioned folder; its name is kept to find it again
        // later.
        earlier = versionedFolders(sandbox).value(0);
        QVERIFY(!earlier.isEmpty());
    }
    // Taken before the killed run; only the earlier folder's files are compared against it at the
    // end.
    const QMap<QString, QByteArray> earlierFiles = machine(sandbox);
    {
        Installer installer(screen, sandbox);
        // Held before the grant, the deployment's last step: the run is caught with its files
        // placed and its registry values written.
        holdAfter(installer, QStringLiteral("client settings"));
        startInstalling(installer, reinstall);
        const QString folders = sandbox.programFiles() + product;
        if (when == QLatin1String("while unpacking")) {
            // More than 100 tile entries below the product folder shows the unpacking is under
            // way.
            QVERIFY(HostileProcess::waitUntil(
                [&] {
                    return HostileProcess::entriesBelow(folders)
                               .filter(QStringLiteral("tiles/"))
                               .size()
                        > 100;
                },
                60000));
        } else if (when == QLatin1String("while deploying")) {
            QVERIFY2(installer.waitForLog(QStringLiteral("held after step"), 60000),
                qPrintable(installer.log()));
            // Confirms the killed run had already written its InstallDir value, so the next run
            // has a record to take back.
            QVERIFY(installDirValue(sandbox).contains(QStringLiteral("Tessaly for Unity")));
        } else {
            // Kills 50 ms after the click, before any unpacking can be detected.
            QTest::qWait(50);
        }
        // The Installer is destroyed at the end of this block, before the next run starts.
        installer.killHard();
        QVERIFY(installer.waitForExit());
    }
    // An earlier installation is untouched by the kill and the take-back.
    if (reinstall)
        QVERIFY(versionedFolders(sandbox).contains(earlier));

    // For a fresh row the taken-back run leaves no installation, so the next run shows the main
    // window, not the question.
    installOnce(sandbox, reinstall);
    const QStringList folders = versionedFolders(sandbox);
    // One folder for a fresh row; for a reinstall, the earlier folder and the new one.
    QCOMPARE(folders.size(), reinstall ? 2 : 1);
    // The latest is whichever folder is not the earlier one; e.g. folders {"A", "B"} with earlier
    // "A" at index 0 gives index 1, "B".
    const QString latest = folders.value(reinstall ? (folders.indexOf(earlier) == 0 ? 1 : 0) : 0);
    QVERIFY(installDirValue(sandbox).endsWith(QLatin1Char('\\') + latest));
    // No registry key may still contain PendingInstall once the next run has completed.
    QVERIFY(
        !registry(sandbox).keys().join(QLatin1Char(' ')).contains(QLatin1String("PendingInstall")));
    // The earlier installation's files are still all there.
    const QMap<QString, QByteArray> now = machine(sandbox);
    for (auto it = earlierFiles.cbegin(); it != earlierFiles.cend(); ++it) {
        // Only paths containing the earlier folder's name are compared; the others belong to the
        // new installation.
        if (it.key().contains(QLatin1Char('/') + earlier))
            QCOMPARE(now.value(it.key()), it.value());
    }
}

void TestRollback::sessionEndWhileUnpackingTakesTheRunBack()
{
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, largePayload()));
    const QMap<QString, QString> registryBefore = registry(sandbox);
    const QMap<QString, QByteArray> machineBefore = machine(sandbox);
    Installer installer(screen, sandbox);
    startInstalling(installer, false);
    QVERIFY(HostileProcess::waitUntil(
        [&] {
            return HostileProcess::entriesBelow(sandbox.programFiles() + product)
                       .filter(QStringLiteral("tiles/"))
                       .size()
                > 100;
        },
        60000));
    ::kill(pid_t(installer.pid()), SIGTERM);
    QVERIFY(installer.waitForExit());
    // Had the run already finished, the signal would not have hit the unpacking and the test would
    // prove nothing.
    QVERIFY2(!installer.log().contains(QLatin1String(" qD ")), "finished before the signal came");
    QCOMPARE(installer.exitCode(), 1);
    // The log must show the signal was handled as the session ending, before exiting with 1.
    QVERIFY(installer.log().contains(QLatin1String("the session is ending")));
    QCOMPARE(registry(sandbox), registryBefore);
    QCOMPARE(machine(sandbox), machineBefore);
}

void TestRollback::sessionEndDuringTheGrantTakesTheRunBack()
{
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    const QMap<QString, QString> registryBefore = registry(sandbox);
    const QMap<QString, QByteArray> machineBefore = machine(sandbox);
    Installer installer(screen, sandbox);
    // Held after the step that the "grant fails" row makes fail, so the signal lands while the run
    // is held there.
    holdAfter(installer, QStringLiteral("permissions"));
    startInstalling(installer, false);
    QVERIFY2(installer.waitForLog(QStringLiteral("held after step"), 60000),
        qPrintable(installer.log()));
    ::kill(pid_t(installer.pid()), SIGTERM);
    QVERIFY2(installer.waitForExit(), qPrintable(installer.log()));
    QCOMPARE(installer.exitCode(), 1);
    QVERIFY(installer.log().contains(QLatin1String("the session is ending")));
    QCOMPARE(registry(sandbox), registryBefore);
    QCOMPARE(machine(sandbox), machineBefore);
}

void TestRollback::killedInsideAStepIsTakenBackExactly_data()
{
    QTest::addColumn<bool>("reinstall");
    QTest::addColumn<QString>("step");
    // Eleven steps fresh plus the five reinstall steps below: 16 rows.
    for (const char* step : { "versioned folder", "extraction", "runtime files",
             "user data folder", "rename client", "icon", "shortcuts", "auto-start value",
             "uninstall entry", "client settings", "permissions" })
        QTest::newRow(qPrintable(QLatin1String(step) + QStringLiteral(", fresh")))
            << false << QString::fromLatin1(step);
    // Where a reinstall replaces what the earlier installation made.
    for (const char* step :
        { "user data folder", "shortcuts", "auto-start value", "client settings", "permissions" })
        QTest::newRow(qPrintable(QLatin1String(step) + QStringLiteral(", reinstall")))
            << true << QString::fromLatin1(step);
}

// A kill after a step, then a new start: once it has taken the run back (before its window
// or its question shows), the machine is as it was before the killed run.
void TestRollback::killedInsideAStepIsTakenBackExactly()
{
    QFETCH(bool, reinstall);
    QFETCH(QString, step);
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    if (reinstall)
        installOnce(sandbox, false);
    const QMap<QString, QString> registryBefore = registry(sandbox);
    const QMap<QString, QByteArray> machineBefore = machine(sandbox);
    {
        Installer installer(screen, sandbox);
        holdAfter(installer, step);
        startInstalling(installer, reinstall);
        QVERIFY2(installer.waitForLog(QStringLiteral("held after step"), 60000),
            qPrintable(installer.log()));
        installer.killHard();
        QVERIFY(installer.waitForExit());
    }
    // The killed run must have left a record whose key contains "Pending" for the next run to act
    // on.
    QVERIFY(registry(sandbox).keys().join(QLatin1Char(' ')).contains(QLatin1String("Pending")));

    Installer next(screen, sandbox);
    QVERIFY(next.start());
    // The window showing means the take-back is done, so the snapshots can be compared while the
    // run waits at its first screen.
    QVERIFY2(!next.waitForWindow(reinstall ? QStringLiteral("Form") : QStringLiteral("Widget"))
                  .isEmpty(),
        qPrintable(next.log()));
    QCOMPARE(registry(sandbox), registryBefore);
    QCOMPARE(machine(sandbox), machineBefore);
    // This run is killed at its first window, before it installs anything.
    next.killHard();
    QVERIFY(next.waitForExit());
}

// The killed run had placed the cache; the user has since made one of their own there.
void TestRollback::usersCacheMadeAfterAKilledRunSurvives()
{
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    // The cache file the killed run places under the data folder.
    const QString cache = sandbox.dataHome() + QStringLiteral("/TessalyBR/AllUser/SPCache");
    {
        Installer installer(screen, sandbox);
        holdAfter(installer, QStringLiteral("permissions"));
        startInstalling(installer, false);
        QVERIFY2(installer.waitForLog(QStringLiteral("held after step"), 60000),
            qPrintable(installer.log()));
        installer.killHard();
        QVERIFY(installer.waitForExit());
    }
    // The removal must succeed, which proves the killed run had placed the cache before the user's
    // file replaces it.
    QVERIFY(QFile::remove(cache));
    writeFile(cache, "the user's own cache");

    Installer next(screen, sandbox);
    QVERIFY(next.start());
    QVERIFY2(!next.waitForWindow(QStringLiteral("Widget")).isEmpty(), qPrintable(next.log()));
    // The new run must report the take-back, yet keep the user's file and leave no InstallDir
    // value.
    QVERIFY2(next.log().contains(QLatin1String("taking back")), qPrintable(next.log()));
    QCOMPARE(readFile(cache), QByteArray("the user's own cache"));
    QVERIFY(installDirValue(sandbox).isEmpty());
    next.killHard();
    QVERIFY(next.waitForExit());
}

// Folders 600 deep, then an entry the Installer refuses: the take-back removes the whole
// tree, however deep, and keeps no record.
void TestRollback::deepPayloadWithABadLastEntryLeavesNothing()
{
    // 600 copies of "d/" make a 1200-character prefix, so x.txt lies 600 folders deep.
    QByteArray deep;
    for (int i = 0; i < 600; ++i)
        deep += "d/";
    Sandbox sandbox;
    // The refused entry, with '<' in its name, comes last, so the whole deep tree is written
    // before the failure.
    QVERIFY(HostileProcess::stage(sandbox,
        ZipBuilder::rawArchiveBytes(ZipBuilder::RawArchive(
            { ZipBuilder::rawFile("uninstall.exe", "u"), ZipBuilder::rawFile(deep + "x.txt", "x"),
                ZipBuilder::rawFile("bad<name.txt", "refused") }))));
    const QMap<QString, QString> registryBefore = registry(sandbox);
    const QMap<QString, QByteArray> machineBefore = machine(sandbox);
    Installer installer(screen, sandbox);
    startInstalling(installer, false);
    const QString dialog = installer.waitForWindow(QStringLiteral("Form"), 120000);
    QVERIFY2(!dialog.isEmpty(), qPrintable(installer.log()));
    QVERIFY(installer.click(dialog, HostileProcess::dialogOk));
    QVERIFY(installer.waitForExit());
    QCOMPARE(installer.exitCode(), 1);
    QCOMPARE(registry(sandbox), registryBefore);
    // No versioned folder may remain, however deep the removed tree was.
    QCOMPARE(versionedFolders(sandbox), QStringList());
    QCOMPARE(machine(sandbox), machineBefore);
}

QTEST_MAIN(TestRollback)
#include "test_rollback.moc"
