// Configuration as it is found in the wild: a TS.ini that is binary, huge, in the wrong
// encoding or not a file; registry "info" that is no JSON object; odd version files; and
// install directories with spaces and Chinese characters. Missing values read empty,
// nothing crashes, and an edition that cannot name its files is refused by the key at fault.
#include "app/installeredition.h"
#include "ui/widget.h"
#include "platform/platform.h"
#include "support/formchild.h"
#include "support/recordingtools.h"
#include "support/sandbox.h"
#include "support/zipbuilder.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTextCodec>
#include <QtTest>

using Info = QList<QPair<QString, QString>>;

namespace
{

// The edition the Installer would install from its own folder, as the tests compare it.
InstallerEdition loadEdition()
{
    // Sandbox points applicationDir at its own app folder (the edition tests compare the two), so
    // this loads whatever the current test wrote there.
    return InstallerEdition::load(InstallerEdition::applicationDir());
}

// The order matches the tests' expected column (exe, third, name, nameEN, mark, lang), so one list
// comparison shows every wrong value at once.
QStringList valuesOf(const Edition& edition)
{
    return { edition.exe, edition.third, edition.name, edition.nameEN, edition.mark, edition.lang };
}

// Passes the edition's own language rule, so the key checked for the name follows lang. An empty
// answer means no key is at fault; in the 10 MB of filler row, lang is empty and name is set, so
// the answer is "".
QString refusedKeyOf(const Edition& edition)
{
    return edition.unusableKey(edition.isChinese());
}

// Reads the third value straight from the edition file in the application folder, apart from the
// edition already loaded.
QString thirdNow()
{
    return InstallerEdition::thirdOfEditionFile(InstallerEdition::applicationDir());
}

// Seeded, so each row gets the same bytes on every run and a failure repeats. bounded(256) yields
// 0 to 255, so any byte, NUL included, can occur.
QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// Encodes text the way the edition file is decoded, so a Chinese value written with it must read
// back unchanged.
QByteArray gb2312(const QString& text)
{
    return QTextCodec::codecForName("GB2312")->fromUnicode(text);
}

// Non-ASCII display name, used wherever a value must survive a change of encoding.
const QString name = QStringLiteral("泰塞利渲染");
// Holds an earlier installation's edition as JSON under "info", and the InstallDir written by an
// install.
const QString settingsKey
    = QStringLiteral("HKEY_CURRENT_USER\\Software\\Varnholt\\TessalyKSV\\Settings");
// Entries below it are read as "TessalyKSV/installDir" and "TessalyKSV/DisplayVersion".
const QString uninstallKey
    = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
// The autostart value is named after the client executable.
const QString runKey
    = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");

} // namespace

class TestBadInput : public QObject
{
    Q_OBJECT
private slots:
    void editionFile_data();
    void editionFile();
    void editionFileIsADirectory();
    void registryInfo_data();
    void registryInfo();
    void versionFile_data();
    void versionFile();
    void installDirectoryWithSpacesAndChinese_data();
    void installDirectoryWithSpacesAndChinese();
};

