// A real installation in a sandbox: unpacking, placed files, shortcuts,
// registry values, permissions, the older client's clean-up, the progress
// values and the finish screen with its finish click.
#include "ui/widget.h"
#include "platform/platform.h"
#include "support/formchild.h"
#include "support/recordingtools.h"
#include "support/sandbox.h"
#include "support/zipbuilder.h"
#include "engine/xfunc.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonObject>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QDate>
#include <QtTest>

using Info = QList<QPair<QString, QString>>;

namespace
{

// The runtime libraries the test expects in the install directory. Each must hold "installer copy
// of <name>". The payload also ships a Qt5Core.dll with "payload runtime", so this list checks
// that the Installer's copies overwrite the payload's.
const char* const runtimeFiles[] = { "icudt52.dll", "icuin52.dll", "icuuc52.dll", "msvcp100.dll",
    "msvcr100.dll", "Qt5Core.dll", "Qt5Gui.dll", "Qt5Widgets.dll" };
// Nine file names written into the older client's folder before installing. The general edition
// test checks that each one is deleted while a neighbouring keep.ms survives.
const char* const legacyPlugins[]
    = { "o_tessaly_fn.mse", "o_tessaly_1.mse", "o_tessaly_2.mse", "tessaly_fn.mse", "tessaly_1.mse",
          "tessaly_2.mse", "Skybridge.dll", "Newtonsoft.Json.dll", "Hostlink.dll" };

// Turns a backslashed path, as read from a registry value, into the path that readFile,
// QFile::exists and symLinkTarget comparisons use. Every check that starts from a registry value
// passes through it.
QString fs(const QString& windowsPath)
{
    return Platform::fsPath(windowsPath);
}

// One installation from the idle window to the finish screen.
struct Installation {
    // The edition file and the add-on installer's executable are placed before the Widget is
    // created. The two option boxes are set and the spy is attached after show() but before run(),
    // so every valueChanged from the first one is recorded. Both options default to true. Only the
    // English edition test passes false for both.
    Installation(Sandbox& sandbox, const Info& edition, bool startMenu = true, bool autoRun = true)
        : tools(sandbox.root() + QStringLiteral("/fakebin"),
            { QStringLiteral("explorer") })
    {
        sandbox.writeEditionFile(edition);
        // Puts the add-on installer's executable into the app directory through tools, so a finish
        // click that starts it shows up in tools.calls() as that name with "/sp-" and "/silent".
        tools.placeAt(sandbox.appDir() + QStringLiteral("/Modrakesetup.exe"),
            QStringLiteral("Modrakesetup.exe"));
        window.reset(new Widget);
        window->show();
        child<QCheckBox>(window.get(), "startMenu")->setChecked(startMenu);
        child<QCheckBox>(window.get(), "autoRun")->setChecked(autoRun);
        // The spy sits on valueChanged of the progress bar, so progressValues() sees each emitted
        // value in emission order and nothing from before this point.
        progress.reset(new QSignalSpy(
            child<QProgressBar>(window.get(), "progressBar"), &QProgressBar::valueChanged));
    }

    // Hands this window and a 20000 ms limit to installAndWaitForFinish and passes its result
    // through. Every test QVERIFYs it before reading the registry or the files.
    bool run() { return installAndWaitForFinish(window.get(), 20000); }

    // Each recorded call carries the new int value as its first argument. Converting to strings
    // lets the lists be compared against QStringList literals and printed with join(',') in
    // failure messages.
    QStringList progressValues() const
    {
        QStringList values;
        for (const QList<QVariant>& call : *progress)
            values << call.first().toString();
        return values;
    }

    // Members are destroyed in reverse order: progress first, then window, then tools. So the spy
    // is gone before the window that owns the progress bar, and the window is gone before the
    // recorder.
    RecordingTools tools;
    std::unique_ptr<Widget> window;
    std::unique_ptr<QSignalSpy> progress;
};

// Reads one named value under a sandbox registry key as a string. Callers treat an empty result as
// the value not being there, for example the autorun checks with isEmpty().
QString valueOf(const Sandbox& sandbox, const QString& key, const QString& name)
{
    return sandbox.registryKey(key)->value(name).toString();
}

// Collects only the value names directly under the key (childKeys, not subkeys) into a
// name-to-string map. Callers can then take() the values that vary per run and compare what is
// left as one map.
QMap<QString, QString> valuesOf(const Sandbox& sandbox, const QString& key)
{
    auto settings = sandbox.registryKey(key);
    QMap<QString, QString> values;
    for (const QString& name : settings->childKeys())
        values.insert(name, settings->value(name).toString());
    return values;
}

// Writes files.zip into the app directory with five base entries plus any extras. The base entries
// are a client exe, a Qt5Core.dll, uninstall.exe, a "docs/" directory entry with no data, and
// docs/readme.txt. With 600 extras the archive holds 605 entries. QVERIFY here returns only from
// this helper, so a failed write is recorded but the calling test goes on.
void buildPayload(const Sandbox& sandbox, const QVector<ZipBuilder::Entry>& extra = {})
{
    QVector<ZipBuilder::Entry> entries { { "TessalyKSV.exe", "payload client" },
        { "Qt5Core.dll", "payload runtime" }, { "uninstall.exe", "payload uninstaller" },
        { "docs/", {} }, { "docs/readme.txt", "read me" } };
    entries += extra;
    QVERIFY(ZipBuilder::writeArchive(sandbox.appDir() + QStringLiteral("/files.zip"), entries));
}

// What the grant gives everyone: writing, besides reading.
constexpr QFile::Permissions allWrite(QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther);

// Ends with a backslash so a product key name can be appended directly, as in uninstallKey +
// "TessalyKSV".
const QString uninstallKey = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
// The autorun key. Its values are named after the edition's exe and hold a quoted client path
// followed by " RegAutoRun".
const QString runKey
    = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");

} // namespace

