// The stand-ins for Windows' command-line tools, run as the Installer runs
// them: separate programs found beside it, talking through arguments, output
// and exit codes, and sharing the registry hives with the Installer's code.
#include "platform/platform.h"
#include "support/processes.h"
#include "support/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

// Declared by hand because POSIX requires the program to declare it. The posix_spawn call in
// exitedProcessesAreNotListed hands it on, so the spawned copy of sleep gets this test's
// environment.
extern char** environ;

namespace
{

// The whole text reg prints on stderr for an absent key or value. Rows compare it in full, so any
// change of wording or of the trailing newline fails them.
const QString notFound
    = QStringLiteral("ERROR: The system was unable to find the specified registry key or value.\n");
// What reg prints on stdout after an add or delete that succeeded.
const QString completed = QStringLiteral("The operation completed successfully.\n");
// tasklist's whole output when a name filter matches nothing. Tests compare it in full, so the
// table header must not come with it.
const QString noTasks
    = QStringLiteral("INFO: No tasks are running which match the specified criteria.\n");

// Decodes tool output as UTF-8, so output holding Chinese key names and data compares equal to the
// QString literals.
QString text(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

// Ids that tasklist.exe shows under `name`: rows are the image name, then the id.
QStringList listedPids(const QByteArray& output, const QString& name)
{
    // Splits each line on runs of spaces, dropping empty fields. The first field is the name and
    // the second the id, so "sleep.exe   4711 Console ..." gives "4711". Header and separator
    // lines fail the name test and add nothing.
    QStringList pids;
    for (const QString& line : text(output).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The name test is exact and case-sensitive, so callers pass the name as tasklist prints
        // it, not as it was asked for.
        if (fields.size() >= 2 && fields.at(0) == name)
            pids << fields.at(1);
    }
    return pids;
}

QString pidText(const QProcess& process)
{
    // The id as decimal text, the form listedPids returns and the form a "pid eq" filter takes.
    return QString::number(process.processId());
}

// Names that no other test or program on the machine uses, so killing by name
// touches only this test's processes.
QString uniqueName(const char* stem)
{
    // Appends this test's own process id, so stem "kill" in process 4242 gives "kill-4242.exe".
    // Two runs of this test at the same time get different names.
    return QStringLiteral("%1-%2.exe")
        .arg(QLatin1String(stem))
        .arg(QCoreApplication::applicationPid());
}

void setRegistryValue(const QString& key, const QString& name, const QString& value)
{
    // Opens the key through the Platform call the Installer's code uses, so the hive file written
    // here is the one the tools read. QScopedPointer deletes the QSettings when the function
    // returns.
    QScopedPointer<QSettings> settings(Platform::openRegistryKey(key));
    settings->setValue(name, value);
    // The tools read the file; nothing may wait in this process's cache.
    settings->sync();
}

QString registryValue(const QString& key, const QString& name)
{
    // Reads through the Installer's code. An absent value comes back as an invalid QVariant, and
    // toString makes that an empty QString, which tests compare against.
    QScopedPointer<QSettings> settings(Platform::openRegistryKey(key));
    return settings->value(name).toString();
}

} // namespace

// Each slot that has a _data twin is table-driven: QtTest runs it once per row. Each test builds
// its own Sandbox, so no registry or process state carries over between rows.
class TestTools : public QObject
{
    Q_OBJECT
private slots:
    void tasklistFilters_data();
    void tasklistFilters();
    void tasklistFindsRenamedPrograms_data();
    void tasklistFindsRenamedPrograms();
    void exitedProcessesAreNotListed();
    void taskkillEndsByImageName_data();
    void taskkillEndsByImageName();
    void taskkillSparesItself();

    // The reg tests check the tool against the hive files that setRegistryValue and registryValue
    // reach through the Installer's code.
    void regRoundTrip_data();
    void regRoundTrip();
    void regSharesHivesWithInstaller();
    void regReportsAbsent_data();
    void regReportsAbsent();
    void regQueryCreatesNothing();
    void regDeletes();
    void regAddOverwritesOnlyWhenForced();


