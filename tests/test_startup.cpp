// Start-up of the real Installer as a person meets it: the single-instance
// guard, the refusals, the reinstall question and the silent exits, each run
// under Xvfb and answered with clicks. Also the derived reinstall directory.
#include "edition/folderpath.h"
#include "platform/platform.h"
#include "app/startup.h"
#include "support/installerprocess.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

const QString widget = QStringLiteral("Widget");
const QString form = QStringLiteral("Form");

QString settingsKey(const QString& editionKey)
{
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\%1\\Settings").arg(editionKey);
}

// What an earlier installation of an edition left in the client's settings.
void storeInstallation(const QString& editionKey, const QString& installDir, const QString& third)
{
    QScopedPointer<QSettings> settings(Platform::openRegistryKey(settingsKey(editionKey)));
    settings->setValue(QStringLiteral("InstallDir"), installDir);
    settings->setValue(QStringLiteral("ThirdPart"), third);
    settings->sync();
}

QString storedInstallDir(const QString& editionKey)
{
    return Platform::readRegistryValue(settingsKey(editionKey), QStringLiteral("InstallDir"))
        .toString();
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void secondStartLeavesTheIdleFirstAlone();
    void runningMaxRefusesAllButBrimlo_data();
    void runningMaxRefusesAllButBrimlo();
    void unansweredProcessListCountsAsMaxRunning();
    void partnerEditionOverGeneralInstallationRefused();
    void reinstallDeclined_data();
    void reinstallDeclined();
    void questionThatCannotBeShownEndsTheRun();
    void reinstallAccepted_data();
    void reinstallAccepted();
    void exitsSilently_data();
    void exitsSilently();
    void installationStopsWithAMessage_data();
    void installationStopsWithAMessage();
    void unusableSetupRefused_data();
    void unusableSetupRefused();
    void unusableStoredFolderMeansFreshInstallation_data();
    void unusableStoredFolderMeansFreshInstallation();

    void baseDirectory_data();
    void baseDirectory();
    void storedFolderCheck_data();
    void storedFolderCheck();

private:
    VirtualScreen screen;
};

void TestStartup::initTestCase()
{
    QString error;
    QVERIFY2(screen.start(&error), qPrintable(error));
}

void TestStartup::secondStartLeavesTheIdleFirstAlone()
{
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));

    InstallerProcess first(setup);
    QVERIFY(first.start());
    const QString window = first.waitForWindow(widget);
    QVERIFY(!window.isEmpty());
    QCOMPARE(first.windowSize(window), collapsedWindow);

    InstallerProcess second(setup);
    QVERIFY(second.start());
    QVERIFY(second.watchForWindowsUntilExit());
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(!second.sawAnyWindow());
    QVERIFY2(second.log().contains(QLatin1String("server exist")), qPrintable(second.log()));

    // The first one is still idle, as it was: same window, nothing installed.
    QVERIFY(first.running());
    QCOMPARE(first.windows(widget), QStringList { window });
    QCOMPARE(first.windowSize(window), collapsedWindow);
    QVERIFY(first.windows(form).isEmpty());
    QCOMPARE(InstallerSetup::filesBelow(setup.sandbox().programFiles()), QStringList());
    QCOMPARE(setup.registryValues(), QStringList());
    QVERIFY(!first.log().contains(QLatin1String("exist zip")));
}

void TestStartup::runningMaxRefusesAllButBrimlo_data()
{
    QTest::addColumn<QString>("third");
    QTest::addColumn<bool>("refused");
    QTest::newRow("general edition refuses") << QString() << true;
    QTest::newRow("partner edition refuses") << QStringLiteral("QDN") << true;
    QTest::newRow("Brimlo edition goes on") << QStringLiteral("Brimlo") << false;
}

