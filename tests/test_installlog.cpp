// The install log of a whole installation, written where /LOG= says: a header,
// the edition and folder, every step with its outcome and time, the extraction's
// summary, the report's answer and the exit code, in words support can read. Its
// default place, the temporary folder every program of the user can write to, and
// /LOG= names that must not be written through.
#include "app/installlog.h"
#include "support/installerprocess.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// One virtual screen serves every test, and each test builds its own InstallerSetup on it.
class TestInstallLog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void successfulRunIsLoggedWhereAsked();
    void defaultLogIsPrivateAndUnguessable();
    void refusedLogStopsBeforeAnything_data();
    void refusedLogStopsBeforeAnything();
    void valueCannotStartALine();

private:
    VirtualScreen screen;
};

void TestInstallLog::initTestCase()
{
    QString error;
    QVERIFY2(screen.start(&error), qPrintable(error));
}

// Runs a full windowed installation with /LOG= pointing into a folder whose name has a space, then
// reads the file back to check its header, each step's ok line, the extraction summary, the
// report's answer and the exit code on the last line.
void TestInstallLog::successfulRunIsLoggedWhereAsked()
{
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    const QString logDir = setup.sandbox().root() + QStringLiteral("/support logs");
    QVERIFY(QDir().mkpath(logDir));
    const QString logPath = logDir + QStringLiteral("/install.log");
    // An earlier run's log of the administrator's own is appended to, never cut.
    writeFile(logPath, "earlier run\n");

    InstallerProcess installer(setup);
    // The whole argument is one list element, so the space in the folder name stays inside the
    // path.
    installer.setArguments({ QStringLiteral("/LOG=") + logPath });
    QVERIFY(installer.start());
    const QString window = installer.waitForWindow(QStringLiteral("Widget"));
    QVERIFY(!window.isEmpty());
    QVERIFY(installer.click(window, Spot::install));
    QVERIFY(installer.waitForFinishScreen());
    // The report's answer comes in while the finish screen waits.
    QVERIFY(waitUntil(
        [&] { return readFile(logPath).contains("channel report sent"); }, Timeouts::window));
    // The same spot is clicked again on the finish screen, and after that the Installer must exit
    // with code 0.
    QVERIFY(installer.click(window, Spot::install));
    QVERIFY(installer.waitForExit());
    QCOMPARE(installer.exitCode(), 0);

    const QString log = QString::fromUtf8(readFile(logPath));
    QVERIFY(log.startsWith(QLatin1String("earlier run\n")));
    // Empty pieces are dropped, and index 0 is the kept earlier line, so the Installer's header
    // starts at index 1.
    const QStringList lines = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines.size() > 10, qPrintable(log));
    // The header: Installer, system, user, command line, options.
    QVERIFY2(lines.at(1).endsWith(QLatin1String("Tessaly Installer 2.1.0")), qPrintable(log));
    QVERIFY(lines.at(2).contains(QLatin1String(" system: ")));
    QVERIFY(lines.at(3).contains(QRegularExpression(QStringLiteral(
        " user: \\S+, with(out)? administrator rights$"))));
    QVERIFY(lines.at(4).contains(QLatin1String(" command line: \"/LOG=")));
    QVERIFY(lines.at(5).contains(QLatin1String(" options: silent no,")));
    QVERIFY(log.contains(QLatin1String("edition: TessalyKSV, general edition, mark \"ksv-general\"")));
    QVERIFY(log.contains(QStringLiteral("exe=") + InstallerSetup::exe()));
    QVERIFY(log.contains(QLatin1String("target folder: the default")));
    QVERIFY(log.contains(QLatin1String("installing into ")));
    QVERIFY(log.contains(QLatin1String("chosen: start menu yes, auto-start yes")));

    // The sample payload: five entries, its bytes as the archive lists them.
    const QRegularExpression extraction(
        QStringLiteral("step extraction: ok \\(\\d+ ms\\); 5 entries, (\\d+) bytes, [0-9.]+ s"));
    const QRegularExpressionMatch summary = extraction.match(log);
    QVERIFY2(summary.hasMatch(), qPrintable(log));
    // The captured byte count must be above 1000, so a summary that reports zero bytes fails.
    QVERIFY(summary.captured(1).toLongLong() > 1000);

    // Each named step needs its own ok line with a time in milliseconds; escape keeps each step
    // name literal inside the pattern.
    for (const char* step : { "runtime files", "user data folder", "rename client", "icon",
             "shortcuts", "auto-start value", "uninstall entry", "client settings", "permissions",
             "old plug-ins" }) {
        const QRegularExpression line(QStringLiteral("step %1: ok \\(\\d+ ms\\)")
                                          .arg(QRegularExpression::escape(QLatin1String(step))));
        QVERIFY2(line.match(log).hasMatch(), step);
    }
    QVERIFY(log.contains(QLatin1String("channel report sent: the server answered HTTP 200")));
    QVERIFY(!log.contains(QLatin1String("file operation failed")));
    // Developer noise stays in the debug stream.
    for (const char* noise : { " qD ", "exist zip", "subfile:", "subdir:", "server exist",
             "unknown:0", ".cpp:", "message answered: 0" })
        QVERIFY2(!log.contains(QLatin1String(noise)), noise);
    // installer.log() is the process's own output, which still carries the debug marker, so the
    // noise is kept out of the file only and is not silenced.
    QVERIFY(installer.log().contains(QLatin1String(" qD ")));
    QVERIFY(lines.last().endsWith(QLatin1String("exit code 0")));
    // Nothing in the temporary folder when the log was sent elsewhere.
    QCOMPARE(QDir(setup.sandbox().root() + QStringLiteral("/tmp"))
                 .entryList({ QStringLiteral("TessalyInstaller-*") }),
        QStringList());
}