    // explorer is given a Windows-style path and must start a program, or refuse, the way the
    // shell does.
    void explorerStarts_data();
    void explorerStarts();
    void explorerStartsAsTheDesktopUser();
};

// Two processes run in each row. The second process's name is the first's with a prefix, so the
// exact and wildcard rows show that matching takes the whole name from its start.
void TestTools::tasklistFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("maxListed");
    QTest::addColumn<bool>("otherListed");

    // Exact name: only the first process may show.
    QTest::newRow("exact name") << "imagename eq 3dsmax.exe" << true << false;
    // Keyword, operator and name in upper case must still match.
    QTest::newRow("any case") << "IMAGENAME EQ 3DSMAX.EXE" << true << false;
    QTest::newRow("wildcard") << "imagename eq 3dsm*" << true << false;
    // "ne" lists every process but the named one.
    QTest::newRow("all but the name") << "imagename ne 3dsmax.exe" << false << true;
    // The placeholder becomes the first process's real id, which is only known after it starts.
    QTest::newRow("by id") << "pid eq <pid>" << true << false;
    // The placeholder becomes a uniqueName that no running process has, so nothing can match.
    QTest::newRow("nothing matches") << "imagename eq <absent>" << false << false;
    // A filter it cannot read must not make a running program look absent.
    QTest::newRow("unknown filter lists all") << "windowtitle eq x" << true << true;
}

void TestTools::tasklistFilters()
{
    QFETCH(QString, filter);
    QFETCH(bool, maxListed);
    QFETCH(bool, otherListed);
    Sandbox sandbox;
    const QString dir = sandbox.root() + QStringLiteral("/bin");
    auto max = startUnderImageName(dir, QStringLiteral("3dsmax.exe"), { QStringLiteral("100") });
    auto other
        = startUnderImageName(dir, QStringLiteral("my3dsmax.exe"), { QStringLiteral("100") });
    // Both processes must be running before any filter result means anything.
    QVERIFY(max && other);
    filter.replace(QLatin1String("<pid>"), pidText(*max));
    filter.replace(QLatin1String("<absent>"), uniqueName("absent"));

    // Exactly the two arguments the Installer passes.
    const ToolRun run = runTool(QStringLiteral("tasklist.exe"), { QStringLiteral("-fi"), filter });
    // Every row expects exit code 0, including the one that matches nothing.
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(listedPids(run.out, QStringLiteral("3dsmax.exe")).contains(pidText(*max)), maxListed);
    QCOMPARE(
        listedPids(run.out, QStringLiteral("my3dsmax.exe")).contains(pidText(*other)), otherListed);
    // Only the "nothing matches" row reaches the INFO line. Every other row, the unknown-filter
    // one included, must open with the table header.
    if (!maxListed && !otherListed && filter.startsWith(QLatin1String("imagename eq"))) {
        QCOMPARE(text(run.out), noTasks);
    } else {
        // Compared byte for byte: the leading blank line, the column titles and the row of =
        // signs.
        QVERIFY(text(run.out).startsWith(
            QStringLiteral("\nImage Name                     PID Session Name        Session#    "
                           "Mem Usage\n========================= ======== ================ "
                           "=========== ============\n")));
    }
}

// Each row names a process whose image name the kernel's short name cannot give.
void TestTools::tasklistFindsRenamedPrograms_data()
{
    QTest::addColumn<QString>("imageName");
    // An empty script means /bin/sleep runs directly under the image name.
    QTest::addColumn<QByteArray>("script");

    // The kernel keeps only 15 characters of a process name.
    QTest::newRow("name past the kernel's short name")
        << "averyverylongimagename.exe" << QByteArray();
    // A script runs as its interpreter; only the kernel's name is the file's.
    QTest::newRow("script known by its file name")
        << "render-job.exe" << QByteArray("#!/bin/sh\nread line\n");
}

