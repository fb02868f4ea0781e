// Whole installations with the real Installer under Xvfb, clicked through as a
// person would: idle screen, options, install, finish screen, then the client
// really starts. Checks everything the installation leaves on the machine.
#include "platform/platform.h"
#include "support/installerprocess.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <csignal>

// Needed so that addColumn<ReportReceiver::Mode> and QFETCH can store and fetch the enum in the
// test's data table.
Q_DECLARE_METATYPE(ReportReceiver::Mode)

namespace
{

// Window names given to waitForWindow: widget is the Installer's main window, form the dialog that
// the reinstall run confirms with OK.
const QString widget = QStringLiteral("Widget");
const QString form = QStringLiteral("Form");

// For "TessalyKSV" this gives the Uninstall key ending in "\TessalyKSV", where the tests read
// installDir and DisplayIcon.
QString uninstallKey(const QString& editionKey)
{
    return QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                          "Uninstall\\%1")
        .arg(editionKey);
}

// The per-user settings key of an edition; the tests read InstallDir and ThirdPart from it.
QString settingsKey(const QString& editionKey)
{
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\%1\\Settings").arg(editionKey);
}

// Holds one value named after the client exe when autorun stays ticked: the quoted client path
// followed by " RegAutoRun".
const QString runKey
    = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");

QVariant registryValue(const QString& key, const QString& name)
{
    return Platform::readRegistryValue(key, name);
}

// Linear search over the edition's key/value pairs. The first match wins, and a missing key gives
// an empty string.
QString infoValue(const EditionInfo& info, const QString& key)
{
    for (const auto& item : info) {
        if (item.first == key)
            return item.second;
    }
    return QString();
}

// Starts the Installer and clicks install; the window once the finish screen shows.
QString installToFinishScreen(InstallerProcess& installer)
{
    // Any failed step returns an empty string, so callers only need to check the result for
    // emptiness. The || chain stops at the first failure, so no click is sent to a window that
    // never appeared.
    if (!installer.start())
        return QString();
    const QString window = installer.waitForWindow(widget);
    if (window.isEmpty() || !installer.click(window, Spot::install)
        || !installer.waitForFinishScreen())
        return QString();
    return window;
}

bool processAlive(qint64 pid)
{
    // Signal 0 checks that the pid exists without sending anything, but a process that has ended
    // and not yet been reaped still answers it; /proc/<pid>/exe must also exist.
    return ::kill(pid_t(pid), 0) == 0 && QFileInfo::exists(QStringLiteral("/proc/%1/exe").arg(pid));
}

} // namespace

// All slots share one virtual screen, started once in initTestCase. Each slot builds its own
// InstallerSetup and InstallerProcess on that screen.
class TestEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void installsAndStartsTheClient_data();
    void installsAndStartsTheClient();
    void reinstallWithoutEditionFile();
    void closingTheFinishScreenStartsNothing();
    void reportServiceNeverHoldsTheInstaller_data();
    void reportServiceNeverHoldsTheInstaller();

private:
    VirtualScreen screen;
};

void TestEndToEnd::initTestCase()
{
    QString error;
    // If the virtual screen does not start, QtTest skips every remaining test, because this check
    // sits in initTestCase.
    QVERIFY2(screen.start(&error), qPrintable(error));
}

void TestEndToEnd::installsAndStartsTheClient_data()
{
    QTest::addColumn<QString>("third");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("untickOptions"); // start menu and autorun
    QTest::addColumn<bool>("untickAddOn");
    QTest::addColumn<bool>("addOnInstalled"); // registered before the installation
    QTest::addColumn<bool>("addOnStarts");
    QTest::addColumn<QString>("editionKey");
    QTest::addColumn<QString>("parent"); // of the versioned folder, below Program Files
    QTest::addColumn<QString>("menuFolder"); // empty: no start-menu entries

    // In these rows, editionKey is TessalyKSV for both the general and QDN editions, and the
    // parent folder is what differs. Only the first row expects the add-on to start: unticking it,
    // or having it already registered, stops it, and so does English in "general in English".
    QTest::newRow("general in Chinese")
        << QString() << QString() << false << false << false << true << "TessalyKSV"
        << "Tessaly/TessalyKSV"
        << "Tessaly";
    QTest::newRow("general in Chinese, add-on unticked")
        << QString() << QString() << false << true << false << false << "TessalyKSV"
        << "Tessaly/TessalyKSV"
        << "Tessaly";
    QTest::newRow("general in Chinese, add-on already installed")
        << QString() << QString() << false << false << true << false << "TessalyKSV"
        << "Tessaly/TessalyKSV"
        << "Tessaly";
    QTest::newRow("general in English")
        << QString() << "en_sea" << false << false << false << false << "TessalyKSV"
        << "Tessaly/TessalyKSV"
        << "Tessaly";
    QTest::newRow("Brimlo in English, options unticked")
        << "Brimlo"
        << "en_us" << true << false << false << false << "TessalyBR"
        << "Tessaly/Tessaly for Unity" << QString();
    QTest::newRow("QDN partner in Chinese")
        << "QDN" << QString() << false << false << false << false << "TessalyKSV"
        << "QDN/TessalyKSV" << InstallerSetup::displayName(QStringLiteral("QDN"));
}

