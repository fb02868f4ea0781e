// The command line as Windows hands it over: /D= comes last and arrives split at
// its spaces, since installers take it without quotes.
#include "app/runoptions.h"

#include <QtTest>

class TestRunOptions : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
};

void TestRunOptions::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("baseDir");
    QTest::addColumn<bool>("startClient");
    QTest::addColumn<QString>("logFile");
    const QString exe = QStringLiteral("TessalyInstaller.exe");
    QTest::newRow("none") << QStringList { exe } << false << QString() << false << QString();
    QTest::newRow("silent, any case")
        << QStringList { exe, "/s", "/Run" } << true << QString() << true << QString();
    QTest::newRow("folder with spaces, split")
        << QStringList { exe, "/S", "/D=C:\\Program", "Files\\Render", "Farm" } << true
        << "C:\\Program Files\\Render Farm" << false << QString();
    QTest::newRow("folder takes the rest, switches included")
        << QStringList { exe, "/S", "/D=D:\\Apps", "/RUN" } << true << "D:\\Apps /RUN" << false
        << QString();
    QTest::newRow("log before the folder")
        << QStringList { exe, "/LOG=C:\\logs\\i.log", "/S", "/D=D:\\A B" } << true << "D:\\A B"
        << false << "C:\\logs\\i.log";
    QTest::newRow("unknown switches are ignored")
        << QStringList { exe, "/X", "RegAutoRun" } << false << QString() << false << QString();
}

void TestRunOptions::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, silent);
    QFETCH(QString, baseDir);
    QFETCH(bool, startClient);
    QFETCH(QString, logFile);
    const RunOptions options = RunOptions::parse(arguments);
    QCOMPARE(options.silent, silent);
    QCOMPARE(options.baseDir, baseDir);
    QCOMPARE(options.startClient, startClient);
    QCOMPARE(options.logFile, logFile);
}

QTEST_MAIN(TestRunOptions)
#include "test_runoptions.moc"