void TestStartup::runningMaxRefusesAllButBrimlo()
{
    QFETCH(QString, third);
    QFETCH(bool, refused);
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(third));
    QProcess* max = setup.startUnderImageName(QStringLiteral("3dsmax.exe"));
    QVERIFY(max);

    InstallerProcess installer(setup);
    QVERIFY(installer.start());
    const QString shown = installer.waitForWindow(refused ? form : widget);
    // Other tests on the machine must not meet it a moment longer than needed.
    max->kill();
    max->waitForFinished();
    QVERIFY(!shown.isEmpty());
    if (!refused) {
        QVERIFY(installer.windows(form).isEmpty());
        return;
    }
    const QString dialog = shown;
    QVERIFY(installer.windows(widget).isEmpty());
    QVERIFY(installer.click(dialog, Spot::dialogSingleOk));
    QVERIFY(installer.waitForExit());
    QCOMPARE(installer.exitCode(), 0);
    QCOMPARE(InstallerSetup::filesBelow(setup.sandbox().programFiles()), QStringList());
    QCOMPARE(setup.registryValues(), QStringList());
}

// A process list that never comes cannot say 3ds Max is closed: the run is refused as if
// it ran, after a bounded wait.
void TestStartup::unansweredProcessListCountsAsMaxRunning()
{
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    const QString tasklist = setup.appDir() + QStringLiteral("/tasklist.exe");
    QFile::remove(tasklist);
    writeFile(tasklist, "#!/bin/sh\nexec sleep 600\n");
    QFile::setPermissions(tasklist, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    InstallerProcess installer(setup);
    installer.setArguments({ QStringLiteral("/S") });
    QVERIFY(installer.start());
    QVERIFY2(installer.waitForExit(), qPrintable(installer.log()));
    QCOMPARE(installer.exitCode(), 3);
    QVERIFY2(installer.log().contains(QLatin1String("taken as running")), qPrintable(installer.log()));
    QCOMPARE(InstallerSetup::filesBelow(setup.sandbox().programFiles()), QStringList());
}

void TestStartup::partnerEditionOverGeneralInstallationRefused()
{
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QStringLiteral("QDN")));
    const QString earlier
        = setup.sandbox().programFiles() + QStringLiteral("\\Tessaly\\TessalyKSV\\1.0.0.12345");
    storeInstallation(QStringLiteral("TessalyKSV"), earlier, QString());

    InstallerProcess installer(setup);
    QVERIFY(installer.start());
    const QString dialog = installer.waitForWindow(form);
    QVERIFY(!dialog.isEmpty());
    QVERIFY(installer.windows(widget).isEmpty());
    QVERIFY(installer.click(dialog, Spot::dialogSingleOk));
    QVERIFY(installer.waitForExit());
    QCOMPARE(installer.exitCode(), 0);
    QCOMPARE(InstallerSetup::filesBelow(setup.sandbox().programFiles()), QStringList());
    QCOMPARE(storedInstallDir(QStringLiteral("TessalyKSV")), earlier);
}

void TestStartup::reinstallDeclined_data()
{
    QTest::addColumn<QPoint>("answer");
    QTest::newRow("Cancel") << Spot::dialogCancel;
    QTest::newRow("close button") << Spot::dialogClose;
}

void TestStartup::reinstallDeclined()
{
    QFETCH(QPoint, answer);
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    const QString earlier
        = setup.sandbox().programFiles() + QStringLiteral("/Tessaly/TessalyKSV/1.0.0.12345");
    writeFile(earlier + QLatin1Char('/') + InstallerSetup::exe(), "earlier client");
    storeInstallation(QStringLiteral("TessalyKSV"), earlier, QString());
    QProcess* client = setup.startUnderImageName(InstallerSetup::exe());
    QVERIFY(client);

    InstallerProcess installer(setup);
    QVERIFY(installer.start());
    const QString dialog = installer.waitForWindow(form);
    QVERIFY(!dialog.isEmpty());
    QVERIFY(installer.click(dialog, answer));
    QVERIFY(installer.watchForWindowsUntilExit());
    QCOMPARE(installer.exitCode(), 0);

    QCOMPARE(client->state(), QProcess::Running);
    QCOMPARE(InstallerSetup::filesBelow(setup.sandbox().programFiles()),
        QStringList { QStringLiteral("Tessaly/TessalyKSV/1.0.0.12345/") + InstallerSetup::exe() });
    QCOMPARE(storedInstallDir(QStringLiteral("TessalyKSV")), earlier);
}