void TestTools::tasklistFindsRenamedPrograms()
{
    QFETCH(QString, imageName);
    QFETCH(QByteArray, script);
    Sandbox sandbox;
    // With a script, the row's text is written into the sandbox and started under the image name.
    // Its "read line" keeps it waiting instead of ending at once.
    QString program = QStringLiteral("/bin/sleep");
    if (!script.isEmpty()) {
        program = sandbox.root() + QStringLiteral("/script");
        writeFile(program, script);
    }
    auto process = startUnderImageName(
        sandbox.root() + QStringLiteral("/bin"), imageName, { QStringLiteral("100") }, program);
    QVERIFY(process);

    // Asks in upper case, so the match must ignore case and use the full image name.
    const ToolRun run = runTool(QStringLiteral("tasklist.exe"),
        { QStringLiteral("-fi"), QStringLiteral("imagename eq ") + imageName.toUpper() });
    QCOMPARE(run.exitCode, 0);
    // Exactly one id, the process's own, so no second listing of the same process may appear.
    QCOMPARE(listedPids(run.out, imageName), QStringList { pidText(*process) });
}

// An ended process that its parent has not collected yet still shows in /proc;
// an Installer waiting for a program to close must see it gone.
void TestTools::exitedProcessesAreNotListed()
{
    Sandbox sandbox;
    // Short enough for the kernel to keep in full after the program is gone.
    const QString name = uniqueName("z");
    const QByteArray path = QFile::encodeName(sandbox.root() + QLatin1Char('/') + name);
    // A copy of sleep under the unique name makes the kernel's name for the process the unique
    // name itself.
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), QFile::decodeName(path)));
    // const_cast only fits the char*-array signature posix_spawn takes. The strings are not
    // written to.
    char* argv[] = { const_cast<char*>(path.constData()), const_cast<char*>("100"), nullptr };
    pid_t pid = 0;
    // Spawned directly, not through QProcess, so nothing reaps the child: it stays uncollected
    // until the waitpid at the end.
    QCOMPARE(posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, environ), 0);
    const QStringList filter { QStringLiteral("-fi"), QStringLiteral("imagename eq ") + name };
    // While it runs, tasklist must list it with its own id.
    QCOMPARE(listedPids(runTool(QStringLiteral("tasklist.exe"), filter).out, name),
        QStringList { QString::number(pid) });

    // Killed but not waited for, so it becomes a zombie.
    kill(pid, SIGKILL);
    const QString stat = QStringLiteral("/proc/%1/stat").arg(pid);
    // In /proc/<pid>/stat the state letter follows the parenthesised name, and "Z" marks a zombie.
    // The check polls for up to 30 seconds because the kill takes effect asynchronously.
    QTRY_VERIFY_WITH_TIMEOUT(readFile(stat).contains(") Z "), 30000);
    // A zombie must look exactly like no process at all.
    QCOMPARE(text(runTool(QStringLiteral("tasklist.exe"), filter).out), noTasks);
    // taskkill also treats the zombie as absent and exits 128, the code it gives for a name not
    // found.
    QCOMPARE(runTool(QStringLiteral("taskkill.exe"),
                 { QStringLiteral("-F"), QStringLiteral("/IM"), name })
                 .exitCode,
        128);
    // Collects the child so no zombie outlives the test. Getting the same id back shows it was
    // this test's child all along.
    QCOMPARE(waitpid(pid, nullptr, 0), pid);
}

// success holds %1 for the name and %2 for the id, filled in by the test slot.
void TestTools::taskkillEndsByImageName_data()
{
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<bool>("nameInUpperCase");
    QTest::addColumn<QString>("success");

    const QString killed
        = QStringLiteral("SUCCESS: The process \"%1\" with PID %2 has been terminated.\n");
    QTest::newRow("as the Installer calls it")
        << QStringList { QStringLiteral("-F"), QStringLiteral("/IM") } << false << killed;
    // Switches in either case, with either "/" or "-", and the name in upper case must all be
    // accepted.
    QTest::newRow("switches and name in other case")
        << QStringList { QStringLiteral("/f"), QStringLiteral("-im") } << true << killed;
    // Without a force switch the tool reports a termination signal sent, not a process terminated.
    QTest::newRow("without force")
        << QStringList { QStringLiteral("/IM") } << false
        << QStringLiteral("SUCCESS: Sent termination signal to the process \"%1\" with PID %2.\n");
}