// Opens the log in this process with no path, so InstallLog picks its default place under TMPDIR,
// then checks that the name carries a random part, that the file is owner-only and that the links
// planted in advance were not followed.
void TestInstallLog::defaultLogIsPrivateAndUnguessable()
{
    // Links at every name a clock-based scheme could give in the next seconds, pointing at
    // a file the Installer must not touch.
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString victim = temp.path() + QStringLiteral("/victim.txt");
    writeFile(victim, "victim");
    // Seven seconds, from one before now to five after, times three suffixes give 21 links to the
    // victim.
    const QDateTime now = QDateTime::currentDateTime();
    for (int second = -1; second <= 5; ++second) {
        const QString stem = temp.path() + QStringLiteral("/TessalyInstaller-")
            + now.addSecs(second).toString(QStringLiteral("yyyyMMdd-HHmmss"));
        for (const char* suffix : { ".log", "-1.log", "-2.log" })
            QVERIFY(QFile::link(victim, stem + QLatin1String(suffix)));
    }
    // TMPDIR is set only around the writes and cleared afterwards, so later tests use the normal
    // temporary folder.
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    QString error;
    QVERIFY2(InstallLog::open(QString(), &error), qPrintable(error));
    InstallLog::write(QStringLiteral("a line"));
    qDebug("a debug line");
    // The developerTrace category must not reach the file, while plain qDebug output does, as the
    // checks below show.
    qCDebug(developerTrace) << "a trace line";
    for (int i = 0; i < 50; ++i)
        qWarning("the same warning");
    InstallLog::write(QStringLiteral("the end"));
    qunsetenv("TMPDIR");

    const QString path = InstallLog::path();
    // The path not being a link, together with the victim still reading victim, shows that none of
    // the planted names was opened.
    QVERIFY(!QFileInfo(path).isSymLink());
    // After the date and time come a hyphen and at least six lowercase letters or digits, a part
    // that a clock-based scheme cannot predict.
    QVERIFY2(QRegularExpression(QStringLiteral("/TessalyInstaller-\\d{8}-\\d{6}-[0-9a-z]{6,}\\.log$"))
                 .match(path)
                 .hasMatch(),
        qPrintable(path + QStringLiteral(" ") + error));
    struct stat info {};
    QCOMPARE(stat(QFile::encodeName(path).constData(), &info), 0);
    // Only the owner's read and write bits may be set: 0600 gives no access to group or others.
    QCOMPARE(info.st_mode & 0777, 0600u);
    QCOMPARE(readFile(victim), QByteArray("victim"));

    const QByteArray log = readFile(path);
    QVERIFY(log.contains("a line\n"));
    QVERIFY(log.contains("a debug line\n"));
    QVERIFY(!log.contains("a trace line"));
    // A flood of one message is one line and a count.
    QCOMPARE(log.count("the same warning"), 1);
    // Fifty identical warnings give one written line plus a count of the 49 repeats.
    QVERIFY(log.contains("(the message above 49 more times)"));
}

// The rows cover a missing parent folder, in both silent and windowed runs, and a path that is
// already a symbolic link, a hard link, a FIFO or a folder.
void TestInstallLog::refusedLogStopsBeforeAnything_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("silent");
    QTest::newRow("missing folder") << "missing" << true;
    QTest::newRow("missing folder, window") << "missing" << false;
    QTest::newRow("link to a root-only file") << "symlink" << true;
    QTest::newRow("second name of a root-only file") << "hardlink" << true;
    QTest::newRow("FIFO") << "fifo" << true;
    QTest::newRow("a folder") << "folder" << true;
}

