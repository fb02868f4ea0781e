// The install log of a whole installation, written where /LOG= says: start,
// edition and version, every step with its outcome and time, the extraction's
// summary, the debug messages and the exit code. And its default place, the
// temporary folder every program of the user can write to.
#include "app/installlog.h"
#include "support/installerprocess.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

class TestInstallLog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void successfulRunIsLoggedWhereAsked();
    void neverWritesThroughAPlantedLink();

private:
    VirtualScreen screen;
};

void TestInstallLog::initTestCase()
{
    QString error;
    QVERIFY2(screen.start(&error), qPrintable(error));
}

void TestInstallLog::successfulRunIsLoggedWhereAsked()
{
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    const QString logDir = setup.sandbox().root() + QStringLiteral("/support logs");
    QVERIFY(QDir().mkpath(logDir));
    const QString logPath = logDir + QStringLiteral("/install.log");

    InstallerProcess installer(setup);
    installer.setArguments({ QStringLiteral("/LOG=") + logPath });
    QVERIFY(installer.start());
    const QString window = installer.waitForWindow(QStringLiteral("Widget"));
    QVERIFY(!window.isEmpty());
    QVERIFY(installer.click(window, Spot::install));
    QVERIFY(installer.waitForFinishScreen());
    QVERIFY(installer.click(window, Spot::install));
    QVERIFY(installer.waitForExit());
    QCOMPARE(installer.exitCode(), 0);

    const QString log = QString::fromUtf8(readFile(logPath));
    const QStringList lines = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines.size() > 10, qPrintable(log));
    QVERIFY(lines.first().contains(QLatin1String("Tessaly Installer started; arguments: /LOG=")));
    QVERIFY(log.contains(QStringLiteral("exe=") + InstallerSetup::exe()));
    QVERIFY(log.contains(QLatin1String("third= mark=ksv-general")));
    QVERIFY(log.contains(QLatin1String("version: 2.1.0")));
    QVERIFY(log.contains(QLatin1String("installing into ")));

    // The sample payload: five entries, its bytes as the archive lists them.
    const QRegularExpression extraction(
        QStringLiteral("step extraction: ok \\(\\d+ ms\\); 5 entries, (\\d+) bytes, [0-9.]+ s"));
    const QRegularExpressionMatch summary = extraction.match(log);
    QVERIFY2(summary.hasMatch(), qPrintable(log));
    QVERIFY(summary.captured(1).toLongLong() > 1000);

    for (const char* step : { "runtime files", "user data folder", "rename client", "icon",
             "shortcuts", "auto-start value", "uninstall entry", "client settings", "permissions",
             "old plug-ins", "channel report" }) {
        const QRegularExpression line(QStringLiteral("step %1: ok \\(\\d+ ms\\)")
                                          .arg(QRegularExpression::escape(QLatin1String(step))));
        QVERIFY2(line.match(log).hasMatch(), step);
    }
    QVERIFY(!log.contains(QLatin1String("file operation failed")));
    QVERIFY(log.contains(QLatin1String(" qD "))); // the debug messages
    QVERIFY(lines.last().endsWith(QLatin1String("exit code 0")));
    // Nothing in the temporary folder when the log was sent elsewhere.
    QCOMPARE(QDir(setup.sandbox().root() + QStringLiteral("/tmp"))
                 .entryList({ QStringLiteral("TessalyInstaller-*") }),
        QStringList());
}

void TestInstallLog::neverWritesThroughAPlantedLink()
{
    // Links at every name the next few seconds could give, pointing at a file
    // the Installer must not touch.
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString victim = temp.path() + QStringLiteral("/victim.txt");
    writeFile(victim, "victim");
    const QDateTime now = QDateTime::currentDateTime();
    for (int second = -1; second <= 5; ++second) {
        const QString stem = temp.path() + QStringLiteral("/TessalyInstaller-")
            + now.addSecs(second).toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QVERIFY(QFile::link(victim, stem + QStringLiteral(".log")));
        QVERIFY(QFile::link(victim, stem + QStringLiteral("-1.log")));
    }
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    InstallLog::open(QString(), { QStringLiteral("TessalyInstaller") });
    InstallLog::write(QStringLiteral("a line"));
    qDebug("a debug line");
    qunsetenv("TMPDIR");

    const QString path = InstallLog::path();
    QVERIFY(!path.isEmpty());
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(path.endsWith(QLatin1String("-2.log")));
    QCOMPARE(readFile(victim), QByteArray("victim"));
    const QByteArray log = readFile(path);
    QVERIFY(log.contains("a line"));
    QVERIFY(log.contains("a debug line"));
}

QTEST_MAIN(TestInstallLog)
#include "test_installlog.moc"