// Each private slot is one test, and each builds its own Sandbox, so no registry value, file or
// progress record carries over between tests.
class TestDeployment : public QObject
{
    Q_OBJECT
private slots:
    void generalEditionInChinese();
    void brimloInEnglishWithoutOptions();
    void qdnPartnerEdition();
    void reinstallKeepsUserFilesAndReplacesShortcuts();
    void finishClickSkipsInstalledAddOn();
    void autoInstallTakesSlashedBaseDirectory();
    void emptyAutoInstallStaysIdle();
    void progressClimbsHonestlyForLargePayload();
    void keyboardCannotChangeARunningInstallation();
    void closeRequestsWaitForTheFinishScreen();
    void windowAnswersWhileAStepIsHeld();
};

// The fullest path: a general edition with both options on, an older client to clean up, and a
// finish click that starts both the client and the add-on installer.
void TestDeployment::generalEditionInChinese()
{
    Sandbox sandbox;
    sandbox.placeInstallerFiles();
    buildPayload(sandbox);
    // The older client's folder is recorded under its own settings key as InstallDir. That
    // registry value is the only link the test gives between the installer and this folder.
    const QString oldClient = sandbox.root() + QStringLiteral("/3dsMax/scripts");
    for (const char* plugin : legacyPlugins)
        writeFile(oldClient + QLatin1Char('/') + QLatin1String(plugin), "old");
    writeFile(oldClient + QStringLiteral("/keep.ms"), "user script");
    sandbox
        .registryKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\Plovermate\\Settings"))
        ->setValue(QStringLiteral("InstallDir"), oldClient);

    // The name is joined to the prefix words of the shortcut names and of the finish button
    // without a space, for example the start-menu shortcut is the prefix, then the name, then
    // ".lnk".
    const QString name = QStringLiteral("泰塞利渲染");
    // The edition's exe differs from the payload's TessalyKSV.exe, so the client file is expected
    // under the new name and not under the old one.
    Installation installation(sandbox,
        { { "exe", "Tessaly.exe" }, { "name", name }, { "nameEN", "Tessaly Render" },
            { "third", "" }, { "mark", "ksv01" }, { "lang", "zh_cn" } });
    QVERIFY(installation.run());

    // The versioned directory: base, product folder, version and a five-digit stamp.
    const QString installDir = valueOf(sandbox,
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\TessalyKSV\\Settings"),
        QStringLiteral("InstallDir"));
    // Each "\\\\" in the C++ literal becomes an escaped backslash in the pattern, and the version
    // dots are escaped too. So a value such as <programFiles>\Tessaly\TessalyKSV\2.1.0.12345
    // matches, while four or six stamp digits do not.
    QVERIFY2(
        QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(sandbox.programFiles())
            + QStringLiteral("\\\\Tessaly\\\\TessalyKSV\\\\2\\.1\\.0\\.\\d{5}$"))
            .match(installDir)
            .hasMatch(),
        qPrintable(installDir));
    // All file checks below start from this converted form of the registry value.
    const QString dir = fs(installDir);

    // Files: the Installer's runtime copies win, the client is renamed, the payload's own files
    // stay.
    for (const char* file : runtimeFiles)
        QCOMPARE(readFile(dir + QLatin1Char('/') + QLatin1String(file)),
            QByteArray("installer copy of ") + file);
    // The payload's client name must be gone after the rename.
    QVERIFY(!QFile::exists(dir + QStringLiteral("/TessalyKSV.exe")));
    QCOMPARE(readFile(dir + QStringLiteral("/Tessaly.exe")),
        QByteArray("installer copy of TessalyKSV.exe"));
    QCOMPARE(readFile(dir + QStringLiteral("/uninstall.exe")), QByteArray("payload uninstaller"));
    QCOMPARE(readFile(dir + QStringLiteral("/docs/readme.txt")), QByteArray("read me"));
    // The payload here has no TS.ico, so the icon must equal the one beside the installer. The
    // reinstall test adds one to the payload and expects the payload's copy instead.
    QCOMPARE(readFile(dir + QStringLiteral("/TS.ico")),
        readFile(sandbox.appDir() + QStringLiteral("/TS.ico")));
    // SPCache did not exist before, so it holds the installer's content. The reinstall test shows
    // that an existing one is kept.
    QCOMPARE(readFile(sandbox.dataHome() + QStringLiteral("/TessalyKSV/AllUser/SPCache")),
        QByteArray("installer cache"));

    // Shortcuts: Chinese words joined to the name without a space, folder "Tessaly".
    const QString client = installDir + QStringLiteral("\\Tessaly.exe");
    // The uninstaller's registry form is used below, quoted in UninstallString, and converted for
    // the shortcut target.
    const QString uninstaller = installDir + QStringLiteral("\\uninstall.exe");
    // Shortcuts appear as symbolic links in the sandbox, so their targets are read with
    // symLinkTarget and compared against the converted registry paths.
    QCOMPARE(QFileInfo(sandbox.programs() + QStringLiteral("/Tessaly/启动") + name
                 + QStringLiteral(".lnk"))
                 .symLinkTarget(),
        fs(client));
    QCOMPARE(QFileInfo(sandbox.programs() + QStringLiteral("/Tessaly/卸载") + name
                 + QStringLiteral(".lnk"))
                 .symLinkTarget(),
        fs(uninstaller));
    // The desktop shortcut carries the bare name with no prefix word.
    QCOMPARE(QFileInfo(sandbox.desktop() + QLatin1Char('/') + name + QStringLiteral(".lnk"))
                 .symLinkTarget(),
        fs(client));

    // Registry, with quoted command lines.
    QCOMPARE(valueOf(sandbox, runKey, QStringLiteral("Tessaly.exe")),
        QLatin1Char('"') + client + QStringLiteral("\" RegAutoRun"));
    // The values taken out below depend on the run (location, size, date) or are flags. What
    // remains must equal the expected map exactly, so any extra or missing value fails.
    QMap<QString, QString> uninstall
        = valuesOf(sandbox, uninstallKey + QStringLiteral("TessalyKSV"));
    // What the list of installed programs shows beside the name.
    QCOMPARE(uninstall.take(QStringLiteral("InstallLocation")), installDir);
    // toLongLong gives 0 for a non-numeric string, so a missing or malformed size fails this check
    // too.
    QVERIFY(uninstall.take(QStringLiteral("EstimatedSize")).toLongLong() > 0);
    // The date changes from run to run, so only its yyyyMMdd form is checked.
    QVERIFY(QDate::fromString(uninstall.take(QStringLiteral("InstallDate")), QStringLiteral("yyyyMMdd")).isValid());
    QCOMPARE(uninstall.take(QStringLiteral("NoModify")), QStringLiteral("1"));
    QCOMPARE(uninstall.take(QStringLiteral("NoRepair")), QStringLiteral("1"));
    const QMap<QString, QString> expectedUninstall { { "DisplayName", name },
        { "UninstallString", QLatin1Char('"') + uninstaller + QLatin1Char('"') },
        { "installDir", installDir }, { "DisplayVersion", "2.1.0" },
        { "URLInfoAbout", "https://www.tessaly.com" },
        { "Publisher", QStringLiteral("欧斯特菲科技股份有限公司") }, { "DisplayIcon", client } };
    // Seven values remain. DisplayIcon is the unquoted client path, while UninstallString is
    // quoted. The lowercase installDir value repeats InstallLocation.
    QCOMPARE(uninstall, expectedUninstall);
    // QMap::value returns an empty QString for a missing name. That is why the ThirdPart
    // comparison also passes if the value was never written.
    const QMap<QString, QString> settings = valuesOf(
        sandbox, QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\TessalyKSV\\Settings"));
    QCOMPARE(settings.value("ThirdPart"), QString());
    QCOMPARE(settings.value("Language"), QStringLiteral("zh_cn"));
    // Compared as JSON objects first, so key order does not matter here. The next check then fixes
    // the exact text.
    QCOMPARE(XFunc::stringToJson(settings.value("info")),
        (QJsonObject { { "third", "" }, { "name", name }, { "nameEN", "Tessaly Render" },
            { "exe", "Tessaly.exe" }, { "mark", "ksv01" }, { "lang", "zh_cn" } }));
    // The expected text is compact, lists the keys alphabetically and holds the name unescaped, so
    // both the content and the serialisation are pinned.
    QCOMPARE(settings.value("info"),
        QStringLiteral(
            R"({"exe":"Tessaly.exe","lang":"zh_cn","mark":"ksv01","name":"泰塞利渲染","nameEN":"Tessaly Render","third":""})"));

    // Full control for everyone on the edition's folder and this installation's tree, and
    // no permission tool run for it.
    QCOMPARE(QFileInfo(QFileInfo(dir).absolutePath()).permissions() & allWrite, allWrite);
    // Masking with allWrite drops read and execute bits, so only the three write bits are
    // compared, both for the version directory and for a file inside it.
    QCOMPARE(QFileInfo(dir).permissions() & allWrite, allWrite);
    QCOMPARE(QFileInfo(dir + QStringLiteral("/uninstall.exe")).permissions() & allWrite, allWrite);
    // The folder above the edition's folder keeps only the owner's write bit, so the grant stops
    // at the edition's folder.
    QCOMPARE(QFileInfo(sandbox.programFiles() + QStringLiteral("/Tessaly")).permissions() & allWrite,
        QFile::Permissions(QFile::WriteOwner)); // never one above it

    // The older client's nine files are gone, nothing else of its folder.
    for (const char* plugin : legacyPlugins)
        QVERIFY2(!QFile::exists(oldClient + QLatin1Char('/') + QLatin1String(plugin)), plugin);
    // keep.ms survives, which shows that the clean-up deletes listed names and not the whole
    // folder.
    QVERIFY(QFile::exists(oldClient + QStringLiteral("/keep.ms")));

    // Progress: extraction between 10 and 39, never falling back, then the deployment's values.
    const QStringList values = installation.progressValues();
    // The last five values must be exactly 40, 50, 60, 70 and 100. With 12 recorded values, mid(7)
    // is compared.
    QVERIFY2(values.mid(values.size() - 5) == (QStringList { "40", "50", "60", "70", "100" }),
        qPrintable(values.join(',')));
    // last starts at 0, so the first extraction value only has to fall within 10 to 39.
    int last = 0;
    for (const QString& value : values.mid(0, values.size() - 5)) {
        // Every value before the final five lies in [10, 39] and is at least the one before it.
        QVERIFY2(value.toInt() >= 10 && value.toInt() <= 39 && value.toInt() >= last,
            qPrintable(values.join(',')));
        last = value.toInt();
    }

    // Finish screen and finish click: the client through the shell, then the add-on installer.
    Widget* window = installation.window.get();
    // The finish button reads the prefix word joined to the name.
    QCOMPARE(child<QPushButton>(window, "install")->text(), QStringLiteral("开启") + name);
    QVERIFY(child<QPushButton>(window, "closeBtn")->isVisible());
    // At the finish screen the close button shows and the minimise button does not.
    QVERIFY(!child<QPushButton>(window, "minBtn")->isVisible());
    // In the general edition the add-on box is shown and ticked.
    QVERIFY(child<QCheckBox>(window, "installModrake")->isVisible());
    QVERIFY(child<QCheckBox>(window, "installModrake")->isChecked());
    // The finish click starts the recorded tools.
    QTest::mouseClick(child<QPushButton>(window, "install"), Qt::LeftButton);
    // Both start detached, so which one records itself first is up to the scheduler.
    QTRY_COMPARE(installation.tools.calls().size(), 2);
    QVERIFY(installation.tools.calls().contains(QStringList { "explorer", client }));
    QVERIFY(installation.tools.calls().contains(
        QStringList { "Modrakesetup.exe", "/sp-", "/silent" }));
    // After the finish click the window is no longer visible.
    QVERIFY(!window->isVisible());
}