// A dialog whose window the system cannot make is never waited for: a log line, exit 1.
void TestStartup::questionThatCannotBeShownEndsTheRun()
{
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    const QString earlier
        = setup.sandbox().programFiles() + QStringLiteral("/Tessaly/TessalyKSV/1.0.0.12345");
    writeFile(earlier + QLatin1Char('/') + InstallerSetup::exe(), "earlier client");
    storeInstallation(QStringLiteral("TessalyKSV"), earlier, QString());

    InstallerProcess installer(setup);
    installer.setEnvironmentValue(QStringLiteral("INSTALLER_DIALOG_FAULT"), QStringLiteral("1"));
    QVERIFY(installer.start());
    QVERIFY(installer.watchForWindowsUntilExit());
    QCOMPARE(installer.exitCode(), 1);
    QVERIFY2(installer.log().contains(QLatin1String("message could not be shown")),
        qPrintable(installer.log()));
    QCOMPARE(storedInstallDir(QStringLiteral("TessalyKSV")), earlier);
}

void TestStartup::reinstallAccepted_data()
{
    QTest::addColumn<QString>("third");
    QTest::addColumn<QString>("editionKey");
    QTest::addColumn<QString>("stored"); // below Program Files, as the registry holds it
    QTest::addColumn<bool>("storedExists");
    QTest::addColumn<QString>("base"); // where the new versioned folder must appear
    QTest::newRow("general, earlier folder still there")
        << QString() << "TessalyKSV"
        << "\\Tessaly\\TessalyKSV\\1.0.0.12345" << true << "Tessaly/TessalyKSV";
    QTest::newRow("general, earlier folder gone") << QString() << "TessalyKSV"
                                                  << "\\Elsewhere\\Tessaly\\TessalyKSV\\1.0.0.12345"
                                                  << false << "Elsewhere/Tessaly/TessalyKSV";
    QTest::newRow("Brimlo, folder stored under the Brimlo name")
        << "Brimlo"
        << "TessalyBR"
        << "\\Brimlo\\Tessaly for Unity\\1.0.0.12345" << false << "Tessaly/Tessaly for Unity";
}

void TestStartup::reinstallAccepted()
{
    QFETCH(QString, third);
    QFETCH(QString, editionKey);
    QFETCH(QString, stored);
    QFETCH(bool, storedExists);
    QFETCH(QString, base);
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(third));
    const QString programFiles = setup.sandbox().programFiles();
    if (storedExists)
        QVERIFY(QDir().mkpath(Platform::fsPath(programFiles + stored)));
    storeInstallation(editionKey, programFiles + stored, third);
    // Ours: below the registered product folder, without making a folder that is gone.
    const QString versioned = Platform::fsPath(programFiles + stored);
    QProcess* client = setup.startUnderImageName(InstallerSetup::exe(),
        storedExists ? versioned : QFileInfo(versioned).path() + QStringLiteral("/running"));
    QVERIFY(client);

    InstallerProcess installer(setup);
    QVERIFY(installer.start());
    const QString dialog = installer.waitForWindow(form);
    QVERIFY(!dialog.isEmpty());
    QVERIFY(installer.click(dialog, Spot::dialogOk));

    QVERIFY(client->waitForFinished(Timeouts::exit));
    const QString window = installer.waitForWindow(widget);
    QVERIFY(!window.isEmpty());
    QVERIFY(installer.waitForFinishScreen());

    const QString installed = Platform::fsPath(storedInstallDir(editionKey));
    const QString expectedParent = programFiles + QLatin1Char('/') + base;
    QCOMPARE(QFileInfo(installed).absolutePath(), expectedParent);
    QVERIFY2(
        QFileInfo(installed).fileName().startsWith(QLatin1String("2.1.0.")), qPrintable(installed));
    QVERIFY(QFileInfo(installed + QLatin1Char('/') + InstallerSetup::exe()).isExecutable());
    QVERIFY(setup.shortcuts().contains(
        QStringLiteral("Desktop/") + InstallerSetup::displayName(third) + QStringLiteral(".lnk")));

    QVERIFY(installer.click(window, Spot::closeWindow));
    QVERIFY(installer.waitForExit());
    QCOMPARE(installer.exitCode(), 0);
}