// When every value reads empty ("none"), the refused key is exe.
void TestBadInput::editionFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected"); // exe, third, name, nameEN, mark, lang
    QTest::addColumn<QString>("refused"); // the key an installation would be refused for

    const QStringList none { "", "", "", "", "", "" };
    QTest::newRow("empty") << QByteArray() << none << "exe";
    // 64 KiB of random bytes with no [info] header: nothing is taken, and nothing crashes.
    QTest::newRow("binary") << randomBytes(64 * 1024, 7) << none << "exe";
    // Every '=' is blanked, so no line after the header can form a key and a value.
    QTest::newRow("binary after the group header")
        << "[info]\n" + randomBytes(64 * 1024, 11).replace('=', ' ') << none << "exe";
    // exe and third are given, but outside any [info] group they read empty.
    QTest::newRow("no [info] group")
        << QByteArray("exe=Tessaly.exe\nthird=Brimlo\n") << none << "exe";
    // 260000 lines of 40 bytes make 10,400,000 bytes of filler ahead of the real keys. The keys
    // are still found, and the GB2312 name reads back intact.
    QTest::newRow("10 MB of other keys, then the values")
        << "[info]\n" + QByteArray("filler=0123456789abcdef0123456789abcdef\n").repeated(260000)
            + gb2312(
                QStringLiteral("exe=Tessaly.exe\nname=") + name + QStringLiteral("\nmark=m1\n"))
        << QStringList { "Tessaly.exe", "", name, "", "m1", "" } << "";
    // 10 MiB of 'N' is kept whole as nameEN. With lang en_us the edition is not Chinese, so nameEN
    // is the key checked, and it is the one refused.
    QTest::newRow("one value of 10 MB")
        << "[info]\nexe=Tessaly.exe\nnameEN=" + QByteArray(10 * 1024 * 1024, 'N') + "\nlang=en_us\n"
        << QStringList { "Tessaly.exe", "", "", QString(10 * 1024 * 1024, QLatin1Char('N')), "",
               "en_us" }
        << "nameEN";
    // Read as GB2312 whatever it holds: ASCII values survive, the Chinese name does not.
    const QByteArray utf8Name = name.toUtf8();
    // The UTF-8 bytes come back as their GB2312 reading. CRLF line ends still split the keys, and
    // the non-empty name leaves nothing refused.
    QTest::newRow("UTF-8 instead of GB2312")
        << "[info]\r\nexe=Tessaly.exe\r\nname=" + utf8Name + "\r\nthird=QDN\r\n"
        << QStringList { "Tessaly.exe", "QDN",
               QTextCodec::codecForName("GB2312")->toUnicode(utf8Name), "", "", "" }
        << "";
    // The explicit length of 37 keeps the NUL and the bytes after it, which the plain char*
    // constructor would cut off. The value keeps all 12 characters, yet exe is refused.
    QTest::newRow("NUL inside a value")
        << QByteArray("[info]\nexe=Tess\0aly.exe\nname=Tessaly\n", 37)
        << QStringList { QString::fromLatin1("Tess\0aly.exe", 12), "", "Tessaly", "", "", "" }
        << "exe";
}

// Writes the raw bytes as TS.ini and checks the loaded values, the refused key, a fresh read of
// third and that the edition counts as found.
void TestBadInput::editionFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    QFETCH(QString, refused);
    Sandbox sandbox;
    writeFile(sandbox.appDir() + QStringLiteral("/TS.ini"), content);

    const InstallerEdition source = loadEdition();

    QCOMPARE(valuesOf(source.edition()), expected);
    QCOMPARE(refusedKeyOf(source.edition()), refused);
    // Column 1 of the expected list is third.
    QCOMPARE(thirdNow(), expected.at(1));
    // The file exists in every row, so garbage inside it still counts as found.
    QVERIFY(source.isFound());
}

// Present but unreadable as a file: the edition file wins over the registry and reads empty.
void TestBadInput::editionFileIsADirectory()
{
    Sandbox sandbox;
    // Makes TS.ini a directory with a child folder, so the name exists but cannot be opened as a
    // file.
    QVERIFY(QDir().mkpath(sandbox.appDir() + QStringLiteral("/TS.ini/sub")));
    // Had the registry been consulted, exe would read registry.exe.
    sandbox.registryKey(settingsKey)
        ->setValue(QStringLiteral("info"), QStringLiteral(R"({"exe":"registry.exe"})"));

    // All values are empty, so the registry edition was not used.
    QCOMPARE(valuesOf(loadEdition().edition()), (QStringList { "", "", "", "", "", "" }));
    QCOMPARE(thirdNow(), QString());
}