void TestTools::taskkillEndsByImageName()
{
    QFETCH(QStringList, switches);
    QFETCH(bool, nameInUpperCase);
    QFETCH(QString, success);
    Sandbox sandbox;
    const QString name = uniqueName("kill");
    auto process = startUnderImageName(sandbox.root(), name, { QStringLiteral("100") });
    QVERIFY(process);
    const QStringList arguments
        = switches + QStringList { nameInUpperCase ? name.toUpper() : name };

    const ToolRun run = runTool(QStringLiteral("taskkill.exe"), arguments);
    QCOMPARE(run.exitCode, 0);
    // The message is filled with the name as started, in lower case, even when the row asked in
    // upper case.
    QCOMPARE(text(run.out), success.arg(name, pidText(*process)));
    QVERIFY(process->waitForFinished(60000));
    // QProcess reports CrashExit for a process ended by a signal. Both forms must end it that way.
    QCOMPARE(process->exitStatus(), QProcess::CrashExit);

    // With the process gone, taskkill exits 128. Its error quotes the name exactly as it was
    // passed, in upper case for that row.
    const ToolRun again = runTool(QStringLiteral("taskkill.exe"), arguments);
    QCOMPARE(again.exitCode, 128);
    QCOMPARE(text(again.err),
        QStringLiteral("ERROR: The process \"%1\" not found.\n").arg(arguments.last()));
}

// A renamed copy of taskkill is asked to kill processes with its own name. It must leave itself
// out and report the name as not found, exit 128.
void TestTools::taskkillSparesItself()
{
    Sandbox sandbox;
    // A renamed copy, so no other taskkill on the machine is in reach.
    const QString name = uniqueName("taskkill");
    const QString copy = sandbox.root() + QLatin1Char('/') + name;
    QVERIFY(QFile::copy(toolPath(QStringLiteral("taskkill.exe")), copy));
    const ToolRun run = runProgram(copy, { QStringLiteral("-F"), QStringLiteral("/IM"), name });
    QCOMPARE(run.exitCode, 128);
    QCOMPARE(text(run.err), QStringLiteral("ERROR: The process \"%1\" not found.\n").arg(name));
}

// The query key and name may be spelled differently from the added ones. fullKey is both the
// spelling the output shows and the key registryValue reads back.
void TestTools::regRoundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name"); // empty: the key's unnamed value (/ve)
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("queryKey");
    QTest::addColumn<QString>("queryName");
    QTest::addColumn<QString>("fullKey"); // as stored and shown
    QTest::addColumn<QString>("shownName");

    const QString hkcu = QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\");
    const QString hklm = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Varnholt\\");
    // The short hive name. Rows built by same add and query with it, and the output shows the long
    // one.
    const QString cu = QStringLiteral("HKCU\\Software\\Varnholt\\");
    auto row = [](const char* title, const QString& key, const QString& name, const QString& data,
                   const QString& queryKey, const QString& queryName, const QString& fullKey,
                   const QString& shownName) {
        QTest::newRow(title) << key << name << data << queryKey << queryName << fullKey
                             << shownName;
    };
    // For example, subKey "A\\B" is added and queried as HKCU\...\A\B and shown as
    // HKEY_CURRENT_USER\...\A\B.
    auto same
        = [&](const char* title, const QString& subKey, const QString& name, const QString& data) {
              row(title, cu + subKey, name, data, cu + subKey, name, hkcu + subKey, name);
          };

    same("plain value", QStringLiteral("TessalyKSV\\Settings"), QStringLiteral("InstallDir"),
        QStringLiteral("C:\\Program Files\\Tessaly"));
    same("spaces and dots in names", QStringLiteral("Tessaly KSV\\Render Settings"),
        QStringLiteral("Last Scene.max"), QStringLiteral("two  words"));
    same("Chinese value", QStringLiteral("TessalyKSV"), QStringLiteral("Path"),
        QStringLiteral("D:\\渲染\\场景 一"));
    same("Chinese key and value names", QStringLiteral("渲染器\\设置"), QStringLiteral("路径"),
        QStringLiteral("中文"));
    // Equals sign, semicolon, comma, quotes, brackets and the spaces at both ends must come back
    // unchanged through the hive file.
    same("characters INI gives meaning to", QStringLiteral("TessalyKSV"), QStringLiteral("Odd"),
        QStringLiteral(" a=b; c, \"d\" [e] "));
    // Added with the long hive name, queried with HKLM; the output must show the long name.
    row("machine hive, full hive name", hklm + QStringLiteral("TessalyKSV"),
        QStringLiteral("Version"), QStringLiteral("2.1.0"),
        QStringLiteral("HKLM\\Software\\Varnholt\\TessalyKSV"), QStringLiteral("Version"),
        hklm + QStringLiteral("TessalyKSV"), QStringLiteral("Version"));
    // An empty name means /ve. The output shows "(Default)", and the Installer's code reads it
    // back under "Default".
    row("unnamed value", cu + QStringLiteral("Shell"), QString(), QStringLiteral("open"),
        cu + QStringLiteral("Shell"), QString(), hkcu + QStringLiteral("Shell"),
        QStringLiteral("(Default)"));
    // Registry names ignore case; the stored spelling is shown.
    row("names in another case", cu + QStringLiteral("MixedCase"), QStringLiteral("Name"),
        QStringLiteral("v"), QStringLiteral("hkcu\\SOFTWARE\\varnholt\\mixedcase\\"),
        QStringLiteral("NAME"), hkcu + QStringLiteral("MixedCase"), QStringLiteral("Name"));
}