void TestStartup::exitsSilently_data()
{
    QTest::addColumn<bool>("editionFile");
    QTest::addColumn<QByteArray>("version"); // null: no version file
    QTest::newRow("no TS.ini and nothing registered") << false << QByteArray("2.1.0");
    QTest::newRow("no version file") << true << QByteArray();
    QTest::newRow("version file with only quotes") << true << QByteArray("\"\"\n");
    // The version names the installation's folder: one that is no version counts as none.
    QTest::newRow("version naming another folder") << true << QByteArray("..\\..\\..\\x");
    QTest::newRow("version of 1 MB") << true << QByteArray(1024 * 1024, '7');
}

void TestStartup::exitsSilently()
{
    QFETCH(bool, editionFile);
    QFETCH(QByteArray, version);
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    if (editionFile)
        setup.writeEditionFile(InstallerSetup::edition(QString()));
    if (version.isNull())
        QVERIFY(QFile::remove(setup.sandbox().workDir() + QStringLiteral("/version")));
    else
        setup.sandbox().writeVersion(version);

    InstallerProcess installer(setup);
    QVERIFY(installer.start());
    QVERIFY(installer.watchForWindowsUntilExit());
    QCOMPARE(installer.exitCode(), 0);
    QVERIFY(!installer.sawAnyWindow());
    QCOMPARE(InstallerSetup::filesBelow(setup.sandbox().programFiles()), QStringList());
    QCOMPARE(setup.registryValues(), QStringList());
}

void TestStartup::installationStopsWithAMessage_data()
{
    QTest::addColumn<QByteArray>("archive"); // empty: the sample payload
    QTest::addColumn<int>("exitCode");
    QByteArray truncated;
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/whole.zip");
        QVERIFY(ZipBuilder::writeArchive(path,
            { { QStringLiteral("readme.txt"), QByteArray(4096, 'r') },
                { QStringLiteral("scenes/sample.scene"), QByteArray(4096, 's') } }));
        const QByteArray whole = readFile(path);
        truncated = whole.left(whole.size() / 2) + QByteArray(64, '\xAB');
    }
    QTest::newRow("client name already taken: rename fails") << QByteArray() << 1;
    QTest::newRow("corrupted archive") << truncated << 1;
    QTest::newRow("entry climbing out with ../")
        << ZipBuilder::rawArchiveBytes({ { ZipBuilder::rawFile("readme.txt", "fine\n"),
               ZipBuilder::rawFile("../evil", "planted\n") } })
        << 1;
}

void TestStartup::installationStopsWithAMessage()
{
    QFETCH(QByteArray, archive);
    QFETCH(int, exitCode);
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    if (archive.isEmpty())
        // A payload file already carrying the client's name blocks the rename.
        QVERIFY(setup.writePayload({ { InstallerSetup::exe(), QByteArray("stale client") } }));
    else
        setup.writePayloadBytes(archive);

    InstallerProcess installer(setup);
    QVERIFY(installer.start());
    const QString window = installer.waitForWindow(widget);
    QVERIFY(!window.isEmpty());
    QVERIFY(installer.click(window, Spot::install));
    const QString dialog = installer.waitForWindow(form, Timeouts::install);
    QVERIFY(!dialog.isEmpty());
    QVERIFY(installer.click(dialog, Spot::dialogSingleOk));
    QVERIFY(installer.waitForExit());
    QCOMPARE(installer.exitCode(), exitCode);

    QCOMPARE(setup.registryValues(), QStringList());
    QCOMPARE(setup.shortcuts(), QStringList());
    QVERIFY(!installer.log().contains(QLatin1String(" qD ")));
    for (const QString& file : InstallerSetup::filesBelow(setup.sandbox().root()))
        QVERIFY2(!file.endsWith(QLatin1String("evil")), qPrintable(file));
    // A failed extraction takes back everything it wrote.
    if (exitCode == 1)
        QVERIFY(QDir(setup.sandbox().programFiles()).isEmpty());
}