void TestBadInput::registryInfo_data()
{
    QTest::addColumn<QVariant>("info");
    QTest::addColumn<QStringList>("expected"); // exe, third, name, nameEN, mark, lang
    QTest::addColumn<QString>("refused"); // the key an installation would be refused for

    const QStringList none { "", "", "", "", "", "" };
    // Truncated, unquoted text that does not parse as JSON.
    QTest::newRow("not JSON") << QVariant(QStringLiteral("{exe: Tessaly.exe")) << none << "exe";
    QTest::newRow("empty") << QVariant(QString()) << none << "exe";
    // Valid JSON, but a string rather than an object.
    QTest::newRow("JSON string") << QVariant(QStringLiteral(R"("exe")")) << none << "exe";
    // 4096 random bytes decoded as Latin-1, so any of the 256 code points can occur.
    QTest::newRow("binary") << QVariant(QString::fromLatin1(randomBytes(4096, 3))) << none << "exe";
    // The value is stored as a list, not a string, so the reader gets a type it does not expect.
    QTest::newRow("stored as a list")
        << QVariant(QStringList { "exe", "Tessaly.exe" }) << none << "exe";
    // Object, boolean and number members read empty, while string members (mark, lang) are kept.
    // exe is empty, so it is refused.
    QTest::newRow("objects and numbers as members")
        << QVariant(QStringLiteral(
               R"({"exe":{"name":"a.exe"},"third":true,"name":1.5,"mark":"m","lang":"en_us"})"))
        << QStringList { "", "", "", "", "m", "en_us" } << "exe";
    // JSON with a repeated member: the later value is the one read.
    QTest::newRow("duplicate members, last wins")
        << QVariant(QStringLiteral(R"({"exe":"first.exe","exe":"second.exe","name":"T"})"))
        << QStringList { "second.exe", "", "T", "", "", "" } << "";
    // A 10 MiB name is kept whole but refused. lang is empty, so the edition is Chinese and name
    // is the key checked.
    QTest::newRow("10 MB member") << QVariant(QStringLiteral(R"({"exe":"Tessaly.exe","name":")")
        + QString(10 * 1024 * 1024, QChar(0x6e32)) + QStringLiteral("\"}"))
                                  << QStringList { "Tessaly.exe", "",
                                         QString(10 * 1024 * 1024, QChar(0x6e32)), "", "", "" }
                                  << "name";
    // A relative path with ".." is read as is for third, and third is then refused.
    QTest::newRow("partner key naming a path")
        << QVariant(QStringLiteral(R"({"exe":"Tessaly.exe","name":"T","third":"..\\..\\x"})"))
        << QStringList { "Tessaly.exe", "..\\..\\x", "T", "", "", "" } << "third";
}

void TestBadInput::registryInfo()
{
    QFETCH(QVariant, info);
    QFETCH(QStringList, expected);
    QFETCH(QString, refused);
    Sandbox sandbox;
    // An earlier installation, repeated from its own folder without TS.ini.
    const QString appDir = sandbox.root() + QStringLiteral("/TessalyKSV/2.1.0.12345");
    QVERIFY(QDir().mkpath(appDir));
    // Redirects applicationDir to that folder before loading.
    InstallerEdition::setApplicationDirForTesting(appDir);
    // Registers an install folder for the edition under the Uninstall key, alongside the info
    // value.
    sandbox.registryKey(uninstallKey)
        ->setValue(QStringLiteral("TessalyKSV/installDir"), QStringLiteral("C:\\T\\TessalyKSV\\1"));
    // The QVariant is stored as it is, so the list row reaches the reader as a list.
    sandbox.registryKey(settingsKey)->setValue(QStringLiteral("info"), info);

    const Edition edition = loadEdition().edition();

    QCOMPARE(valuesOf(edition), expected);
    QCOMPARE(refusedKeyOf(edition), refused);
}

void TestBadInput::versionFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("version"); // the Uninstall entry's DisplayVersion

    // Texts that are no version count as missing and stop the Installer before its window.
    QTest::newRow("quoted, with a line end") << QByteArray("\"2.1.0\"\r\n") << "2.1.0";
    // Quotes are dropped even between the parts, and the blanks, tab and line ends around them are
    // trimmed.
    QTest::newRow("quotes inside and blanks around")
        << QByteArray(" \t\"2\".\"1\".0 \n\n") << "2.1.0";
    // Adjacent literals keep the escape from taking the following '2' as another hex digit. The
    // three byte-order-mark bytes are skipped.
    QTest::newRow("UTF-8 with a byte-order mark") << QByteArray("\xef\xbb\xbf"
                                                                "2.1.0")
                                                  << QStringLiteral("2.1.0");
    // The explicit length of 8 keeps the NUL, and the version is read only up to it.
    QTest::newRow("NUL inside: read up to it") << QByteArray("2.1\0beta", 8) << "2.1";
}