void TestTools::regRoundTrip()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QString, data);
    QFETCH(QString, queryKey);
    QFETCH(QString, queryName);
    QFETCH(QString, fullKey);
    QFETCH(QString, shownName);
    Sandbox sandbox;
    // Picks /ve for the unnamed value and "/v <name>" otherwise, for both the add and the query.
    auto valueSwitch = [](const QString& valueName) {
        return valueName.isEmpty() ? QStringList { QStringLiteral("/ve") }
                                   : QStringList { QStringLiteral("/v"), valueName };
    };

    // /f keeps reg from asking whether to overwrite, since a prompt would get no answer.
    const ToolRun add = runTool(QStringLiteral("reg"),
        QStringList { QStringLiteral("add"), key } + valueSwitch(name)
            + QStringList { QStringLiteral("/t"), QStringLiteral("REG_SZ"), QStringLiteral("/d"),
                data, QStringLiteral("/f") });
    // stderr is compared first, so a failing add shows the tool's own message.
    QCOMPARE(text(add.err), QString());
    QCOMPARE(add.exitCode, 0);
    QCOMPARE(text(add.out), completed);

    const ToolRun query = runTool(QStringLiteral("reg"),
        QStringList { QStringLiteral("query"), queryKey } + valueSwitch(queryName));
    QCOMPARE(query.exitCode, 0);
    // A blank line, the key, then the name, type and data, each separated by four spaces. For the
    // unnamed-value row that is "\nHKEY_CURRENT_USER\\...\\Shell\n    (Default)    REG_SZ
    // open\n\n".
    QCOMPARE(text(query.out),
        QStringLiteral("\n%1\n    %2    REG_SZ    %3\n\n").arg(fullKey, shownName, data));

    // What the tool stored is what the Installer reads.
    QCOMPARE(registryValue(fullKey, name.isEmpty() ? QStringLiteral("Default") : name), data);
}

