// Machine identity, percent-encoding, registry reading and JSON text.
#include "support/sandbox.h"
#include "engine/xfunc.h"

#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>
#include <QtTest>

class TestXFunc : public QObject {
    Q_OBJECT
private slots:
    void chooseMacAddress_data();
    void chooseMacAddress();
    void urlEncode_data();
    void urlEncode();
    void cpuInfoDescribesThisMachine();
    void jsonWritesCompactSortedMembers();
    void jsonRoundTripKeepsChineseText();
    void stringToJsonRejectsNonObjects_data();
    void stringToJsonRejectsNonObjects();
    void readRegValueReadsTheCurrentUserHive();
};

using Adapters = QList<XFunc::Adapter>;
// Registers the adapter list so data rows can pass whole sets of adapters.
Q_DECLARE_METATYPE(Adapters)

void TestXFunc::chooseMacAddress_data()
{
    QTest::addColumn<Adapters>("adapters");
    QTest::addColumn<QString>("expected");
    // The rows fix the choice. The last qualifying adapter wins. Names containing "vmware" in any
    // case, Teredo, isatap and Loopback adapters are skipped. An empty or eight-byte address never
    // replaces an earlier one. The result is upper-cased, and it is empty when nothing qualifies.
    QTest::newRow("last qualifying adapter wins over a VMware one")
        << Adapters { { "Ethernet", "00:1a:2b:3c:4d:5e" }, { "VMware Network Adapter VMnet8", "00:50:56:C0:00:08" },
               { "Wi-Fi", "A0:B1:C2:D3:E4:F5" } }
        << "A0:B1:C2:D3:E4:F5";
    QTest::newRow("tunnels, pseudo and loopback skipped, any letter case")
        << Adapters { { "Ethernet", "00:1A:2B:3C:4D:5E" }, { "Teredo Tunneling Pseudo-Interface", "00:00:00:00:00:E0" },
               { "isatap.{8A0C5E3B-1F2D-4C11-9C0A-5B6F7D8E9F00}", "00:00:00:00:00:E1" },
               { "Loopback Pseudo-Interface 1", "00:00:00:00:00:E2" }, { "my vmware bridge", "00:00:00:00:00:E3" } }
        << "00:1A:2B:3C:4D:5E";
    QTest::newRow("empty or eight-byte address keeps the earlier one")
        << Adapters { { "Ethernet", "00:1A:2B:3C:4D:5E" }, { "Wi-Fi", "" }, { "FireWire", "00:11:22:33:44:55:66:77" } }
        << "00:1A:2B:3C:4D:5E";
    QTest::newRow("result is upper case") << Adapters { { "eth0", "ab:cd:ef:01:23:45" } } << "AB:CD:EF:01:23:45";
    QTest::newRow("nothing qualifies") << Adapters { { "VMware", "00:1A:2B:3C:4D:5E" } } << "";
    QTest::newRow("no adapters") << Adapters {} << "";
}

void TestXFunc::chooseMacAddress()
{
    QFETCH(Adapters, adapters);
    QFETCH(QString, expected);
    QCOMPARE(XFunc::chooseMacAddress(adapters), expected);
}

void TestXFunc::urlEncode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Only `:`, `/`, `?`, `&` and `=` are percent-encoded. `%`, space, `+`, `#` and non-ASCII text
    // pass through literally.
    QTest::newRow("mac address") << "00:1A:2B:3C:4D:5E" << "00%3A1A%3A2B%3A3C%3A4D%3A5E";
    QTest::newRow("all five") << "a:b/c?d&e=f" << "a%3Ab%2Fc%3Fd%26e%3Df";
    QTest::newRow("percent, space, plus, hash and Chinese untouched") << "100% done+#中文" << "100% done+#中文";
    QTest::newRow("empty") << "" << "";
}

void TestXFunc::urlEncode()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(XFunc::urlEncode(text), expected);
}

void TestXFunc::cpuInfoDescribesThisMachine()
{
    MachineInfo info;
    QVERIFY(XFunc::cpuInfo(&info));
    // The CPU text must begin with a bracketed count without a leading zero, then a non-space
    // character, for example "[8]X…"; "[08]" or "[8] X" fail.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\[[1-9][0-9]*\\]\\S.*$")).match(info.cpu).hasMatch(), qPrintable(info.cpu));
}

void TestXFunc::jsonWritesCompactSortedMembers()
{
    QCOMPARE(XFunc::jsonToString(QJsonObject()), QStringLiteral("{}"));
    QJsonObject info;
    // Keys are inserted out of order, yet the output lists them alphabetically with no whitespace,
    // since `QJsonObject` keeps its keys sorted.
    for (const char* key : { "third", "name", "nameEN", "exe", "mark", "lang" })
        info.insert(QLatin1String(key), QLatin1String(key));
    QCOMPARE(XFunc::jsonToString(info),
        QStringLiteral(R"({"exe":"exe","lang":"lang","mark":"mark","name":"name","nameEN":"nameEN","third":"third"})"));
}

void TestXFunc::jsonRoundTripKeepsChineseText()
{
    const QJsonObject info { { "name", QStringLiteral("泰塞利渲染") }, { "exe", "a \"quoted\" name.exe" }, { "mark", "" } };
    // Writing and re-reading must keep Chinese text, escaped quotes and empty strings unchanged.
    QCOMPARE(XFunc::stringToJson(XFunc::jsonToString(info)), info);
}

void TestXFunc::stringToJsonRejectsNonObjects_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("array") << R"(["exe"])";
    QTest::newRow("broken") << R"({"exe":)";
    QTest::newRow("string") << R"("exe")";
}

void TestXFunc::stringToJsonRejectsNonObjects()
{
    QFETCH(QString, text);
    // Every non-object input, even empty text, yields an empty object, the same result a valid
    // "{}" gives.
    QVERIFY(XFunc::stringToJson(text).isEmpty());
}

// `readRegValue` reads only the current user's hive, kept by the sandbox under `registryDir`. A
// missing value is invalid, and reading one creates no files.
void TestXFunc::readRegValueReadsTheCurrentUserHive()
{
    Sandbox sandbox;
    const QString shellFolders = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");

    // Absent: invalid, and nothing is created by reading.
    QVERIFY(!XFunc::readRegValue(QStringLiteral("Software\\Varnholt"), QStringLiteral("Missing")).isValid());
    QVERIFY(QDir(sandbox.registryDir()).entryList(QDir::Files).isEmpty());

    // The user's data folder is known even when nothing is stored.
    QCOMPARE(XFunc::readRegValue(shellFolders, QStringLiteral("AppData")).toString(), sandbox.dataHome());

    sandbox.registryKey(QStringLiteral("HKEY_CURRENT_USER\\") + shellFolders)
        ->setValue(QStringLiteral("AppData"), QStringLiteral("C:\\Users\\me\\AppData\\Roaming"));
    QCOMPARE(XFunc::readRegValue(shellFolders, QStringLiteral("AppData")).toString(),
        QStringLiteral("C:\\Users\\me\\AppData\\Roaming"));

    // Machine-wide values are not in the user's hive.
    sandbox.registryKey(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Varnholt"))->setValue(QStringLiteral("x"), 1);
    // A value stored under `HKEY_LOCAL_MACHINE` is invisible to `readRegValue`, even at the same
    // subkey path.
    QVERIFY(!XFunc::readRegValue(QStringLiteral("Software\\Varnholt"), QStringLiteral("x")).isValid());
}

// No `QApplication` is created, since nothing here needs widgets.
QTEST_GUILESS_MAIN(TestXFunc)
#include "test_xfunc.moc"