// A partner edition in English with both options turned off.
void TestDeployment::brimloInEnglishWithoutOptions()
{
    Sandbox sandbox;
    sandbox.placeInstallerFiles();
    buildPayload(sandbox);
    // The last two arguments switch off the start-menu shortcuts and autorun.
    Installation installation(sandbox,
        { { "exe", "TessalyBR.exe" }, { "name", QStringLiteral("布里姆") },
            { "nameEN", "Tessaly for Unity" }, { "third", "Brimlo" }, { "mark", "br&x=1" },
            { "lang", "en_us" } },
        false, false);
    // The run must reach the finish screen before anything is checked.
    QVERIFY(installation.run());

    const QString settingsKey
        = QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\TessalyBR\\Settings");
    const QString installDir = valueOf(sandbox, settingsKey, QStringLiteral("InstallDir"));
    // The product folder is taken from nameEN, not from the exe, here "Tessaly for Unity".
    QVERIFY2(installDir.startsWith(
                 sandbox.programFiles() + QStringLiteral("\\Tessaly\\Tessaly for Unity\\2.1.0.")),
        qPrintable(installDir));
    const QString client = installDir + QStringLiteral("\\TessalyBR.exe");
    QVERIFY(QFile::exists(fs(client)));

    // No start-menu shortcuts and no autorun value; the desktop shortcut always, in English.
    QVERIFY(!QFileInfo::exists(sandbox.programs() + QStringLiteral("/Tessaly")));
    QCOMPARE(
        QFileInfo(sandbox.desktop() + QStringLiteral("/Tessaly for Unity.lnk")).symLinkTarget(),
        fs(client));
    // No autorun value under any name.
    QVERIFY(valuesOf(sandbox, runKey).isEmpty());

    const QMap<QString, QString> uninstall
        = valuesOf(sandbox, uninstallKey + QStringLiteral("TessalyBR"));
    // DisplayName follows nameEN, not the Chinese name.
    QCOMPARE(uninstall.value("DisplayName"), QStringLiteral("Tessaly for Unity"));
    QCOMPARE(uninstall.value("Publisher"), QStringLiteral("Ostrafield"));
    // No about link for this partner.
    QVERIFY(!uninstall.contains("URLInfoAbout"));
    QCOMPARE(valueOf(sandbox, settingsKey, QStringLiteral("Language")), QStringLiteral("en_us"));
    QCOMPARE(valueOf(sandbox, settingsKey, QStringLiteral("ThirdPart")), QStringLiteral("Brimlo"));
    // The stored info object carries the English name under "name", although the edition gave a
    // Chinese one.
    QCOMPARE(XFunc::stringToJson(valueOf(sandbox, settingsKey, QStringLiteral("info")))
                 .value("name")
                 .toString(),
        QStringLiteral("Tessaly for Unity"));
    QVERIFY(QFile::exists(sandbox.dataHome() + QStringLiteral("/TessalyBR/AllUser/SPCache")));

    Widget* window = installation.window.get();
    // Without the add-on box, the button reads plainly "Finish".
    QCOMPARE(child<QPushButton>(window, "install")->text(), QStringLiteral("Finish"));
    QVERIFY(!child<QCheckBox>(window, "installModrake")->isVisible());
    QVERIFY(!child<QCheckBox>(window, "installModrake")->isChecked());
    // The finish click starts only the client.
    QTest::mouseClick(child<QPushButton>(window, "install"), Qt::LeftButton);
    // Waits for the client call, then 200 ms more, so a late second start would still be caught by
    // the next check.
    QTRY_COMPARE(installation.tools.calls().size(), 1);
    QTest::qWait(200);
    QCOMPARE(installation.tools.calls().size(), 1); // no add-on installer
    QCOMPARE(installation.tools.calls().at(0), (QStringList { "explorer", client }));
}

