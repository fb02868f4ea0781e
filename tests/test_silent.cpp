// Unattended installations: /S with /D=<folder> and /RUN, as an administrator
// deploys to many machines. No window ever shows; the exit code says how it went.
#include "platform/platform.h"
#include "support/hostilearchives.h"
#include "support/hostileprocess.h"
#include "support/installerprocess.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

namespace
{

const QString settingsKey
    = QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\TessalyKSV\\Settings");

// The registry's value names, the shortcuts and the installed files, with the
// versioned folder's stamp taken out: what two installations must have alike.
QStringList footprint(InstallerSetup& setup)
{
    const QString installDir
        = Platform::readRegistryValue(settingsKey, QStringLiteral("InstallDir")).toString();
    QStringList all = setup.registryValues() + setup.shortcuts();
    for (const QString& file : InstallerSetup::filesBelow(Platform::fsPath(installDir)))
        all << QStringLiteral("installed/") + file;
    return all;
}

// Runs the Installer with `arguments` to its end, watching for any window.
int runSilently(InstallerSetup& setup, const QStringList& arguments, bool* sawWindow)
{
    InstallerProcess installer(setup);
    installer.setArguments(arguments);
    if (!installer.start())
        return -2;
    installer.watchForWindowsUntilExit(Timeouts::install);
    *sawWindow = installer.sawAnyWindow();
    if (installer.exitCode() < 0)
        qWarning("%s", qPrintable(installer.log()));
    return installer.exitCode();
}

} // namespace

class TestSilent : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void installsLikeTheWindowIntoTheChosenFolder();
    void startsTheClientOnlyWithRun();
    void reinstallsWithoutAsking();
    void missingCacheOrIconIsSkipped_data();
    void missingCacheOrIconIsSkipped();
    void refusalsEndWithTheirOwnCodes_data();
    void refusalsEndWithTheirOwnCodes();
    void anotherInstallerRunning();
    void failureLeavesNothingBehind();
    void fullDiskEndsWithItsOwnCode();

private:
    VirtualScreen screen;
};

void TestSilent::initTestCase()
{
    QString error;
    QVERIFY2(screen.start(&error), qPrintable(error));
}

void TestSilent::installsLikeTheWindowIntoTheChosenFolder()
{
    // The window flow first, in a world of its own, for comparison.
    QStringList byWindow;
    {
        InstallerSetup setup(screen);
        QVERIFY(setup.ready());
        setup.writeEditionFile(InstallerSetup::edition(QString()));
        InstallerProcess installer(setup);
        QVERIFY(installer.start());
        const QString window = installer.waitForWindow(QStringLiteral("Widget"));
        QVERIFY(!window.isEmpty());
        QVERIFY(installer.click(window, Spot::install));
        QVERIFY(installer.waitForFinishScreen());
        byWindow = footprint(setup);
    }
    QVERIFY2(byWindow.size() > 20, qPrintable(byWindow.join(QLatin1Char('\n'))));

    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    // Unquoted, the folder arrives in pieces, as Windows splits such a command line.
    const QString base = setup.sandbox().root() + QStringLiteral("/Deployed Apps/Render Farm");
    bool sawWindow = true;
    QCOMPARE(runSilently(setup,
                 { QStringLiteral("/S"),
                     QStringLiteral("/D=") + setup.sandbox().root() + QStringLiteral("/Deployed"),
                     QStringLiteral("Apps/Render"), QStringLiteral("Farm") },
                 &sawWindow),
        0);
    QVERIFY(!sawWindow);

    const QString installDir
        = Platform::readRegistryValue(settingsKey, QStringLiteral("InstallDir")).toString();
    QCOMPARE(QFileInfo(Platform::fsPath(installDir)).absolutePath(),
        base + QStringLiteral("/TessalyKSV"));
    QCOMPARE(footprint(setup), byWindow);
    QCOMPARE(InstallerSetup::filesBelow(setup.sandbox().programFiles()), QStringList());
    QCOMPARE(setup.clientStarts(), QStringList());
    QCOMPARE(setup.addOnStarts(), QStringList());

    // And its log in the temporary folder.
    const QDir tmp(setup.sandbox().root() + QStringLiteral("/tmp"));
    const QStringList logs = tmp.entryList({ QStringLiteral("TessalyInstaller-*.log") });
    QCOMPARE(logs.size(), 1);
    const QString log = QString::fromUtf8(readFile(tmp.filePath(logs.first())));
    QVERIFY(log.contains(QLatin1String("step extraction: ok")));
    QVERIFY(log.trimmed().endsWith(QLatin1String("exit code 0")));
}

