// What an edition, a version text and a single Windows name may hold before any of them
// becomes part of a path the elevated Installer writes.
#include "edition/edition.h"
#include "edition/versionfile.h"
#include "support/sandbox.h"
#include "edition/windowsname.h"

#include <QTemporaryDir>
#include <QtTest>

class TestEdition : public QObject
{
    Q_OBJECT
private slots:
    void windowsName_data();
    void windowsName();
    void editionCheck_data();
    void editionCheck();
    void versionFile_data();
    void versionFile();
};

void TestEdition::windowsName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");

    // The accepted rows fix the edges: a device name blocks a name only as the whole part before
    // the first dot, so "CONSOLE.txt", "x.CON" and the two-digit "COM10" pass, and 255 characters
    // is the longest length accepted.
    QTest::newRow("plain file") << "Tessaly.exe" << true;
    QTest::newRow("Chinese") << QStringLiteral("泰塞利渲染") << true;
    QTest::newRow("spaces inside, dot first") << ".Tessaly for Unity" << true;
    QTest::newRow("dots inside") << "a..b" << true;
    QTest::newRow("device name as a prefix only") << "CONSOLE.txt" << true;
    QTest::newRow("port with two digits") << "COM10" << true;
    QTest::newRow("device name after the first dot") << "x.CON" << true;
    QTest::newRow("255 characters") << QString(255, QLatin1Char('n')) << true;

    // Each row from here on expects a refusal. "256 characters" sits one past the accepted 255,
    // and the one-character "." and the two-character ".." are refused on their own, while "a..b"
    // above passes.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("256 characters") << QString(256, QLatin1Char('n')) << false;
    QTest::newRow(".") << "." << false;
    QTest::newRow("..") << ".." << false;
    QTest::newRow("trailing dot") << "Tessaly." << false;
    QTest::newRow("trailing space") << "Tessaly " << false;
    // One row per reserved character, each placed between two letters: ':' gives the row "holds :"
    // with the name "a:b". qPrintable turns the tag into the const char* that newRow takes.
    for (const char c : { '/', '\\', ':', '<', '>', '"', '|', '?', '*' })
        QTest::newRow(qPrintable(QStringLiteral("holds %1").arg(QLatin1Char(c))))
            << QStringLiteral("a%1b").arg(QLatin1Char(c)) << false;
    QTest::newRow("alternate data stream") << "Tessaly.exe:payload" << false;
    QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << false;
    QTest::newRow("line break") << "a\nb" << false;
    // A control character at the end of the name, with no character after it, must still be
    // refused.
    QTest::newRow("unit separator") << "a\x1f" << false;
    // Device names are refused in any letter case, with one or more extensions ("nul.tar.gz"),
    // with a space before the dot ("CON .txt") and with a leading space (" aux.log").
    for (const char* device : { "CON", "con", "PRN", "AUX", "NUL", "COM0", "com9", "LPT1", "lpt9",
             "CONIN$", "conout$", "CON.txt", "nul.tar.gz", "CON .txt", " aux.log" })
        QTest::newRow(device) << QString::fromLatin1(device) << false;
    // The superscript digits one, two and three must count like ordinary port digits, so "COM¹" is
    // refused just as a COM port name with a plain digit is.
    QTest::newRow("COM with superscript one") << QStringLiteral("COM\u00b9") << false;
    QTest::newRow("LPT with superscript two, extension")
        << QStringLiteral("lpt\u00b2.log") << false;
    QTest::newRow("COM with superscript three") << QStringLiteral("COM\u00b3") << false;
}

void TestEdition::windowsName()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QString reason;
    // Both results are checked, so a refusal with no reason fails the row, and so does a reason
    // written for a name that is accepted.
    QCOMPARE(isValidWindowsName(name, &reason), valid);
    QCOMPARE(reason.isEmpty(), valid);
}