// An edition with no lang and no nameEN, whose partner is neither the general edition nor the
// English one.
void TestDeployment::qdnPartnerEdition()
{
    Sandbox sandbox;
    sandbox.placeInstallerFiles();
    buildPayload(sandbox);
    const QString name = QStringLiteral("青鸟渲染");
    Installation installation(sandbox,
        { { "exe", "TessalyKSV.exe" }, { "name", name }, { "third", "QDN" }, { "mark", "qdn" } });
    // The run must reach the finish screen before anything is checked.
    QVERIFY(installation.run());

    const QString installDir = valueOf(sandbox,
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\TessalyKSV\\Settings"),
        QStringLiteral("InstallDir"));
    // The partner's name replaces the top folder under programFiles.
    QVERIFY2(
        installDir.startsWith(sandbox.programFiles() + QStringLiteral("\\QDN\\TessalyKSV\\2.1.0.")),
        qPrintable(installDir));
    // The executable keeps its general name: nothing to rename.
    QCOMPARE(readFile(fs(installDir + QStringLiteral("\\TessalyKSV.exe"))),
        QByteArray("installer copy of TessalyKSV.exe"));
    // Partners other than Brimlo get a start-menu folder of their own and no publisher.
    QVERIFY(QFileInfo(sandbox.programs() + QLatin1Char('/') + name + QStringLiteral("/启动") + name
        + QStringLiteral(".lnk"))
                .isSymLink());
    // No about link and no publisher for this partner.
    const QMap<QString, QString> uninstall
        = valuesOf(sandbox, uninstallKey + QStringLiteral("TessalyKSV"));
    QVERIFY(!uninstall.contains("URLInfoAbout"));
    QVERIFY(!uninstall.contains("Publisher"));
    // The add-on box is hidden for partners.
    QVERIFY(!child<QCheckBox>(installation.window.get(), "installModrake")->isVisible());
}