void TestStartup::unusableSetupRefused_data()
{
    QTest::addColumn<EditionInfo>("edition"); // empty: no TS.ini
    QTest::addColumn<QByteArray>("programFiles"); // null: the sandbox's; "unset": none
    QTest::addColumn<QString>("logged");

    auto with = [](const QString& key, const QString& value) {
        EditionInfo info = InstallerSetup::edition(QString());
        for (auto& item : info) {
            if (item.first == key)
                item.second = value;
        }
        return info;
    };
    const EditionInfo general = InstallerSetup::edition(QString());
    QTest::newRow("client name climbing out")
        << with(QStringLiteral("exe"), QStringLiteral("../../evil.exe")) << QByteArray()
        << "edition refused: \"exe\"";
    QTest::newRow("display name with a colon")
        << with(QStringLiteral("name"), QStringLiteral("Tessaly:x")) << QByteArray()
        << "edition refused: \"name\"";
    QTest::newRow("partner key naming a folder above") << with(QStringLiteral("third"),
        QStringLiteral("..")) << QByteArray() << "edition refused: \"third\"";
    // The machine knows the edition, but this user has no settings of it.
    QTest::newRow("another user's installation, no TS.ini")
        << EditionInfo() << QByteArray() << "edition refused: \"exe\"";
    QTest::newRow("PROGRAMFILES unset")
        << general << QByteArray("unset") << "PROGRAMFILES unusable";
    QTest::newRow("PROGRAMFILES relative")
        << general << QByteArray("Program Files") << "PROGRAMFILES unusable";
}

void TestStartup::unusableSetupRefused()
{
    QFETCH(EditionInfo, edition);
    QFETCH(QByteArray, programFiles);
    QFETCH(QString, logged);
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    if (edition.isEmpty()) {
        QScopedPointer<QSettings> uninstall(Platform::openRegistryKey(QStringLiteral(
            "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall")));
        const QString earlier = setup.sandbox().programFiles()
            + QStringLiteral("\\Tessaly\\Tessaly for Unity\\1.0.12345");
        uninstall->setValue(QStringLiteral("TessalyBR/installDir"), earlier);
    } else {
        setup.writeEditionFile(edition);
    }
    // The sandbox puts its own value back afterwards.
    if (programFiles == "unset")
        qunsetenv("PROGRAMFILES");
    else if (!programFiles.isNull())
        qputenv("PROGRAMFILES", programFiles);
    const QStringList registryBefore = setup.registryValues();

    InstallerProcess installer(setup);
    QVERIFY(installer.start());
    const QString dialog = installer.waitForWindow(form);
    QVERIFY2(!dialog.isEmpty(), qPrintable(installer.log()));
    QVERIFY(installer.windows(widget).isEmpty());
    QVERIFY(installer.click(dialog, Spot::dialogSingleOk));
    QVERIFY(installer.waitForExit());
    QCOMPARE(installer.exitCode(), 1);

    QVERIFY2(installer.log().contains(logged), qPrintable(installer.log()));
    QVERIFY(!installer.log().contains(QLatin1String("exist zip")));
    QCOMPARE(InstallerSetup::filesBelow(setup.sandbox().programFiles()), QStringList());
    QCOMPARE(setup.registryValues(), registryBefore);
    QCOMPARE(setup.shortcuts(), QStringList());
}

void TestStartup::unusableStoredFolderMeansFreshInstallation_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("relative") << "Tessaly\\TessalyKSV\\1.0.0.12345";
    QTest::newRow("climbing with ..") << "@\\..\\..\\..\\x\\TessalyKSV\\1.0.0.12345";
}