// Values written by the Installer's code must be read by reg, and a value written by reg must be
// read by the Installer's code.
void TestTools::regSharesHivesWithInstaller()
{
    Sandbox sandbox;
    const QString settingsKey
        = QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\zerizudizizo\\Settings");
    setRegistryValue(
        settingsKey, QStringLiteral("InstallDir"), QStringLiteral("D:\\安装\\Modrake"));
    setRegistryValue(settingsKey, QStringLiteral("Version"), QStringLiteral("2.1.0"));
    setRegistryValue(settingsKey + QStringLiteral("\\Plugins"), QStringLiteral("Max 2024"),
        QStringLiteral("on"));

    // A query without /s lists the key's own values, then names each subkey on its own line
    // without its values.
    const ToolRun query = runTool(QStringLiteral("reg"),
        { QStringLiteral("query"),
            QStringLiteral("HKCU\\Software\\Varnholt\\zerizudizizo\\Settings") });
    QCOMPARE(query.exitCode, 0);
    QCOMPARE(text(query.out),
        QStringLiteral("\n%1\n"
                       "    InstallDir    REG_SZ    D:\\安装\\Modrake\n"
                       "    Version    REG_SZ    2.1.0\n"
                       "\n"
                       "%1\\Plugins\n")
            .arg(settingsKey));

    // With /s, a key holding no values still gets its line and a blank line. Each subkey below
    // follows with its values.
    const ToolRun recursive = runTool(QStringLiteral("reg"),
        { QStringLiteral("query"), QStringLiteral("HKCU\\Software\\Varnholt\\zerizudizizo"),
            QStringLiteral("/s") });
    QCOMPARE(recursive.exitCode, 0);
    QCOMPARE(text(recursive.out),
        QStringLiteral("\nHKEY_CURRENT_USER\\Software\\Varnholt\\zerizudizizo\n\n"
                       "%1\n"
                       "    InstallDir    REG_SZ    D:\\安装\\Modrake\n"
                       "    Version    REG_SZ    2.1.0\n\n"
                       "%1\\Plugins\n"
                       "    Max 2024    REG_SZ    on\n\n")
            .arg(settingsKey));

    // Written by the tool, read through a key opened higher up.
    QCOMPARE(runTool(QStringLiteral("reg"),
                 { QStringLiteral("add"),
                     QStringLiteral("HKCU\\Software\\Varnholt\\zerizudizizo\\Settings"),
                     QStringLiteral("/v"), QStringLiteral("InstallDir"), QStringLiteral("/d"),
                     QStringLiteral("E:\\新目录"), QStringLiteral("/f") })
                 .exitCode,
        0);
    // QSettings separates groups with "/", so the value reg wrote under backslashed subkeys must
    // be reachable as a slash path from the parent key.
    QCOMPARE(registryValue(QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt"),
                 QStringLiteral("zerizudizizo/Settings/InstallDir")),
        QStringLiteral("E:\\新目录"));
    // Overwriting InstallDir must leave the other values of the same key alone.
    QCOMPARE(registryValue(settingsKey, QStringLiteral("Version")), QStringLiteral("2.1.0"));
}

// Every row must fail with exit 1, print its error on stderr and leave the hive bytes unchanged.
void TestTools::regReportsAbsent_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    const QString known = QStringLiteral("HKCU\\Software\\Varnholt\\Known");
    const QString invalidKey
        = QStringLiteral("ERROR: Invalid key name.\nType \"REG %1 /?\" for usage.\n");
    QTest::newRow("absent key") << QStringList { "query", "HKCU\\Software\\Varnholt\\Nobody" }
                                << notFound;
    // No machine hive file exists in the sandbox at all.
    QTest::newRow("absent key in an absent hive")
        << QStringList { "query", "HKLM\\Software\\Varnholt" } << notFound;
    QTest::newRow("absent value") << QStringList { "query", known, "/v", "Missing" } << notFound;
    // With /s and /v, reg searches below the key and still reports the value as not found.
    QTest::newRow("absent value anywhere below")
        << QStringList { "query", "HKCU\\Software", "/s", "/v", "Missing" } << notFound;
    QTest::newRow("delete absent value")
        << QStringList { "delete", known, "/v", "Missing", "/f" } << notFound;
    QTest::newRow("delete absent key")
        << QStringList { "delete", "HKCU\\Software\\Varnholt\\Nobody", "/f" } << notFound;
    // Deleting a bare hive is refused. The usage hint names the operation in upper case.
    QTest::newRow("delete a whole hive")
        << QStringList { "delete", "HKCU", "/f" } << invalidKey.arg(QStringLiteral("DELETE"));
    QTest::newRow("unknown hive") << QStringList { "query", "HKXX\\Software" }
                                  << invalidKey.arg(QStringLiteral("QUERY"));
    // A backslash in a value name is refused outright rather than stored.
    QTest::newRow("value name that would make a subkey")
        << QStringList { "add", known, "/v", "a\\b", "/d", "x", "/f" }
        << QStringLiteral("ERROR: Invalid value name.\nType \"REG ADD /?\" for usage.\n");
}