// Two runs of the same edition. The second gets a new directory, keeps user data and repoints the
// shortcuts.
void TestDeployment::reinstallKeepsUserFilesAndReplacesShortcuts()
{
    Sandbox sandbox;
    sandbox.placeInstallerFiles();
    // This time the payload carries its own TS.ico, which must win over the installer's.
    buildPayload(sandbox, { { "TS.ico", "payload icon" } });
    // Existing user data that neither run may overwrite.
    writeFile(sandbox.dataHome() + QStringLiteral("/TessalyKSV/AllUser/SPCache"), "user's cache");
    const Info edition { { "exe", "Tessaly.exe" }, { "name", "Tessaly" }, { "nameEN", "Tessaly" },
        { "lang", "en_us" } };
    {
        // The inner scope destroys the first window and its recorder before the second
        // installation is built.
        Installation first(sandbox, edition);
        QVERIFY(first.run());
    }
    // The first run's directory, kept for comparison with the second.
    const QString firstDir = valueOf(sandbox,
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\TessalyKSV\\Settings"),
        QStringLiteral("InstallDir"));
    QTest::qWait(20); // a different stamp for the second run
    // A second installation of the same edition in the same sandbox.
    Installation second(sandbox, edition);
    QVERIFY(second.run());
    const QString secondDir = valueOf(sandbox,
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\TessalyKSV\\Settings"),
        QStringLiteral("InstallDir"));
    // The second run installs beside the first instead of over it.
    QVERIFY(secondDir != firstDir);

    QCOMPARE(readFile(sandbox.dataHome() + QStringLiteral("/TessalyKSV/AllUser/SPCache")),
        QByteArray("user's cache"));
    // The icon in the new directory is the payload's copy.
    QCOMPARE(readFile(fs(secondDir + QStringLiteral("\\TS.ico"))), QByteArray("payload icon"));
    // The shortcuts now lead to the new installation.
    QCOMPARE(QFileInfo(sandbox.desktop() + QStringLiteral("/Tessaly.lnk")).symLinkTarget(),
        fs(secondDir + QStringLiteral("\\Tessaly.exe")));
    // In English the prefix word is followed by a space, unlike the Chinese prefix.
    QCOMPARE(QFileInfo(sandbox.programs() + QStringLiteral("/Tessaly/start Tessaly.lnk"))
                 .symLinkTarget(),
        fs(secondDir + QStringLiteral("\\Tessaly.exe")));
    QVERIFY(QFileInfo::exists(sandbox.desktop())); // the user's folder itself is never taken away
}