void TestSilent::startsTheClientOnlyWithRun()
{
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    bool sawWindow = true;
    QCOMPARE(runSilently(setup, { QStringLiteral("/S"), QStringLiteral("/RUN") }, &sawWindow), 0);
    QVERIFY(!sawWindow);
    QVERIFY(waitUntil([&] { return setup.clientStarts().size() == 1; }, Timeouts::window));
    const QString installDir
        = Platform::readRegistryValue(settingsKey, QStringLiteral("InstallDir")).toString();
    QCOMPARE(setup.clientStarts().first().section(QLatin1Char('\t'), 1, 1),
        QFileInfo(Platform::fsPath(installDir) + QLatin1Char('/') + InstallerSetup::exe())
            .canonicalFilePath());
    // Installed where the window would have put it by default.
    QVERIFY(
        Platform::fsPath(installDir)
            .startsWith(setup.sandbox().programFiles() + QStringLiteral("/Tessaly/TessalyKSV/")));
    QCOMPARE(setup.addOnStarts(), QStringList());
}

void TestSilent::reinstallsWithoutAsking()
{
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    bool sawWindow = true;
    QCOMPARE(runSilently(setup, { QStringLiteral("/S") }, &sawWindow), 0);
    const QString first
        = Platform::readRegistryValue(settingsKey, QStringLiteral("InstallDir")).toString();
    QTest::qWait(20); // another stamp

    QCOMPARE(runSilently(setup, { QStringLiteral("/S") }, &sawWindow), 0);
    QVERIFY(!sawWindow); // the question included
    const QString second
        = Platform::readRegistryValue(settingsKey, QStringLiteral("InstallDir")).toString();
    QVERIFY(second != first);
    QCOMPARE(QFileInfo(Platform::fsPath(second)).absolutePath(),
        QFileInfo(Platform::fsPath(first)).absolutePath());
}

void TestSilent::missingCacheOrIconIsSkipped_data()
{
    QTest::addColumn<QString>("missing"); // beside the Installer
    QTest::newRow("SPCache") << "SPCache";
    QTest::newRow("TS.ico") << "TS.ico";
}

// Neither is needed for the client to run: the installation goes on without it.
void TestSilent::missingCacheOrIconIsSkipped()
{
    QFETCH(QString, missing);
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    QVERIFY(QFile::remove(setup.sandbox().appDir() + QLatin1Char('/') + missing));
    const QString log = setup.sandbox().root() + QStringLiteral("/install.log");
    bool sawWindow = true;
    QCOMPARE(runSilently(setup, { QStringLiteral("/S"), QStringLiteral("/LOG=") + log }, &sawWindow),
        0);
    const QString logged = QString::fromUtf8(readFile(log));
    QVERIFY2(logged.contains(QStringLiteral("skipped: no ") + missing + QStringLiteral(" beside the Installer")),
        qPrintable(logged));
    QVERIFY2(!logged.contains(QStringLiteral("FAILED")), qPrintable(logged));
    QVERIFY(!Platform::readRegistryValue(settingsKey, QStringLiteral("InstallDir")).toString().isEmpty());
}

void TestSilent::refusalsEndWithTheirOwnCodes_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("code");
    QTest::newRow("3ds Max running") << "max" << 3;
    QTest::newRow("partner edition over the general one") << "partner" << 4;
    QTest::newRow("no version text") << "version" << 9;
    QTest::newRow("/D= not absolute") << "relative" << 1639;
}