void TestStartup::unusableStoredFolderMeansFreshInstallation()
{
    QFETCH(QString, stored);
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    stored.replace(QLatin1Char('@'), setup.sandbox().programFiles());
    storeInstallation(QStringLiteral("TessalyKSV"), stored, QString());

    // No reinstall question: the idle window, at the default folder.
    InstallerProcess installer(setup);
    QVERIFY(installer.start());
    const QString window = installer.waitForWindow(widget);
    QVERIFY(!window.isEmpty());
    QVERIFY(installer.windows(form).isEmpty());
    QVERIFY(!installer.log().contains(QLatin1String("exist zip")));
    QVERIFY(installer.click(window, Spot::install));
    QVERIFY(installer.waitForFinishScreen());
    const QString installed = Platform::fsPath(storedInstallDir(QStringLiteral("TessalyKSV")));
    QCOMPARE(QFileInfo(installed).absolutePath(),
        setup.sandbox().programFiles() + QStringLiteral("/Tessaly/TessalyKSV"));

    QVERIFY(installer.click(window, Spot::closeWindow));
    QVERIFY(installer.waitForExit());
    QCOMPARE(installer.exitCode(), 0);
}

void TestStartup::baseDirectory_data()
{
    QTest::addColumn<QString>("stored"); // "@" stands for an existing temporary folder
    QTest::addColumn<QString>("expected");
    QTest::newRow("existing folder: two levels up, on disk") << "@\\Tessaly\\TessalyKSV\\1.0.0.1"
                                                             << "@/Tessaly";
    QTest::newRow("missing folder: two parts dropped")
        << "C:\\Program Files\\Tessaly\\TessalyKSV\\1.0.0.1"
        << "C:\\Program Files\\Tessaly";
    QTest::newRow("drive root is what remains") << "D:\\TessalyKSV\\1.0.0.1"
                                                << "D:";
    QTest::newRow("two parts leave nothing") << "TessalyKSV\\1.0.0.1"
                                             << "";
    QTest::newRow("one part leaves nothing") << "1.0.0.1"
                                             << "";
    QTest::newRow("nothing stored") << ""
                                    << "";
}

void TestStartup::baseDirectory()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    stored.replace(QLatin1Char('@'), dir.path());
    expected.replace(QLatin1Char('@'), dir.path());
    if (stored.startsWith(dir.path()))
        QVERIFY(QDir().mkpath(Platform::fsPath(stored)));
    QCOMPARE(installBaseDirectory(stored), expected);
}

void TestStartup::storedFolderCheck_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("usable"); // empty: counts as none
    QTest::newRow("versioned folder") << "/pf\\Tessaly\\TessalyKSV\\2.1.0.12345"
                                      << "/pf\\Tessaly\\TessalyKSV\\2.1.0.12345";
    QTest::newRow("trailing separators trimmed") << "/pf/Tessaly/TessalyKSV/2.1.0.1\\/\\"
                                                 << "/pf/Tessaly/TessalyKSV/2.1.0.1";
    QTest::newRow("on a network share") << "\\\\server\\share\\Tessaly\\TessalyKSV\\1"
                                        << "\\\\server\\share\\Tessaly\\TessalyKSV\\1";
    QTest::newRow("nothing stored") << ""
                                    << "";
    QTest::newRow("relative") << "Tessaly\\TessalyKSV\\1"
                              << "";
    QTest::newRow("drive root, or relative off Windows") << "C:\\"
                                                         << "";
    QTest::newRow("file-system root") << "\\"
                                      << "";
    QTest::newRow("share root") << "\\\\server\\share\\"
                                << "";
    QTest::newRow("device space") << "\\\\?\\C:\\Tessaly\\TessalyKSV\\1"
                                  << "";
    QTest::newRow("climbing with ..") << "/pf/Tessaly/../../../x/TessalyKSV/1"
                                      << "";
    QTest::newRow("what Windows trims to ..") << "/pf\\Tessaly\\.. .\\x\\1"
                                              << "";
    QTest::newRow("a . part") << "/pf/./TessalyKSV/1"
                              << "";
}

void TestStartup::storedFolderCheck()
{
    QFETCH(QString, stored);
    QFETCH(QString, usable);
    QCOMPARE(usableAbsoluteFolder(stored), usable);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