// The add-on's settings key holds an InstallDir value that is empty. The box still shows as
// ticked, but the finish click starts only the client.
void TestDeployment::finishClickSkipsInstalledAddOn()
{
    // Present but empty still counts as installed.
    Sandbox sandbox;
    sandbox.placeInstallerFiles();
    buildPayload(sandbox);
    // Only the presence of the value is arranged here, under the key name as it stands.
    sandbox
        .registryKey(
            QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\zerizudizizo\\Settings"))
        ->setValue(QStringLiteral("InstallDir"), QString());
    // A general edition with both options on by default.
    Installation installation(
        sandbox, { { "exe", "Tessaly.exe" }, { "name", QStringLiteral("泰塞利") } });
    QVERIFY(installation.run());
    // The box is ticked even though the add-on will be skipped.
    QVERIFY(child<QCheckBox>(installation.window.get(), "installModrake")->isChecked());
    QTest::mouseClick(child<QPushButton>(installation.window.get(), "install"), Qt::LeftButton);
    // One call, then 200 ms with no second one, and that call is the client through explorer.
    QTRY_COMPARE(installation.tools.calls().size(), 1);
    QTest::qWait(200);
    QCOMPARE(installation.tools.calls().size(), 1);
    QCOMPARE(installation.tools.calls().at(0).first(), QStringLiteral("explorer"));
}

// autoInstall starts the installation without a click, using a base directory given with forward
// slashes.
void TestDeployment::autoInstallTakesSlashedBaseDirectory()
{
    Sandbox sandbox;
    sandbox.placeInstallerFiles();
    buildPayload(sandbox);
    Installation installation(sandbox, { { "exe", "Tessaly.exe" }, { "name", "Tessaly" } });
    const QString base = sandbox.root() + QStringLiteral("/earlier/Tessaly");
    // Nothing is clicked, so the test waits for the install button to reappear as its sign of the
    // finish screen.
    installation.window->autoInstall(base);
    auto* install = child<QPushButton>(installation.window.get(), "install");
    QVERIFY(QTest::qWaitFor([&] { return install->isVisible(); }, 20000));

    const QString installDir = valueOf(sandbox,
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\TessalyKSV\\Settings"),
        QStringLiteral("InstallDir"));
    // The stored directory uses backslashes throughout: the base with each '/' replaced, then the
    // product folder and the version. For example root/earlier/Tessaly becomes
    // root\earlier\Tessaly\TessalyKSV\2.1.0.
    QVERIFY2(installDir.startsWith(QString(base).replace(QLatin1Char('/'), QLatin1Char('\\'))
                 + QStringLiteral("\\TessalyKSV\\2.1.0.")),
        qPrintable(installDir));
    // The path field keeps its default, so the base given to autoInstall never reaches the visible
    // field.
    QCOMPARE(child<QLineEdit>(installation.window.get(), "path")->text(),
        sandbox.programFiles() + QStringLiteral("\\Tessaly"));
}

// Neither installer files nor a payload are placed, because an empty base must start nothing.
void TestDeployment::emptyAutoInstallStaysIdle()
{
    Sandbox sandbox;
    Installation installation(sandbox, { { "exe", "Tessaly.exe" }, { "name", "Tessaly" } });
    installation.window->autoInstall(QString());
    // Still the idle screen: the install button shows, the progress bar stays hidden, and no
    // progress value was emitted.
    QVERIFY(child<QPushButton>(installation.window.get(), "install")->isVisible());
    QVERIFY(child<QProgressBar>(installation.window.get(), "progressBar")->isHidden());
    QVERIFY(installation.progress->isEmpty());
}

// A payload large enough to produce many extraction updates, checked for order and for where
// extraction ends.
void TestDeployment::progressClimbsHonestlyForLargePayload()
{
    Sandbox sandbox;
    sandbox.placeInstallerFiles();
    QVector<ZipBuilder::Entry> entries;
    // Six hundred small entries on top of the five base ones, 605 in all.
    for (int i = 0; i < 600; ++i)
        entries.append(
            { QStringLiteral("data/file%1.bin").arg(i), QByteArray::number(i), {}, false });
    buildPayload(sandbox, entries);
    Installation installation(sandbox, { { "exe", "TessalyKSV.exe" }, { "name", "Tessaly" } });
    QVERIFY(installation.run());

    const QStringList values = installation.progressValues();
    // The first "40" marks where deployment begins, so everything before it is extraction.
    const int deployment = values.indexOf(QStringLiteral("40"));
    QVERIFY(deployment > 0);
    // Extraction ends on 39 only once every entry is written.
    QCOMPARE(values.at(deployment - 1), QStringLiteral("39")); // all 605 entries written
    QCOMPARE(values.first(), QStringLiteral("10"));
    // 100 is reached only once.
    QCOMPARE(values.count(QStringLiteral("100")), 1);
    // Extraction values never step back.
    for (int i = 1; i < deployment; ++i)
        QVERIFY2(values.at(i).toInt() >= values.at(i - 1).toInt(), qPrintable(values.join(',')));
}

// The moc include supplies the meta-object code for the Q_OBJECT class declared in this .cpp. The
// slot bodies defined below are still found through the class declaration.
QTEST_MAIN(TestDeployment)
#include "test_deployment.moc"

// Tab, Space and Enter while the payload unpacks: the fold-out is hidden, but its controls
// once still took the focus, opened the folder dialog and unticked the options.
void TestDeployment::keyboardCannotChangeARunningInstallation()
{
    // Two thousand entries of 2000 bytes each, about 4 MB, make the unpacking last long enough for
    // the key presses to land during it.
    Sandbox sandbox;
    sandbox.placeInstallerFiles();
    QVector<ZipBuilder::Entry> many;
    for (int i = 0; i < 2000; ++i)
        many.append(
            { QStringLiteral("tiles/%1.bin").arg(i), QByteArray(2000, char('a' + i % 26)) });
    buildPayload(sandbox, many);
    Installation installation(sandbox,
        { { "exe", "Tessaly.exe" }, { "name", "Tessaly" }, { "nameEN", "Tessaly" }, { "third", "" },
            { "mark", "ksv01" }, { "lang", "en_us" } });
    Widget* window = installation.window.get();
    // The default path before the run. It must be unchanged at the end.
    const QString path = child<QLineEdit>(window, "path")->text();
    // A folder dialog, should one open, would block: answer it with another folder.
    QTimer chooser;
    bool dialogOpened = false;
    connect(&chooser, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            dialogOpened = true;
            dialog->selectFile(sandbox.root());
            // Queued, so accept runs after the timeout handler has returned.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }
    });
    chooser.start(10);

    // Right after the click, every button and line edit except the progress bar must be disabled,
    // hidden fold-out included.
    QTest::mouseClick(child<QPushButton>(window, "install"), Qt::LeftButton);
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (control->objectName() != QLatin1String("progressBar") && control->isWidgetType()
            && (qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control)))
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    }
    // Only while it runs: the finish screen's own buttons answer keys as they should.
    auto* install = child<QPushButton>(window, "install");
    // Up to six rounds of eight keys, stopping once the finish screen shows. Keys go to whatever
    // holds the focus, or to the window if nothing does.
    for (int round = 0; round < 6 && !install->isVisible(); ++round) {
        for (Qt::Key key : { Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space, Qt::Key_Return,
                 Qt::Key_Enter, Qt::Key_Backtab, Qt::Key_Space }) {
            if (!install->isVisible())
                QTest::keyClick(
                    QApplication::focusWidget() ? QApplication::focusWidget() : window, key);
        }
        // Lets the event loop handle the keys and the progress between rounds.
        QTest::qWait(1);
    }
    QVERIFY(QTest::qWaitFor([&] { return install->isVisible(); }, 20000));
    chooser.stop();

    // No dialog opened and the path is unchanged.
    QVERIFY(!dialogOpened);
    QCOMPARE(child<QLineEdit>(window, "path")->text(), path);
    const QString installDir = valueOf(sandbox,
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\TessalyKSV\\Settings"),
        QStringLiteral("InstallDir"));
    // The installation went under the default path.
    QVERIFY2(
        installDir.startsWith(path + QStringLiteral("\\TessalyKSV\\")), qPrintable(installDir));
    // Both options are still in effect after the Space presses: the autorun value and the
    // start-menu shortcut exist.
    QVERIFY(!valueOf(sandbox, runKey, QStringLiteral("Tessaly.exe")).isEmpty());
    QVERIFY(
        QFileInfo(sandbox.programs() + QStringLiteral("/Tessaly/start Tessaly.lnk")).isSymLink());
    // The finish screen answers again.
    QVERIFY(install->isEnabled());
    // Both finish-screen buttons are enabled again.
    QVERIFY(child<QPushButton>(window, "closeBtn")->isEnabled());
}

