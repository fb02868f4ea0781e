// The command line as Windows hands it over: /D= takes the rest and arrives split at
// its spaces, since installers take it without quotes; the switches deployment tools
// pass; anything not ours is refused, all of it at once. How a whole Windows command
// line is split. And how the two options start from it and from an earlier installation.
#include "app/choices.h"
#include "app/commandline.h"
#include "app/runoptions.h"

#include <QDir>
#include <QtTest>

// Table-driven tests for RunOptions::parse, startingChoices and splitWindowsCommandLine. The parse
// rows give an argument list that starts with the program, then the expected silent flag, base
// folder, client start, log file and the start of any error; every row also checks that parse
// keeps all arguments after the program unchanged. The choices rows parse switches and combine
// them with an EarlierInstallation whose exists flag is set, then check the two resulting options.
// The splitting rows map a raw command line to its full argument list.
class TestRunOptions : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void choices_data();
    void choices();
    void splitsAsWindowsDoes_data();
    void splitsAsWindowsDoes();
};

void TestRunOptions::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("baseDir");
    QTest::addColumn<bool>("startClient");
    QTest::addColumn<QString>("logFile");
    QTest::addColumn<QString>("error"); // the start of the refusal; empty: accepted
    const QString exe = QStringLiteral("TessalyInstaller.exe");
    // Folders are absolute on the system running the test: "@" is its root.
    const QString root = QDir::rootPath();
    // Replaces each "@" with the root; on Linux, for example, "/D=@A", "B" becomes "/D=/A", "B",
    // expected as the folder "/A B".
    auto rooted = [&root](QStringList list) {
        return list.replaceInStrings(QStringLiteral("@"), root);
    };
    QTest::newRow("none") << QStringList { exe } << false << QString() << false << QString()
                          << QString();
    // Switches match in any case; /Run alone sets startClient.
    QTest::newRow("silent, any case")
        << QStringList { exe, "/s", "/Run" } << true << QString() << true << QString() << QString();
    // The split pieces are rejoined with single spaces into one folder.
    QTest::newRow("folder with spaces, split")
        << rooted({ exe, "/S", "/D=@Program", "Files\\Render", "Farm" }) << true
        << root + "Program Files\\Render Farm" << false << QString() << QString();
    // After /D= a piece starting with '/' is read as a switch again, not as more folder.
    QTest::newRow("switches after the folder are switches")
        << rooted({ exe, "/D=@Apps", "Two", "/S", "/RUN" }) << true << root + "Apps Two"
        << true << QString() << QString();
    QTest::newRow("log before the folder")
        << rooted({ exe, "/LOG=C:\\logs\\i.log", "/S", "/D=@A", "B" }) << true << root + "A B"
        << false << "C:\\logs\\i.log" << QString();
    // /DIR= gives the folder as /D= does, and the other switches here are accepted.
    QTest::newRow("other installers' switches")
        << rooted({ exe, "/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/DIR=@X" }) << true
        << root + "X" << false << QString() << QString();
    QTest::newRow("unknown switch") << QStringList { exe, "/X", "/S" } << true << QString()
                                    << false << QString() << "unknown switch \"/X\"";
    QTest::newRow("stray word") << QStringList { exe, "RegAutoRun" } << false << QString()
                                << false << QString() << "unexpected argument";
    // Every fault is kept, in argument order, joined by newlines.
    QTest::newRow("every fault reported")
        << QStringList { exe, "/Y", "/Z", "/STARTMENU=maybe" } << false << QString() << false
        << QString()
        << "unknown switch \"/Y\"\nunknown switch \"/Z\"\n/STARTMENU= takes yes or no";
    // silent stays true even though the line is refused.
    QTest::newRow("a bad command line that looks silent stays silent")
        << QStringList { exe, "/qn", "/BAD" } << true << QString() << false << QString()
        << "unknown switch \"/BAD\"";
    QTest::newRow("winget, Inno: quoted values arrive whole")
        << rooted({ exe, "/SP-", "/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART",
               "/LOG=C:\\l\\a b.log", "/DIR=@渲染 农场" })
        << true << root + "渲染 农场" << false << "C:\\l\\a b.log" << QString();
    // The trailing backslash and the quote left after it are dropped from the folder.
    QTest::newRow("a trailing backslash, and the quote it left")
        << rooted({ exe, "/SILENT", "/DIR=@Trailing Farm\\\"" }) << true
        << root + "Trailing Farm" << false << QString() << QString();
    // /log takes the following argument as its file.
    QTest::newRow("MSI: /qn /norestart /log <file>")
        << QStringList { exe, "/qn", "/norestart", "/log", "C:\\l\\x.log" } << true
        << QString() << false << "C:\\l\\x.log" << QString();
    // The next argument is the log file even though it starts with '/' like a switch.
    QTest::newRow("MSI: /log <file> on Linux, where the path starts with /")
        << QStringList { exe, "/quiet", "/log", "/var/log/x.log" } << true << QString() << false
        << "/var/log/x.log" << QString();
    // A lone "-" after -D= is joined into the folder as a word.
    QTest::newRow("dashes") << rooted({ exe, "--silent", "-D=@Farm", "-", "Two" }) << true
                            << root + "Farm - Two" << false << QString() << QString();
    QTest::newRow("Inno switches with nothing to do")
        << QStringList { exe, "/VERYSILENT", "/NOCANCEL", "/RESTARTEXITCODE=3010",
               "/TASKS=\"a,b\"", "/MERGETASKS=x", "/NORESTARTAPPLICATIONS", "/CURRENTUSER",
               "/CLOSEAPPLICATIONS", "/NOICONS" }
        << true << QString() << false << QString() << QString();
    // The folder is still filled in when it is refused; only the error tells the caller not to use
    // it.
    QTest::newRow("a quote inside the folder")
        << rooted({ exe, "/S", "/D=@Render\"Farm\\x" }) << true << root + "Render\"Farm\\x"
        << false << QString() << "/D= has a part that cannot be a folder name";
    QTest::newRow("folder with ..")
        << rooted({ exe, "/S", "/D=@Apps\\..\\Windows" }) << true
        << root + "Apps\\..\\Windows" << false << QString() << "/D= needs an absolute folder";
    QTest::newRow("folder relative") << QStringList { exe, "/D=Apps" } << false << "Apps" << false
                                     << QString() << "/D= needs an absolute folder";
    // The root alone is absolute yet still refused.
    QTest::newRow("root only") << rooted({ exe, "/D=@" }) << false << root << false
                                << QString() << "/D= needs an absolute folder";
    QTest::newRow("empty log") << QStringList { exe, "/LOG=" } << false << QString() << false
                               << QString() << "/LOG= needs a file name";
}