void TestTools::regReportsAbsent()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    Sandbox sandbox;
    // Makes the Known key, so the absent-value rows fail on the value and not on the key.
    setRegistryValue(QStringLiteral("HKCU\\Software\\Varnholt\\Known"), QStringLiteral("Name"),
        QStringLiteral("value"));
    const QString hive = sandbox.registryDir() + QStringLiteral("/HKEY_CURRENT_USER.ini");
    // Taken before the run, to prove that a failing command writes nothing.
    const QByteArray before = readFile(hive);

    const ToolRun run = runTool(QStringLiteral("reg"), arguments);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(text(run.err), error);
    QCOMPARE(readFile(hive), before);
    // The only hive file is the user's. A failing HKLM command must not create a machine hive
    // file.
    QCOMPARE(QDir(sandbox.registryDir()).entryList(QDir::Files),
        QStringList { QStringLiteral("HKEY_CURRENT_USER.ini") });
}

// Reading an absent value, by the Installer's code or by reg with or without /v, must leave the
// registry folder without any file.
void TestTools::regQueryCreatesNothing()
{
    Sandbox sandbox;
    const QString key
        = QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\zerizudizizo\\Settings");
    // An absent value reads as an invalid QVariant, not as an empty string.
    QVERIFY(!Platform::readRegistryValue(key, QStringLiteral("InstallDir")).isValid());
    QCOMPARE(
        runTool(QStringLiteral("reg"),
            { QStringLiteral("query"), key, QStringLiteral("/v"), QStringLiteral("InstallDir") })
            .exitCode,
        1);
    QCOMPARE(runTool(QStringLiteral("reg"), { QStringLiteral("query"), key }).exitCode, 1);
    QVERIFY(QDir(sandbox.registryDir()).entryList(QDir::Files).isEmpty());
}

void TestTools::regDeletes()
{
    Sandbox sandbox;
    const QString settings
        = QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\TessalyKSV\\Settings");
    const QString other
        = QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\TessalyKSV\\Other");
    // Two values and a subkey under Settings, and a sibling key that every delete here must leave
    // alone.
    setRegistryValue(settings, QStringLiteral("a"), QStringLiteral("1"));
    setRegistryValue(settings, QStringLiteral("b"), QStringLiteral("2"));
    setRegistryValue(settings + QStringLiteral("\\Sub"), QStringLiteral("c"), QStringLiteral("3"));
    setRegistryValue(other, QStringLiteral("d"), QStringLiteral("4"));

    // Deletes one value with /f. Its neighbour b must stay.
    ToolRun run = runTool(QStringLiteral("reg"),
        { QStringLiteral("delete"), settings, QStringLiteral("/v"), QStringLiteral("a"),
            QStringLiteral("/f") });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(text(run.out), completed);
    QCOMPARE(registryValue(settings, QStringLiteral("a")), QString());
    QCOMPARE(registryValue(settings, QStringLiteral("b")), QStringLiteral("2"));

    // Without /f the tool asks; no answer is no.
    run = runTool(QStringLiteral("reg"), { QStringLiteral("delete"), settings });
    // The prompt goes unanswered, so reg cancels, exits 1 and deletes nothing.
    QCOMPARE(run.exitCode, 1);
    QVERIFY(text(run.out).endsWith(QStringLiteral("The operation was canceled by the user.\n")));
    QCOMPARE(registryValue(settings, QStringLiteral("b")), QStringLiteral("2"));

    // Deleting the key with /f removes its values and its subkey. The sibling keeps d, and a later
    // query of the key fails with 1.
    run = runTool(
        QStringLiteral("reg"), { QStringLiteral("delete"), settings, QStringLiteral("/f") });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(text(run.out), completed);
    QCOMPARE(registryValue(settings, QStringLiteral("b")), QString());
    QCOMPARE(registryValue(settings + QStringLiteral("\\Sub"), QStringLiteral("c")), QString());
    QCOMPARE(registryValue(other, QStringLiteral("d")), QStringLiteral("4"));
    QCOMPARE(runTool(QStringLiteral("reg"), { QStringLiteral("query"), settings }).exitCode, 1);
}