// The close button is hidden while installing, but the window system can still ask (Alt+F4,
// the taskbar): during the unpacking and during the deployment the request is refused.
void TestDeployment::closeRequestsWaitForTheFinishScreen()
{
    // Checks that close requests are refused during unpacking and deployment and accepted at the
    // finish screen.
    Sandbox sandbox;
    sandbox.placeInstallerFiles();
    buildPayload(sandbox);
    Installation installation(sandbox,
        { { "exe", "Tessaly.exe" }, { "name", "Tessaly" }, { "nameEN", "Tessaly" }, { "third", "" },
            { "mark", "ksv01" }, { "lang", "en_us" } });
    Widget* window = installation.window.get();
    QList<bool> closedAt;
    // With the window as context, this handler tries close() when the bar reaches 40 and again at
    // 70, both during deployment, and records each result.
    connect(child<QProgressBar>(window, "progressBar"), &QProgressBar::valueChanged, window,
        [&](int value) {
            if (value == 40 || value == 70)
                closedAt << window->close();
        });
    auto* install = child<QPushButton>(window, "install");
    QTest::mouseClick(install, Qt::LeftButton);
    // Straight after the click, during unpacking, close() is refused and the window stays shown.
    QVERIFY(!window->close());
    QVERIFY(window->isVisible());
    QVERIFY(QTest::qWaitFor([&] { return install->isVisible(); }, 20000));

    // Exactly two refusals, one at 40 and one at 70.
    QCOMPARE(closedAt, (QList<bool> { false, false }));
    QVERIFY(window->isVisible());
    // The install completed despite the close attempts.
    QVERIFY(!valueOf(sandbox, runKey, QStringLiteral("Tessaly.exe")).isEmpty());
    // At the finish screen closing is allowed again.
    QVERIFY(window->close());
}