void TestRunOptions::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, silent);
    QFETCH(QString, baseDir);
    QFETCH(bool, startClient);
    QFETCH(QString, logFile);
    QFETCH(QString, error);
    const RunOptions options = RunOptions::parse(arguments);
    QCOMPARE(options.silent, silent);
    QCOMPARE(options.baseDir, baseDir);
    QCOMPARE(options.startClient, startClient);
    QCOMPARE(options.logFile, logFile);
    // The error is compared by prefix, so a row lists only its start; an empty expectation
    // requires no error at all.
    QVERIFY2(error.isEmpty() ? options.error.isEmpty() : options.error.startsWith(error),
        qPrintable(options.error));
    // Every argument after the program is kept exactly as given.
    QCOMPARE(options.arguments, arguments.mid(1));
}

void TestRunOptions::choices_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("earlier"); // an earlier installation, with neither option left
    QTest::addColumn<bool>("startMenu");
    QTest::addColumn<bool>("autoStart");
    QTest::newRow("fresh: both on") << QStringList {} << false << true << true;
    // The earlier installation left both options off, and without switches they stay off.
    QTest::newRow("reinstall: as left") << QStringList {} << true << false << false;
    QTest::newRow("switches win")
        << QStringList { "/STARTMENU=yes", "/AUTOSTART=1" } << true << true << true;
    QTest::newRow("switches off on a fresh one")
        << QStringList { "/STARTMENU=no", "/AUTOSTART=off" } << false << false << false;
}

void TestRunOptions::choices()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, earlier);
    QFETCH(bool, startMenu);
    QFETCH(bool, autoStart);
    // Prepended because parse skips the first argument as the program.
    arguments.prepend(QStringLiteral("TessalyInstaller.exe"));
    const RunOptions options = RunOptions::parse(arguments);
    // These rows all parse cleanly, so only the starting choices are under test.
    QVERIFY(options.error.isEmpty());
    EarlierInstallation left;
    left.exists = earlier;
    const InstallChoices chosen = startingChoices(left, options);
    QCOMPARE(chosen.startMenu, startMenu);
    QCOMPARE(chosen.autoStart, autoStart);
}

void TestRunOptions::splitsAsWindowsDoes_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("arguments");
    const QString exe = QStringLiteral("C:\\Setup\\TessalyInstaller.exe");
    QTest::newRow("quoted program, quoted values")
        << "\"C:\\Setup\\TessalyInstaller.exe\" /LOG=\"C:\\l\\a b.log\" /DIR=\"C:\\渲染 农场\""
        << QStringList { exe, "/LOG=C:\\l\\a b.log", "/DIR=C:\\渲染 农场" };
    QTest::newRow("a whole switch quoted") << "C:\\Setup\\TessalyInstaller.exe /S \"/D=C:\\渲染 农场\""
                                           << QStringList { exe, "/S", "/D=C:\\渲染 农场" };
    // The backslash before the closing quote stays in the value and the quote ends it, so /S is a
    // separate argument.
    QTest::newRow("trailing backslash before the closing quote")
        << "C:\\Setup\\TessalyInstaller.exe /DIR=\"C:\\Program Files\\Trailing Farm\\\" /S"
        << QStringList { exe, "/DIR=C:\\Program Files\\Trailing Farm\\", "/S" };
    // Outside quotes, a backslash before a quote gives a literal quote, so a\"b is a"b; inside
    // quotes, two backslashes before the closing quote give one, so "c\\" is c\.
    QTest::newRow("escaped quote inside an argument")
        << "C:\\Setup\\TessalyInstaller.exe a\\\"b \"c\\\\\" d"
        << QStringList { exe, "a\"b", "c\\", "d" };
    // Runs of spaces and tabs separate arguments and trailing blanks add none, but "" gives an
    // empty argument.
    QTest::newRow("blanks and an empty argument")
        << "C:\\Setup\\TessalyInstaller.exe   /S\t\"\"  " << QStringList { exe, "/S", "" };
}

void TestRunOptions::splitsAsWindowsDoes()
{
    QFETCH(QString, line);
    QFETCH(QStringList, arguments);
    // The program path is compared too, as the first element.
    QCOMPARE(splitWindowsCommandLine(line), arguments);
}

QTEST_MAIN(TestRunOptions)
#include "test_runoptions.moc"
