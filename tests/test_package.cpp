// The signed package manifest: a folder is the vendor's only when every file in it is listed
// with its size and digest, and the list is signed with a key the Installer carries. Packages
// are signed here as the vendor's packaging signs them, with scripts/package-manifest and the
// test key.
#include "package/manifest.h"
#include "package/packagecheck.h"
#include "package/signature.h"
#include "support/hostileprocess.h"

#include <QtTest>

#include <sys/stat.h>

using PackageCheck::Verdict;

namespace
{

QString keyFile(const char* suffix)
{
    // The keys live in the source tree: suffix "pub" gives the public half, and "sec" gives the
    // secret half used for signing.
    return QStringLiteral(INSTALLER_SOURCE_DIR "/tests/keys/test-only-package-key.") + QLatin1String(suffix);
}

QList<PackageSignature::PublicKey> testKeys()
{
    PackageSignature::PublicKey key;
    QString error;
    // An unreadable test key stops the whole run with qFatal, since no check here means anything
    // without it.
    if (!PackageSignature::parsePublicKey(readFile(keyFile("pub")), &key, &error))
        qFatal("%s", qPrintable(error));
    return { key };
}

// Signs the folder's manifest with `secretKey`; false when the script failed.
bool signFolder(const QString& folder, const QString& secretKey = keyFile("sec"))
{
    QProcess script;
    // The script gets the folder and the secret key path; afterwards the folder holds manifest and
    // manifest.minisig, the files that the rows below flip or remove.
    script.start(QStringLiteral(INSTALLER_SOURCE_DIR "/scripts/package-manifest"),
        { folder, secretKey });
    // A timeout after 60 s counts as failure, as does a nonzero exit; stderr is logged to show
    // why.
    if (!script.waitForFinished(60000) || script.exitCode() != 0) {
        qWarning("%s", script.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A package of a few files, one of them larger than the checker reads at a time.
void writePackage(const QString& folder)
{
    // 3 × 1048576 + 17 = 3145745 bytes.
    QByteArray archive(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < archive.size(); ++i)
        archive[i] = char((quint32(i) * 7919u) >> 3);
    writeFile(folder + QStringLiteral("/files.zip"), archive);
    writeFile(folder + QStringLiteral("/TS.ini"), "[info]\nexe=TessalyKSV.exe\n");
    writeFile(folder + QStringLiteral("/version"), "1.2.3");
    writeFile(folder + QStringLiteral("/Modrakesetup.exe"), "add-on installer");
    // A zero-length file is listed too, so removing it must also be caught.
    writeFile(folder + QStringLiteral("/empty"), QByteArray());
}

void flipByte(const QString& path, qint64 at)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // A negative offset counts from the end: -1 is the last byte and -3 the third from last.
    if (at < 0)
        at += file.size();
    QVERIFY(file.seek(at));
    char c = 0;
    QVERIFY(file.getChar(&c));
    // getChar moved the position on by one, so seek back before writing.
    QVERIFY(file.seek(at));
    // XOR with 0x20 always changes the byte, for example 'a' to 'A', while the file keeps its
    // size, so only its digest differs.
    QVERIFY(file.putChar(char(c ^ 0x20)));
}

} // namespace

class TestPackage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void signedPackageIsVerified();
    void changedPackageIsRefused_data();
    void changedPackageIsRefused();
    void folderWithoutManifestIsUnverified();
    void manifestThatIsNoManifest_data();
    void manifestThatIsNoManifest();
    void releaseBuildInstallsOnlyTheVendorsPackage_data();
    void releaseBuildInstallsOnlyTheVendorsPackage();
    void plainBuildLogsAnUnverifiedFolder();

private:
    // Started once in initTestCase and handed to both Installer runs in this class.
    HostileProcess::Screen screen;
};

void TestPackage::initTestCase()
{
    // QFAIL in initTestCase skips every test, since signing needs minisign.
    if (QStandardPaths::findExecutable(QStringLiteral("minisign")).isEmpty())
        QFAIL("minisign is missing: run scripts/setup");
    QString error;
    QVERIFY2(screen.start(&error), qPrintable(error));
}

void TestPackage::signedPackageIsVerified()
{
    QTemporaryDir dir;
    writePackage(dir.path());
    QVERIFY(signFolder(dir.path()));
    const PackageCheck::Result result = PackageCheck::check(dir.path(), testKeys());
    QCOMPARE(result.reason, QString());
    QCOMPARE(result.verdict, Verdict::Verified);
}

void TestPackage::changedPackageIsRefused_data()
{
    QTest::addColumn<QString>("change"); // "flip", "add", "remove", "resign", "unsign"
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("at"); // where a byte is flipped; from the end when negative
    // Each of the four signed files gets two rows, its first and its last byte, so changes at both
    // ends of every file are covered.
    for (const char* file : { "files.zip", "TS.ini", "version", "Modrakesetup.exe" }) {
        QTest::addRow("first byte of %s", file) << "flip" << file << qint64(0);
        QTest::addRow("last byte of %s", file) << "flip" << file << qint64(-1);
    }
    // Offset 2 × 1048576 + 5 = 2097157 lies inside the 3145745-byte files.zip, beyond its first 2
    // MiB.
    QTest::newRow("a byte past the first block of files.zip") << "flip" << "files.zip"
                                                             << qint64(2 * 1024 * 1024 + 5);
    QTest::newRow("a file added") << "add" << "Modrakesetup.dll" << qint64(0);
    // A name ending in ".txt" is planted empty by the add branch below, so an unlisted file must
    // be refused even with no content.
    QTest::newRow("an empty file added") << "add" << "version.txt" << qint64(0);
    QTest::newRow("a file missing") << "remove" << "Modrakesetup.exe" << qint64(0);
    QTest::newRow("an empty file missing") << "remove" << "empty" << qint64(0);
    QTest::newRow("a byte of the manifest") << "flip" << "manifest" << qint64(-3);
    QTest::newRow("a byte of the signature") << "flip" << "manifest.minisig" << qint64(-5);
    QTest::newRow("the signature missing") << "remove" << "manifest.minisig" << qint64(0);
    QTest::newRow("signed with another key") << "resign" << QString() << qint64(0);
}

// Each change that makes the folder another than the vendor's, one at a time.
void TestPackage::changedPackageIsRefused()
{
    QFETCH(QString, change);
    QFETCH(QString, file);
    QFETCH(qint64, at);
    QTemporaryDir dir;
    writePackage(dir.path());
    QVERIFY(signFolder(dir.path()));
    const QString path = dir.path() + QLatin1Char('/') + file;
    // flip, add and remove all act on the folder after it was signed; for "resign" the path is
    // unused and the whole folder is signed again instead.
    if (change == QLatin1String("flip"))
        flipByte(path, at);
    else if (change == QLatin1String("add"))
        writeFile(path, file.endsWith(QLatin1String(".txt")) ? QByteArray() : "planted");
    else if (change == QLatin1String("remove"))
        QVERIFY(QFile::remove(path));
    if (change == QLatin1String("resign")) {
        QTemporaryDir keys;
        QProcess generate;
        // -G makes a fresh key pair, -W without a password, in the temporary folder; re-signing
        // with its secret half yields a valid signature that the carried test key cannot check.
        generate.start(QStringLiteral("minisign"),
            { QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"),
                keys.filePath(QStringLiteral("other.pub")), QStringLiteral("-s"),
                keys.filePath(QStringLiteral("other.sec")) });
        QVERIFY(generate.waitForFinished(60000) && generate.exitCode() == 0);
        QVERIFY(signFolder(dir.path(), keys.filePath(QStringLiteral("other.sec"))));
    }
    const PackageCheck::Result result = PackageCheck::check(dir.path(), testKeys());
    QCOMPARE(result.verdict, Verdict::Refused);
    QVERIFY(!result.reason.isEmpty());
}

void TestPackage::folderWithoutManifestIsUnverified()
{
    QTemporaryDir dir;
    writePackage(dir.path());
    // With no manifest at all the verdict is Unverified, not Refused.
    QCOMPARE(PackageCheck::check(dir.path(), testKeys()).verdict, Verdict::Unverified);
    // A signed manifest with no key to check it against verifies nothing either.
    QVERIFY(signFolder(dir.path()));
    QCOMPARE(PackageCheck::check(dir.path(), {}).verdict, Verdict::Unverified);
}

void TestPackage::manifestThatIsNoManifest_data()
{
    // 64 lower-case characters, the digest form the parser accepts; each row breaks one rule of a
    // text that starts with the header "package manifest 1" followed by lines of "size digest
    // name\n".
    const QByteArray digest(64, 'a');
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no header") << QByteArray("3 " + digest + " a\n");
    QTest::newRow("no final line end") << QByteArray("package manifest 1\n3 " + digest + " a");
    QTest::newRow("a name with a folder") << QByteArray("package manifest 1\n3 " + digest + " x/a\n");
    // Names clash without regard to case: "a" and "A" count as the same file.
    QTest::newRow("a name twice, in another case")
        << QByteArray("package manifest 1\n3 " + digest + " a\n3 " + digest + " A\n");
    QTest::newRow("the manifest itself") << QByteArray("package manifest 1\n3 " + digest + " manifest\n");
    QTest::newRow("a negative size") << QByteArray("package manifest 1\n-3 " + digest + " a\n");
    QTest::newRow("a short digest") << QByteArray("package manifest 1\n3 " + digest.left(62) + " a\n");
    QTest::newRow("an upper-case digest")
        << QByteArray("package manifest 1\n3 " + QByteArray(64, 'A') + " a\n");
    // Twenty nines, more digits than the 19 of the largest signed 64-bit value.
    QTest::newRow("a size beyond any file")
        << QByteArray("package manifest 1\n99999999999999999999 " + digest + " a\n");
}

void TestPackage::manifestThatIsNoManifest()
{
    QFETCH(QByteArray, text);
    QVector<ManifestEntry> entries;
    QString error;
    QVERIFY(!PackageManifest::parse(text, &entries, &error));
    QVERIFY(!error.isEmpty());
}

void TestPackage::releaseBuildInstallsOnlyTheVendorsPackage_data()
{
    QTest::addColumn<QString>("change"); // what is done to the staged, signed package
    QTest::addColumn<int>("exitCode");
    QTest::newRow("as signed") << QString() << 0;
    // Exit code 13 goes with a package that is not the vendor's and 10 with a folder that is not
    // safe, as the log check below pairs them.
    QTest::newRow("a byte of files.zip changed") << "files.zip" << 13;
    QTest::newRow("a byte of TS.ico changed") << "TS.ico" << 13;
    QTest::newRow("a runtime file added") << "add" << 13;
    QTest::newRow("SPCache missing") << "SPCache" << 13;
    QTest::newRow("no manifest") << "manifest" << 13;
    // Intact, but in a folder every user may write: what was verified could be replaced.
    QTest::newRow("the folder writable by all") << "open" << 10;
    QTest::newRow("TS.ini writable by all") << "TS.ini open" << 10;
}

// The Installer as a release build makes it: a package as signed installs; any change to it
// is refused before anything is written.
void TestPackage::releaseBuildInstallsOnlyTheVendorsPackage()
{
    QFETCH(QString, change);
    QFETCH(int, exitCode);
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    // The staged Installer is replaced by the release build before signing, so the manifest lists
    // the binary that actually runs.
    const QString installer = sandbox.appDir() + QStringLiteral("/TessalyInstaller");
    QVERIFY(QFile::remove(installer));
    QVERIFY(QFile::copy(QStringLiteral(INSTALLER_BIN_DIR "/TessalyInstallerRelease"), installer));
    QVERIFY(signFolder(sandbox.appDir()));
    // The change column is decoded here: "add" plants an extra DLL, "SPCache" or "manifest"
    // deletes that file, "open" sets the folder to mode 0777, "X open" sets file X to 0666, any
    // other name flips its last byte, and empty leaves the package as signed.
    const QString changed = sandbox.appDir() + QLatin1Char('/') + change;
    if (change == QLatin1String("add"))
        writeFile(sandbox.appDir() + QStringLiteral("/Qt5Network.dll"), "planted");
    else if (change == QLatin1String("SPCache") || change == QLatin1String("manifest"))
        QVERIFY(QFile::remove(changed));
    else if (change == QLatin1String("open"))
        QVERIFY(chmod(QFile::encodeName(sandbox.appDir()).constData(), 0777) == 0);
    else if (change.endsWith(QLatin1String(" open")))
        QVERIFY(chmod(QFile::encodeName(changed.section(QLatin1Char(' '), 0, 0)).constData(), 0666) == 0);
    else if (!change.isEmpty())
        flipByte(changed, -1);

    const QString log = sandbox.root() + QStringLiteral("/install.log");
    HostileProcess::Installer run(screen, sandbox);
    run.setArguments({ QStringLiteral("/S"), QStringLiteral("/LOG=") + log });
    QVERIFY(run.start());
    // On a timeout the process output is printed, since the log may not be complete.
    QVERIFY2(run.waitForExit(120000), qPrintable(run.log()));
    const QString logged = QString::fromUtf8(readFile(log));
    QVERIFY2(run.exitCode() == exitCode, qPrintable(logged));
    if (exitCode == 0) {
        QVERIFY2(logged.contains(QStringLiteral("package verified")), qPrintable(logged));
        return;
    }
    QVERIFY2(logged.contains(exitCode == 10 ? QStringLiteral("the Installer's folder is not safe")
                                            : QStringLiteral("is not the vendor's package")),
        qPrintable(logged));
    // A refusal must leave nothing behind: no entries under Program Files and no registry values.
    QCOMPARE(HostileProcess::entriesBelow(sandbox.programFiles()), QStringList());
    QCOMPARE(HostileProcess::registryValues(sandbox), QStringList());
}

void TestPackage::plainBuildLogsAnUnverifiedFolder()
{
    // Here the staged Installer is used as is and the folder is never signed; the run still ends
    // with exit 0 and logs that no manifest was found.
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    const QString log = sandbox.root() + QStringLiteral("/install.log");
    HostileProcess::Installer run(screen, sandbox);
    run.setArguments({ QStringLiteral("/S"), QStringLiteral("/LOG=") + log });
    QVERIFY(run.start());
    QVERIFY2(run.waitForExit(120000), qPrintable(run.log()));
    QCOMPARE(run.exitCode(), 0);
    const QString logged = QString::fromUtf8(readFile(log));
    QVERIFY2(logged.contains(QStringLiteral("the Installer's folder is unverified: no package "
                                            "manifest beside the Installer")),
        qPrintable(logged));
}

QTEST_MAIN(TestPackage)
#include "test_package.moc"