namespace
{
// Set from the message handler and polled by the test, so it is atomic.
std::atomic<bool> stepHeld { false };
// Saved when noticeHeldStep is installed, so every message still reaches the earlier handler.
QtMessageHandler previousHandler = nullptr;

// Flags the first log line containing "held after step" and forwards every message unchanged.
void noticeHeldStep(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("held after step")))
        stepHeld = true;
    // Forwards every message to the saved handler.
    previousHandler(type, context, message);
}
} // namespace

// The grant held for ten seconds: the window keeps painting and answering while the engine
// waits, and still refuses to close. The test itself runs on the GUI thread, so it sees the
// step held only when nothing holds that thread.
void TestDeployment::windowAnswersWhileAStepIsHeld()
{
    // A sandbox with installer files and a payload, as in the other tests.
    Sandbox sandbox;
    sandbox.placeInstallerFiles();
    buildPayload(sandbox);
    Installation installation(sandbox,
        { { "exe", "Tessaly.exe" }, { "name", "Tessaly" }, { "nameEN", "Tessaly" }, { "third", "" },
            { "mark", "ksv01" }, { "lang", "en_us" } });
    // Set before the click and removed as soon as the hold is seen, so only this run is affected.
    qputenv("INSTALLER_HOLD_AFTER_STEP", "permissions");
    stepHeld = false;
    // Installed before the click so the log line cannot be missed.
    previousHandler = qInstallMessageHandler(noticeHeldStep);
    Widget* window = installation.window.get();
    auto* install = child<QPushButton>(window, "install");
    auto* bar = child<QProgressBar>(window, "progressBar");
    QTest::mouseClick(install, Qt::LeftButton);
    // Up to 30 s for the log line.
    const bool held = QTest::qWaitFor([&] { return bool(stepHeld); }, 30000);
    qunsetenv("INSTALLER_HOLD_AFTER_STEP");
    // Failing here leaves the earlier handler uninstalled, since the restore comes later.
    QVERIFY(held);

    // Ticks of a 10 ms timer while the step is held: the longest gap is logged, never judged.
    QElapsedTimer clock;
    // Timing starts only once the step is held.
    clock.start();
    qint64 last = 0;
    qint64 longestGap = 0;
    int paints = 0;
    QTimer ticker;
    // Each tick records the longest gap since the previous tick, forces a repaint and counts it.
    // If the GUI thread were blocked, no tick would run.
    connect(&ticker, &QTimer::timeout, [&] {
        longestGap = qMax(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
        window->repaint();
        ++paints;
    });
    ticker.start(10);
    // About 50 ticks would fit in 500 ms at 10 ms. The check only needs two.
    QTest::qWait(500);
    ticker.stop();
    // The earlier handler is restored before any further check.
    qInstallMessageHandler(previousHandler);
    QVERIFY(paints > 1);
    // A value below 100 shows the installation was still under way while the ticks ran.
    QVERIFY2(bar->value() < 100, "the step was not held");
    qInfo("longest gap between ticks while the step was held: %lld ms", longestGap);
    // Neither Escape nor close() ends the held installation, and the finish button stays hidden.
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(!window->close());
    QVERIFY(window->isVisible());
    QVERIFY(!install->isVisible());
    // Once the hold ends, the run still reaches the finish screen.
    QVERIFY(QTest::qWaitFor([&] { return install->isVisible(); }, 30000));
}