void TestEndToEnd::installsAndStartsTheClient()
{
    QFETCH(QString, third);
    QFETCH(QString, lang);
    QFETCH(bool, untickOptions);
    QFETCH(bool, untickAddOn);
    QFETCH(bool, addOnInstalled);
    QFETCH(bool, addOnStarts);
    QFETCH(QString, editionKey);
    QFETCH(QString, parent);
    QFETCH(QString, menuFolder);
    // An empty lang means Chinese. It also selects the start-menu prefixes "启动" and "卸载" instead
    // of "start " and "uninstall " further down.
    const QString exe = InstallerSetup::exe();
    const QString name = InstallerSetup::displayName(third, lang);
    const bool english = !lang.isEmpty();

    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    const EditionInfo edition = InstallerSetup::edition(third, lang);
    setup.writeEditionFile(edition);
    if (addOnInstalled) {
        // The add-on counts as installed when it already has an InstallDir value. The scoped
        // pointer deletes the QSettings at the end of the block, and that writes the value out
        // before the Installer starts.
        QScopedPointer<QSettings> addOn(Platform::openRegistryKey(
            QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\zerizudizizo\\Settings")));
        addOn->setValue(QStringLiteral("InstallDir"), QStringLiteral("C:\\Modrake"));
    }

    // Idle, then the options folded out, then installing.
    InstallerProcess installer(setup);
    QVERIFY(installer.start());
    const QString window = installer.waitForWindow(widget);
    QVERIFY(!window.isEmpty());
    // The window starts collapsed, grows after the custom click, and must collapse again on the
    // finish screen.
    QCOMPARE(installer.windowSize(window), collapsedWindow);
    QVERIFY(installer.click(window, Spot::custom));
    QVERIFY(installer.waitForWindowSize(window, expandedWindow));
    if (untickOptions) {
        QVERIFY(installer.click(window, Spot::startMenu));
        QVERIFY(installer.click(window, Spot::autoRun));
    }
    QVERIFY(installer.click(window, Spot::install));
    QVERIFY(installer.waitForFinishScreen());
    QVERIFY(installer.waitForWindowSize(window, collapsedWindow));

    // The report: one POST with exactly mark, macAddr and cpu, nothing in the body.
    QVERIFY(waitUntil([&] { return !setup.receiver().requests().isEmpty(); }, Timeouts::install));
    const ReportReceiver::Request report = setup.receiver().requests().first();
    QCOMPARE(report.method, QByteArray("POST"));
    QCOMPARE(report.path, QStringLiteral("/clientChannel/clientChannelInfo"));
    QStringList itemNames;
    for (const auto& item : report.queryItems)
        itemNames << item.first;
    QCOMPARE(itemNames,
        QStringList({ QStringLiteral("mark"), QStringLiteral("macAddr"), QStringLiteral("cpu") }));
    QCOMPARE(report.queryItems.at(0).second, infoValue(edition, QStringLiteral("mark")));
    QVERIFY(!report.queryItems.at(1).second.isEmpty());
    QVERIFY2(
        report.queryItems.at(2).second.startsWith(QLatin1Char('[')), report.rawQuery.constData());
    QVERIFY(report.body.isEmpty());

    // Registered where the edition belongs.
    const QString installDir
        = registryValue(settingsKey(editionKey), QStringLiteral("InstallDir")).toString();
    QCOMPARE(registryValue(uninstallKey(editionKey), QStringLiteral("installDir")).toString(),
        installDir);
    const QString folder = Platform::fsPath(installDir);
    QCOMPARE(QFileInfo(folder).absolutePath(),
        setup.sandbox().programFiles() + QLatin1Char('/') + parent);
    // The versioned folder's name starts with the version from the payload followed by a dot, for
    // example "2.1.0.", below Program Files/parent.
    QVERIFY2(QFileInfo(folder).fileName().startsWith(QLatin1String("2.1.0.")), qPrintable(folder));
    // Built with a backslash from the registry form, so it can be compared with DisplayIcon and
    // the Run value as stored. An unticked autorun leaves the Run value missing, which reads as an
    // empty string.
    const QString client = installDir + QLatin1Char('\\') + exe;
    QCOMPARE(
        registryValue(uninstallKey(editionKey), QStringLiteral("DisplayIcon")).toString(), client);
    QCOMPARE(registryValue(runKey, exe).toString(),
        untickOptions ? QString() : QLatin1Char('"') + client + QStringLiteral("\" RegAutoRun"));
    QCOMPARE(registryValue(settingsKey(editionKey), QStringLiteral("ThirdPart")).toString(), third);

    // The payload with the Installer's runtime files, the client renamed.
    QStringList expectedFiles { exe, QStringLiteral("Qt5Core.dll"), QStringLiteral("Qt5Gui.dll"),
        QStringLiteral("Qt5Widgets.dll"), QStringLiteral("TS.ico"), QStringLiteral("icudt52.dll"),
        QStringLiteral("icuin52.dll"), QStringLiteral("icuuc52.dll"),
        QStringLiteral("msvcp100.dll"), QStringLiteral("msvcr100.dll"),
        QStringLiteral("readme.txt"), QStringLiteral("scenes/sample.scene"),
        QStringLiteral("uninstall.exe") };
    // Sorted to match the order of the list from filesBelow. Subfolder entries such as
    // "scenes/sample.scene" appear as relative paths.
    expectedFiles.sort();
    QCOMPARE(InstallerSetup::filesBelow(folder), expectedFiles);
    QVERIFY(QFileInfo(folder + QLatin1Char('/') + exe).isExecutable());
    QCOMPARE(readFile(setup.sandbox().dataHome() + QLatin1Char('/') + editionKey
                 + QStringLiteral("/AllUser/SPCache")),
        QByteArray("shipped cache"));

    // The desktop shortcut is always expected. The two start-menu entries are expected only when
    // menuFolder is set, under the sandbox's applications folder.
    QStringList expectedShortcuts { QStringLiteral("Desktop/%1.lnk").arg(name) };
    if (!menuFolder.isEmpty()) {
        const QString menu
            = QStringLiteral(".local/share/applications/") + menuFolder + QLatin1Char('/');
        expectedShortcuts << menu + (english ? QStringLiteral("start ") : QStringLiteral("启动"))
                + name + QStringLiteral(".lnk")
                          << menu
                + (english ? QStringLiteral("uninstall ") : QStringLiteral("卸载")) + name
                + QStringLiteral(".lnk");
    }
    expectedShortcuts.sort();
    QCOMPARE(setup.shortcuts(), expectedShortcuts);
    // The desktop shortcut must be a symlink that points at the installed client exe inside the
    // versioned folder.
    QCOMPARE(QFileInfo(setup.sandbox().desktop() + QLatin1Char('/') + name + QStringLiteral(".lnk"))
                 .symLinkTarget(),
        folder + QLatin1Char('/') + exe);

    // Finish: the installed client starts, the add-on setup only where due.
    if (untickAddOn)
        QVERIFY(installer.click(window, Spot::installModrake));
    QVERIFY(installer.click(window, Spot::install));
    QVERIFY(installer.waitForExit());
    QCOMPARE(installer.exitCode(), 0);
    QVERIFY(waitUntil([&] { return !setup.clientStarts().isEmpty(); }, Timeouts::window));
    // Each recorded client start is tab-separated: the pid first (used by the reinstall test),
    // then the canonical exe path, then the arguments. value(2) is empty whether that field is
    // empty or missing.
    const QStringList start = setup.clientStarts().first().split(QLatin1Char('\t'));
    QCOMPARE(start.value(1), QFileInfo(folder + QLatin1Char('/') + exe).canonicalFilePath());
    QCOMPARE(start.value(2), QString());
    if (addOnStarts)
        QVERIFY(waitUntil([&] { return !setup.addOnStarts().isEmpty(); }, Timeouts::window));
    // The add-on start is waited for only when it is expected. When it is not, the check runs at
    // once and expects an empty list.
    QCOMPARE(setup.addOnStarts(),
        addOnStarts ? QStringList { QStringLiteral("/sp- /silent") } : QStringList());
}

// Without TS.ini the folder's name picks the edition from the registry, as set up by a first
// install. The setup folder is named "TessalyKSV-setup".
void TestEndToEnd::reinstallWithoutEditionFile()
{
    // Without TS.ini the folder's name picks the edition from the registry.
    InstallerSetup setup(screen, ReportReceiver::Mode::Answer, QStringLiteral("TessalyKSV-setup"));
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    const QString exe = InstallerSetup::exe();

    QString firstDir;
    {
        // The block ends the first InstallerProcess before the second run starts. The client it
        // starts must still be running, so the later check that the reinstall ends it means
        // something.
        InstallerProcess installer(setup);
        const QString window = installToFinishScreen(installer);
        QVERIFY(!window.isEmpty());
        firstDir = Platform::fsPath(
            registryValue(settingsKey(QStringLiteral("TessalyKSV")), QStringLiteral("InstallDir"))
                .toString());
        QVERIFY(installer.click(window, Spot::install));
        QVERIFY(installer.waitForExit());
        QCOMPARE(installer.exitCode(), 0);
    }
    QVERIFY(waitUntil([&] { return setup.clientStarts().size() == 1; }, Timeouts::window));
    const qint64 firstClient
        = setup.clientStarts().first().section(QLatin1Char('\t'), 0, 0).toLongLong();
    QVERIFY(processAlive(firstClient));

    // With the edition file gone, the second run first shows the Form dialog. After OK it reaches
    // the finish screen with no install click.
    setup.removeEditionFile();
    InstallerProcess installer(setup);
    QVERIFY(installer.start());
    const QString dialog = installer.waitForWindow(form);
    QVERIFY(!dialog.isEmpty());
    QVERIFY(installer.click(dialog, Spot::dialogOk));
    const QString window = installer.waitForWindow(widget);
    QVERIFY(!window.isEmpty());
    QVERIFY(installer.waitForFinishScreen());
    // The reinstall must end the first client while it installs.
    QVERIFY(waitUntil([&] { return !processAlive(firstClient); }, Timeouts::exit));

    const QString secondDir = Platform::fsPath(
        registryValue(settingsKey(QStringLiteral("TessalyKSV")), QStringLiteral("InstallDir"))
            .toString());
    // The new install must go into a different versioned folder with the same parent, and it must
    // hold an executable client.
    QVERIFY(secondDir != firstDir);
    QCOMPARE(QFileInfo(secondDir).absolutePath(), QFileInfo(firstDir).absolutePath());
    QVERIFY(QFileInfo(secondDir + QLatin1Char('/') + exe).isExecutable());
    // Both runs report to the same receiver, so index 1 is the second run's report. Its mark comes
    // from the registered edition; value(0) gives an empty pair if the query has no items.
    QVERIFY(waitUntil([&] { return setup.receiver().requests().size() == 2; }, Timeouts::install));
    QCOMPARE(setup.receiver().requests().at(1).queryItems.value(0).second,
        QStringLiteral("ksv-general"));

    QVERIFY(installer.click(window, Spot::install));
    QVERIFY(installer.waitForExit());
    QCOMPARE(installer.exitCode(), 0);
    QVERIFY(waitUntil([&] { return setup.clientStarts().size() == 2; }, Timeouts::window));
    QCOMPARE(setup.clientStarts().at(1).section(QLatin1Char('\t'), 1, 1),
        QFileInfo(secondDir + QLatin1Char('/') + exe).canonicalFilePath());
}

void TestEndToEnd::closingTheFinishScreenStartsNothing()
{
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    InstallerProcess installer(setup);
    const QString window = installToFinishScreen(installer);
    QVERIFY(!window.isEmpty());
    // Closing the window on the finish screen still exits with code 0, but it must start neither
    // the client nor the add-on.
    QVERIFY(installer.click(window, Spot::closeWindow));
    QVERIFY(installer.waitForExit());
    QCOMPARE(installer.exitCode(), 0);
    QCOMPARE(setup.clientStarts(), QStringList());
    QCOMPARE(setup.addOnStarts(), QStringList());
}

// The Installer must finish in each of these three cases: a normal answer, a refused connection,
// and a connection that is never answered.
void TestEndToEnd::reportServiceNeverHoldsTheInstaller_data()
{
    QTest::addColumn<ReportReceiver::Mode>("mode");
    QTest::newRow("answered") << ReportReceiver::Mode::Answer;
    QTest::newRow("connection refused") << ReportReceiver::Mode::Refuse;
    QTest::newRow("never answered") << ReportReceiver::Mode::NeverAnswer;
}

void TestEndToEnd::reportServiceNeverHoldsTheInstaller()
{
    QFETCH(ReportReceiver::Mode, mode);
    InstallerSetup setup(screen, mode);
    QVERIFY(setup.ready());
    setup.writeEditionFile(
        InstallerSetup::edition(QStringLiteral("Brimlo"), QStringLiteral("en_us")));
    InstallerProcess installer(setup);
    const QString window = installToFinishScreen(installer);
    QVERIFY(!window.isEmpty());
    // Waiting for a connection makes sure the report was at least attempted before finishing.
    // Finishing must then still exit with code 0 and start the client, even while the connection
    // is left waiting.
    QVERIFY(waitUntil([&] { return setup.receiver().connections() > 0; }, Timeouts::install));
    QVERIFY(installer.click(window, Spot::install));
    QVERIFY(installer.waitForExit());
    QCOMPARE(installer.exitCode(), 0);
    QVERIFY(waitUntil([&] { return setup.clientStarts().size() == 1; }, Timeouts::window));
}

// The test process needs no GUI of its own. The Installer runs as a separate process on the
// virtual screen.
QTEST_GUILESS_MAIN(TestEndToEnd)
#include "test_endtoend.moc"