void TestEdition::editionCheck_data()
{
    QTest::addColumn<QStringList>("values"); // exe, name, nameEN, third
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("refused"); // the key named, empty when the edition is usable

    const QString name = QStringLiteral("泰塞利渲染");
    // 96 letters plus ".exe" is exactly 100 characters, the longest exe name accepted; the row
    // "exe of 101 characters" puts one more 't' in front of it.
    const QString hundred = QString(96, QLatin1Char('t')) + QStringLiteral(".exe");
    // In these rows, chinese true leaves nameEN unchecked (even "a/b" passes), and chinese false
    // (English) leaves name unchecked, so it may be empty. An empty third is accepted.
    QTest::newRow("general edition") << QStringList { "Tessaly.exe", name, "", "" } << true << "";
    QTest::newRow("Brimlo in English, no Chinese name")
        << QStringList { "TessalyBR.exe", "", "Tessaly for Unity", "Brimlo" } << false << "";
    QTest::newRow("partner folder key")
        << QStringList { "Tessaly.exe", name, "", "QDN" } << true << "";
    QTest::newRow("English name not used in Chinese")
        << QStringList { "Tessaly.exe", name, "a/b", "" } << true << "";
    QTest::newRow("exe of 100 characters") << QStringList { hundred, name, "", "" } << true << "";

    // Each row names the one key that unusableKey must return. With both exe and name empty, exe
    // is reported, so exe is checked before name.
    QTest::newRow("exe empty") << QStringList { "", name, "", "" } << true << "exe";
    QTest::newRow("exe of 101 characters")
        << QStringList { QLatin1Char('t') + hundred, name, "", "" } << true << "exe";
    QTest::newRow("exe climbing out")
        << QStringList { "..\\..\\evil.exe", name, "", "" } << true << "exe";
    QTest::newRow("exe in a subfolder")
        << QStringList { "bin/Tessaly.exe", name, "", "" } << true << "exe";
    QTest::newRow("exe as a data stream")
        << QStringList { "Tessaly.exe:x", name, "", "" } << true << "exe";
    QTest::newRow("exe a device") << QStringList { "NUL.exe", name, "", "" } << true << "exe";
    QTest::newRow("exe and name empty: exe first")
        << QStringList { "", "", "", "" } << true << "exe";
    QTest::newRow("name empty") << QStringList { "Tessaly.exe", "", "Tessaly", "" } << true
                                << "name";
    QTest::newRow("name with a line break")
        << QStringList { "Tessaly.exe", "Tess\naly", "", "" } << true << "name";
    QTest::newRow("name ending in a dot")
        << QStringList { "Tessaly.exe", "Tessaly.", "", "" } << true << "name";
    QTest::newRow("English name empty in English")
        << QStringList { "Tessaly.exe", name, "", "" } << false << "nameEN";
    QTest::newRow("English name with a wildcard")
        << QStringList { "Tessaly.exe", name, "Tessaly*", "" } << false << "nameEN";
    // The third value must pass as a single Windows name, so path climbing, "..", a trailing space
    // and a device name are each refused.
    QTest::newRow("partner key climbing out")
        << QStringList { "Tessaly.exe", name, "", "..\\..\\Windows" } << true << "third";
    QTest::newRow("partner key ..")
        << QStringList { "Tessaly.exe", name, "", ".." } << true << "third";
    QTest::newRow("partner key with a trailing space")
        << QStringList { "Tessaly.exe", name, "", "QDN " } << true << "third";
    QTest::newRow("partner key a device")
        << QStringList { "Tessaly.exe", name, "", "AUX" } << true << "third";
}

void TestEdition::editionCheck()
{
    QFETCH(QStringList, values);
    QFETCH(bool, chinese);
    QFETCH(QString, refused);
    Edition edition;
    edition.exe = values.at(0);
    edition.name = values.at(1);
    edition.nameEN = values.at(2);
    edition.third = values.at(3);
    QString reason;
    // The returned key is compared as text, and an empty key means the edition is usable; reason
    // must be filled exactly when a key is returned.
    QCOMPARE(edition.unusableKey(chinese, &reason), refused);
    QCOMPARE(reason.isEmpty(), refused.isEmpty());
}

void TestEdition::versionFile_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<QString>("version"); // empty: counts as missing

    QTest::newRow("plain") << QByteArray("2.1.0") << "2.1.0";
    // Surrounding quotes and a CRLF line end are removed before the version is checked, so the
    // quoted line yields plain "2.1.0".
    QTest::newRow("quoted, with a line end") << QByteArray("\"2.1.0\"\r\n") << "2.1.0";
    QTest::newRow("letters, dash and underscore") << QByteArray("2.1.0-beta_3") << "2.1.0-beta_3";
    // 32 characters is the longest version accepted; the row "33 characters" just after the
    // accepted rows is refused.
    QTest::newRow("32 characters") << QByteArray(32, '7') << QString(32, QLatin1Char('7'));

    // Every row from here expects an empty result, which the reader treats the same as a missing
    // file, including oversized input, more than one line, non-ASCII and invalid UTF-8.
    QTest::newRow("no file") << QByteArray() << "";
    QTest::newRow("only quotes") << QByteArray("\"\"\n") << "";
    QTest::newRow("33 characters") << QByteArray(33, '7') << "";
    QTest::newRow("1 MB") << QByteArray(1024 * 1024, '7') << "";
    QTest::newRow("climbing with backslashes") << QByteArray("..\\..\\..\\x") << "";
    QTest::newRow("climbing with slashes") << QByteArray("../x") << "";
    QTest::newRow("..") << QByteArray("..") << "";
    QTest::newRow("trailing dot") << QByteArray("2.1.") << "";
    QTest::newRow("two lines") << QByteArray("2.1.0\nbeta\n") << "";
    QTest::newRow("space inside") << QByteArray("2.1 beta") << "";
    QTest::newRow("Chinese") << QByteArray("2.1测试版") << "";
    QTest::newRow("not UTF-8") << QByteArray("2.1\xff\xfe") << "";
    // The version goes in front of a dot in the installed folder's name (the end-to-end test
    // expects "2.1.0." as its start), so "COM1" would give a device name with an extension.
    QTest::newRow("a device with the stamp's dot after it") << QByteArray("COM1") << "";
    QTest::newRow("a drive") << QByteArray("C:") << "";
}

void TestEdition::versionFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, version);
    // The temporary folder and its file are removed when dir goes out of scope at the end of each
    // row. A null content skips writing, so readVersionFile meets a path with no file.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/version");
    if (!content.isNull())
        writeFile(path, content);
    QCOMPARE(readVersionFile(path), version);
}

QTEST_GUILESS_MAIN(TestEdition)
#include "test_edition.moc"