void TestSilent::refusalsEndWithTheirOwnCodes()
{
    QFETCH(QString, refusal);
    QFETCH(int, code);
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    QStringList arguments { QStringLiteral("/S") };
    if (refusal == QLatin1String("partner")) {
        setup.writeEditionFile(InstallerSetup::edition(QStringLiteral("QDN")));
        const QString stored
            = setup.sandbox().programFiles() + QStringLiteral("\\Tessaly\\TessalyKSV\\2.1.0.12345");
        setup.sandbox().registryKey(settingsKey)->setValue(QStringLiteral("InstallDir"), stored);
    } else {
        setup.writeEditionFile(InstallerSetup::edition(QString()));
    }
    if (refusal == QLatin1String("max"))
        QVERIFY(setup.startUnderImageName(QStringLiteral("3dsmax.exe")));
    if (refusal == QLatin1String("version"))
        QVERIFY(QFile::remove(setup.sandbox().workDir() + QStringLiteral("/version")));
    if (refusal == QLatin1String("relative"))
        arguments << QStringLiteral("/D=Render Farm");

    const QStringList before = setup.registryValues();
    bool sawWindow = true;
    QCOMPARE(runSilently(setup, arguments, &sawWindow), exitStatus(code));
    QVERIFY(!sawWindow);
    QCOMPARE(InstallerSetup::filesBelow(setup.sandbox().programFiles()), QStringList());
    QCOMPARE(setup.registryValues(), before);
}

void TestSilent::anotherInstallerRunning()
{
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    InstallerProcess first(setup);
    QVERIFY(first.start());
    QVERIFY(!first.waitForWindow(QStringLiteral("Widget")).isEmpty());

    bool sawWindow = true;
    QCOMPARE(runSilently(setup, { QStringLiteral("/S") }, &sawWindow), exitStatus(1618));
    QCOMPARE(InstallerSetup::filesBelow(setup.sandbox().programFiles()), QStringList());
    QVERIFY(first.running());
}

void TestSilent::failureLeavesNothingBehind()
{
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    QByteArray payload;
    for (const Hostile::Case& c :
        Hostile::battery(setup.sandbox().root() + QStringLiteral("/outside"))) {
        if (c.name.startsWith(QLatin1String("CRC off by one bit")))
            payload = c.archive;
    }
    QVERIFY(!payload.isEmpty());
    setup.writePayloadBytes(payload);

    const QString base = setup.sandbox().root() + QStringLiteral("/Deployed Apps");
    bool sawWindow = true;
    QCOMPARE(
        runSilently(setup, { QStringLiteral("/S"), QStringLiteral("/D=") + base }, &sawWindow), 12);
    QVERIFY(!sawWindow);
    QCOMPARE(InstallerSetup::filesBelow(base), QStringList());
    QCOMPARE(setup.registryValues(), QStringList());
    QCOMPARE(setup.shortcuts(), QStringList());
}

// A deployment tool reads 112 as "disk full" without being told; the log's last line and
// headline say so too, not "failed".
void TestSilent::fullDiskEndsWithItsOwnCode()
{
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    QVERIFY(setup.writePayload({ { QStringLiteral("scenes/large.scene"), QByteArray(4 << 20, 's') } }));
    const QString small = setup.sandbox().root() + QStringLiteral("/Small Disk");
    QVERIFY(QDir().mkpath(small));
    HostileProcess::Mount disk;
    QString why;
    if (!disk.mount(small, QStringLiteral("size=1m"), &why))
        QSKIP(qPrintable(why));
    bool sawWindow = true;
    QCOMPARE(runSilently(setup, { QStringLiteral("/S"), QStringLiteral("/D=") + small }, &sawWindow),
        112);
    QVERIFY(!sawWindow);
    QCOMPARE(InstallerSetup::filesBelow(small), QStringList());
    const QDir tmp(setup.sandbox().root() + QStringLiteral("/tmp"));
    const QStringList logs = tmp.entryList({ QStringLiteral("TessalyInstaller-*.log") });
    QCOMPARE(logs.size(), 1);
    const QString log = QString::fromUtf8(readFile(tmp.filePath(logs.first()))).trimmed();
    const QString last = log.mid(log.lastIndexOf(QLatin1Char('\n')) + 1);
    QVERIFY2(last.contains(QLatin1String("result: failed")) && last.endsWith(QLatin1String("exit code 112")),
        qPrintable(last));
}

QTEST_MAIN(TestSilent)
#include "test_silent.moc"