// Whatever is wrong with the /LOG= path, the Installer must stop before installing anything and
// leave the victim untouched.
void TestInstallLog::refusedLogStopsBeforeAnything()
{
    QFETCH(QString, kind);
    QFETCH(bool, silent);
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    const QString root = setup.sandbox().root();
    const QString victim = root + QStringLiteral("/victim");
    writeFile(victim, "root only\n");
    // With mode 0600 the victim is readable and writable by its owner only.
    QVERIFY(chmod(QFile::encodeName(victim).constData(), 0600) == 0);
    QString logPath = root + QStringLiteral("/install.log");
    // The missing case only changes the path; every other kind creates something at install.log
    // before the Installer starts.
    if (kind == QLatin1String("missing"))
        logPath = root + QStringLiteral("/no such folder/install.log");
    else if (kind == QLatin1String("symlink"))
        QVERIFY(QFile::link(victim, logPath));
    else if (kind == QLatin1String("hardlink"))
        QCOMPARE(link(QFile::encodeName(victim).constData(), QFile::encodeName(logPath).constData()),
            0);
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(mkfifo(QFile::encodeName(logPath).constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(logPath));

    InstallerProcess installer(setup);
    QStringList arguments { QStringLiteral("/LOG=") + logPath };
    if (silent)
        arguments << QStringLiteral("/S");
    installer.setArguments(arguments);
    QVERIFY(installer.start());
    // Silent runs must show no window at all and end with exit code 7; windowed runs show only a
    // Form dialog, never the main Widget, and exit 0 after its OK.
    if (silent) {
        QVERIFY(installer.watchForWindowsUntilExit(Timeouts::install));
        QVERIFY(!installer.sawAnyWindow());
        QCOMPARE(installer.exitCode(), 7);
    } else {
        const QString dialog = installer.waitForWindow(QStringLiteral("Form"));
        QVERIFY2(!dialog.isEmpty(), qPrintable(installer.log()));
        QVERIFY(installer.windows(QStringLiteral("Widget")).isEmpty());
        QVERIFY(installer.click(dialog, Spot::dialogSingleOk));
        QVERIFY(installer.waitForExit());
        QCOMPARE(installer.exitCode(), 0);
    }
    // The refusal names the rejected path in the process output.
    QVERIFY(installer.log().contains(logPath));
    QCOMPARE(readFile(victim), QByteArray("root only\n"));
    // Empty lists for program files, registry values and shortcuts show that the run stopped
    // before any install step.
    QCOMPARE(InstallerSetup::filesBelow(setup.sandbox().programFiles()), QStringList());
    QCOMPARE(setup.registryValues(), QStringList());
    QCOMPARE(setup.shortcuts(), QStringList());
}

// TS.ini's INI escapes make real line breaks: a value is logged on its own line still, so
// whoever wrote it cannot add a line that reads like the run's own (its result, say).
void TestInstallLog::valueCannotStartALine()
{
    // The mark value holds backslash escape sequences as text rather than real breaks, so only the
    // edition file's reader can turn them into breaks.
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    EditionInfo info = InstallerSetup::edition(QString());
    for (auto& item : info) {
        if (item.first == QLatin1String("mark"))
            item.second = QStringLiteral("ksv\\n2020-01-01 00:00:00.000 forged: all fine\\r\\x85");
    }
    setup.writeEditionFile(info);
    const QString logPath = setup.sandbox().root() + QStringLiteral("/install.log");
    InstallerProcess installer(setup);
    installer.setArguments({ QStringLiteral("/S"), QStringLiteral("/LOG=") + logPath });
    QVERIFY(installer.start());
    QVERIFY(installer.watchForWindowsUntilExit(Timeouts::install));
    const QString log = QString::fromUtf8(readFile(logPath));
    // The log shows the break escaped again as a backslash and n, which keeps the whole value on
    // the mark line.
    QVERIFY2(log.contains(QLatin1String("mark \"ksv\\n2020-01-01 00:00:00.000 forged")),
        qPrintable(log));
    // Every line that names forged must also contain mark, so no break in the value opened a line
    // of its own.
    for (const QString& line : log.split(QLatin1Char('\n')))
        QVERIFY2(!line.contains(QLatin1String("forged")) || line.contains(QLatin1String("mark")),
            qPrintable(line));
}

QTEST_MAIN(TestInstallLog)
#include "test_installlog.moc"
