// The command line as Windows hands it over: /D= takes the rest and arrives split at
// its spaces, since installers take it without quotes; anything not ours is refused.
// And how the two options start from it and from an earlier installation.
#include "app/choices.h"
#include "app/runoptions.h"

#include <QDir>
#include <QtTest>

class TestRunOptions : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void choices_data();
    void choices();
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
    auto rooted = [&root](QStringList list) {
        return list.replaceInStrings(QStringLiteral("@"), root);
    };
    QTest::newRow("none") << QStringList { exe } << false << QString() << false << QString()
                          << QString();
    QTest::newRow("silent, any case")
        << QStringList { exe, "/s", "/Run" } << true << QString() << true << QString() << QString();
    QTest::newRow("folder with spaces, split")
        << rooted({ exe, "/S", "/D=@Program", "Files\\Render", "Farm" }) << true
        << root + "Program Files\\Render Farm" << false << QString() << QString();
    QTest::newRow("switches after the folder are switches")
        << rooted({ exe, "/D=@Apps", "Two", "/S", "/RUN" }) << true << root + "Apps Two"
        << true << QString() << QString();
    QTest::newRow("log before the folder")
        << rooted({ exe, "/LOG=C:\\logs\\i.log", "/S", "/D=@A", "B" }) << true << root + "A B"
        << false << "C:\\logs\\i.log" << QString();
    QTest::newRow("other installers' switches")
        << rooted({ exe, "/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/DIR=@X" }) << true
        << root + "X" << false << QString() << QString();
    QTest::newRow("unknown switch") << QStringList { exe, "/X", "/S" } << true << QString()
                                    << false << QString() << "unknown switch \"/X\"";
    QTest::newRow("stray word") << QStringList { exe, "RegAutoRun" } << false << QString()
                                << false << QString() << "unexpected argument";
    QTest::newRow("first fault reported")
        << QStringList { exe, "/Y", "/Z" } << false << QString() << false << QString()
        << "unknown switch \"/Y\"";
    QTest::newRow("folder with ..")
        << rooted({ exe, "/S", "/D=@Apps\\..\\Windows" }) << true
        << root + "Apps\\..\\Windows" << false << QString() << "/D= needs an absolute folder";
    QTest::newRow("folder relative") << QStringList { exe, "/D=Apps" } << false << "Apps" << false
                                     << QString() << "/D= needs an absolute folder";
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
    QVERIFY2(error.isEmpty() ? options.error.isEmpty() : options.error.startsWith(error),
        qPrintable(options.error));
    QCOMPARE(options.arguments, arguments.mid(1));
}

void TestRunOptions::choices_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("earlier"); // an earlier installation, with neither option left
    QTest::addColumn<bool>("startMenu");
    QTest::addColumn<bool>("autoStart");
    QTest::newRow("fresh: both on") << QStringList {} << false << true << true;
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
    arguments.prepend(QStringLiteral("TessalyInstaller.exe"));
    const RunOptions options = RunOptions::parse(arguments);
    QVERIFY(options.error.isEmpty());
    EarlierInstallation left;
    left.exists = earlier;
    const InstallChoices chosen = startingChoices(left, options);
    QCOMPARE(chosen.startMenu, startMenu);
    QCOMPARE(chosen.autoStart, autoStart);
}

QTEST_MAIN(TestRunOptions)
#include "test_runoptions.moc"