// Runs a full install through the window and checks the version the program list shows.
void TestBadInput::versionFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, version);
    Sandbox sandbox;
    sandbox.placeInstallerFiles();
    sandbox.writeEditionFile({ { "exe", "Tessaly.exe" }, { "name", name } });
    sandbox.writeVersion(content);
    // A minimal payload: only the uninstaller, with one byte of content.
    QVERIFY(ZipBuilder::writeArchive(
        sandbox.appDir() + QStringLiteral("/files.zip"), { { "uninstall.exe", "u" } }));
    // Records calls to explorer from a fakebin folder below the sandbox, for the length of the
    // test.
    RecordingTools tools(sandbox.root() + QStringLiteral("/fakebin"), { "explorer" });

    Widget window;
    window.show();
    QVERIFY(installAndWaitForFinish(&window, 60000));

    auto uninstall = sandbox.registryKey(uninstallKey);
    QCOMPARE(uninstall->value(QStringLiteral("TessalyKSV/DisplayVersion")).toString(), version);
    // The version names the folder of this installation.
    const QString dir = uninstall->value(QStringLiteral("TessalyKSV/installDir")).toString();
    // The install folder is <programFiles>\Tessaly\TessalyKSV\<version>. followed by more text, so
    // a "2.1" version gives a prefix ending in "\2.1.".
    QVERIFY2(dir.startsWith(sandbox.programFiles() + QStringLiteral("\\Tessaly\\TessalyKSV\\")
                 + version + QLatin1Char('.')),
        qPrintable(dir));
    // fsPath turns the registered Windows-style path into one this file system opens.
    QVERIFY(QFileInfo(Platform::fsPath(dir) + QStringLiteral("/uninstall.exe")).isFile());
}

void TestBadInput::installDirectoryWithSpacesAndChinese_data()
{
    QTest::addColumn<QString>("programFiles"); // below the sandbox

    QTest::newRow("spaces") << "Program Files (x86)";
    QTest::newRow("Chinese") << QStringLiteral("程序文件");
    // Leading, trailing and doubled spaces, plus a curly apostrophe, in one folder name.
    QTest::newRow("Chinese, spaces and a quote-like character")
        << QStringLiteral(" 程序 文件 ’s  dir ");
}

void TestBadInput::installDirectoryWithSpacesAndChinese()
{
    QFETCH(QString, programFiles);
    Sandbox sandbox;
    const QString base = sandbox.root() + QLatin1Char('/') + programFiles;
    QVERIFY(QDir().mkpath(base));
    // The default install location is derived from PROGRAMFILES. UTF-8 keeps the Chinese folder
    // name intact.
    qputenv("PROGRAMFILES", base.toUtf8());
    sandbox.placeInstallerFiles();
    sandbox.writeEditionFile({ { "exe", "Tessaly.exe" }, { "name", name } });
    // The nested payload file tests a space and Chinese characters inside the archive as well.
    QVERIFY(ZipBuilder::writeArchive(sandbox.appDir() + QStringLiteral("/files.zip"),
        { { "uninstall.exe", "u" }, { QStringLiteral("文档 目录/说明.txt"), "doc" } }));
    RecordingTools tools(sandbox.root() + QStringLiteral("/fakebin"), { "explorer" });

    Widget window;
    window.show();
    QVERIFY(installAndWaitForFinish(&window, 60000));

    const QString dir
        = sandbox.registryKey(settingsKey)->value(QStringLiteral("InstallDir")).toString();
    // The expected prefix carries the version 2.1.0 that the sandbox's installer files give.
    QVERIFY2(
        dir.startsWith(base + QStringLiteral("\\Tessaly\\TessalyKSV\\2.1.0.")), qPrintable(dir));
    const QString client = dir + QStringLiteral("\\Tessaly.exe");
    QCOMPARE(
        readFile(Platform::fsPath(dir) + QStringLiteral("/文档 目录/说明.txt")), QByteArray("doc"));
    QVERIFY(QFileInfo(Platform::fsPath(client)).isFile());
    // On this platform the desktop .lnk is checked as a symbolic link, named after the edition and
    // pointing at the client.
    QCOMPARE(QFileInfo(sandbox.desktop() + QLatin1Char('/') + name + QStringLiteral(".lnk"))
                 .symLinkTarget(),
        Platform::fsPath(client));
    // Quoted, so the path stays one argument.
    QCOMPARE(sandbox.registryKey(runKey)->value(QStringLiteral("Tessaly.exe")).toString(),
        QLatin1Char('"') + client + QStringLiteral("\" RegAutoRun"));
    // The parent of the versioned folder must be writable by others.
    QVERIFY(QFileInfo(QFileInfo(Platform::fsPath(dir)).absolutePath()).permissions()
        & QFile::WriteOther);
}

// QTEST_MAIN creates a full application object, which the shown Widget needs.
QTEST_MAIN(TestBadInput)
#include "test_badinput.moc"