// An add without /f over an existing value asks first. With no answer it exits 1 and keeps the old
// data.
void TestTools::regAddOverwritesOnlyWhenForced()
{
    Sandbox sandbox;
    const QString key = QStringLiteral("HKCU\\Software\\Varnholt\\TessalyKSV");
    setRegistryValue(key, QStringLiteral("Channel"), QStringLiteral("old"));
    const QStringList add { QStringLiteral("add"), key, QStringLiteral("/v"),
        QStringLiteral("Channel"), QStringLiteral("/d"), QStringLiteral("new") };

    const ToolRun asked = runTool(QStringLiteral("reg"), add);
    QCOMPARE(asked.exitCode, 1);
    QCOMPARE(registryValue(key, QStringLiteral("Channel")), QStringLiteral("old"));

    const ToolRun forced
        = runTool(QStringLiteral("reg"), add + QStringList { QStringLiteral("/f") });
    QCOMPARE(forced.exitCode, 0);
    QCOMPARE(registryValue(key, QStringLiteral("Channel")), QStringLiteral("new"));
}

// target is relative to the sandbox root. started means the script ran and wrote its marker.
void TestTools::explorerStarts_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("started");

    QTest::newRow("program") << "Tessaly Client/start.sh" << 0 << true;
    QTest::newRow("folder") << "Tessaly Client" << 0 << false;
    // A target that does not exist makes explorer exit 1.
    QTest::newRow("missing file") << "Tessaly Client/absent.sh" << 1 << false;
}

void TestTools::explorerStarts()
{
    QFETCH(QString, target);
    QFETCH(int, exitCode);
    QFETCH(bool, started);
    Sandbox sandbox;
    const QString folder = sandbox.root() + QStringLiteral("/Tessaly Client");
    const QString script = folder + QStringLiteral("/start.sh");
    // The script writes the marker into whatever folder it was started in.
    const QString marker = folder + QStringLiteral("/started.txt");
    // The pause lets explorer return first: the program must outlive its caller.
    writeFile(script, "#!/bin/sh\nsleep 1\npwd > started.txt\n");
    // Without the owner's execute bit, explorer would have no program to start.
    QVERIFY(QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner));

    QString path = sandbox.root() + QLatin1Char('/') + target;
    // Turned into a Windows path with backslashes, which the tool must turn back into a real path.
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const ToolRun run = runTool(QStringLiteral("explorer"), { path });
    QCOMPARE(run.exitCode, exitCode);
    if (started) {
        // Polls for up to 60 seconds for the marker to hold the script's folder.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(marker).size() > 0, 60000);
        // Started in its own folder, as Windows starts programs.
        QCOMPARE(text(readFile(marker)).trimmed(), QFileInfo(folder).canonicalFilePath());
    } else {
        // 1.5 seconds is longer than the script's 1-second pause, so a script started by mistake
        // would have written its marker by now.
        QTest::qWait(1500);
        QVERIFY(!QFileInfo::exists(marker));
    }
}

// Root's explorer, asked by the elevated Installer to start the client (/RUN, the finish
// button), starts it as the desktop's user, as Windows' shell does: never as root.
void TestTools::explorerStartsAsTheDesktopUser()
{
    // Starting a program as another user needs root, so the test is skipped otherwise.
    if (geteuid() != 0)
        QSKIP("needs root, to start a program for another user");
    Sandbox sandbox;
    const QString folder = sandbox.root() + QStringLiteral("/client");
    QVERIFY(QDir().mkpath(folder));
    // In QFileDevice::Permissions each hex digit is one class: owner, user, group, other. So
    // 0x7755 acts like mode 0755 and lets user 65534 reach into the sandbox.
    QVERIFY(QFile::setPermissions(sandbox.root(), QFileDevice::Permissions(0x7755)));
    // Writable by everyone, so user 65534 can create uid.txt here.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
    const QString script = folder + QStringLiteral("/client.sh");
    writeFile(script, "#!/bin/sh\nid -u > uid.txt\n");
    // Readable and executable by user 65534.
    QVERIFY(QFile::setPermissions(script, QFileDevice::Permissions(0x7755)));
    const QString marker = folder + QStringLiteral("/uid.txt");

    // This is the id the script must print back, 0 would mean it ran as root.
    qputenv("SUDO_UID", "65534"); // the user who asked for the elevation
    const ToolRun run = runTool(QStringLiteral("explorer"), { script });
    QCOMPARE(run.exitCode, 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(marker).size() > 0, 60000);
    // id -u, run by the started script, must print the desktop user's id.
    QCOMPARE(text(readFile(marker)).trimmed(), QStringLiteral("65534"));
}

// Runs every slot under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestTools)
#include "test_tools.moc"
