// The real Installer on a payload it cannot unpack: hostile archives, a disk too small,
// a base directory it may not write. Each time it says so, exits with 1, and leaves
// nothing deployed, registered or half-written.
#include "support/hostilearchives.h"
#include "support/hostileprocess.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using HostileProcess::asNobody;
using HostileProcess::Installer;
using HostileProcess::Mount;

namespace
{

// The one install log the run left in the sandbox's temporary folder.
QString logIn(const Sandbox& sandbox)
{
    const QDir tmp(sandbox.root() + QStringLiteral("/tmp"));
    const QStringList logs
        = tmp.entryList({ QStringLiteral("TessalyInstaller-*.log") }, QDir::Files);
    return logs.size() == 1 ? tmp.filePath(logs.first()) : QString();
}

QByteArray incompressible(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(42);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

} // namespace

class TestFailurePath : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void hostilePayload_data();
    void hostilePayload();
    void diskTooSmall();
    void sideFilesCountedInFreeSpace();
    void readOnlyBaseDirectory();
    void linksPlantedAtEveryStampByAnotherUser();

private:
    // Clicks install and follows the failure path to its end: a message, exit code 1,
    // nothing left. `logged` is what the Installer's debug output says it failed with; the
    // install log's text comes back in `log`.
    void expectFailurePath(Sandbox& sandbox,
        const QString& logged = QStringLiteral("installation failed:"), QString* log = nullptr);

    HostileProcess::Screen screen;
};

void TestFailurePath::initTestCase()
{
    QString error;
    QVERIFY2(screen.start(&error), qPrintable(error));
}

void TestFailurePath::expectFailurePath(Sandbox& sandbox, const QString& logged, QString* log)
{
    const QString outside = sandbox.root() + QStringLiteral("/outside");
    writeFile(outside + QStringLiteral("/victim.txt"), "victim");
    const QStringList programFilesBefore = HostileProcess::entriesBelow(sandbox.programFiles());

    Installer installer(screen, sandbox);
    QVERIFY(installer.start());
    const QString window = installer.waitForWindow(QStringLiteral("Widget"));
    QVERIFY(!window.isEmpty());
    QVERIFY(installer.click(window, HostileProcess::installButton));

    const QString dialog = installer.waitForWindow(QStringLiteral("Form"), 180000);
    QVERIFY2(!dialog.isEmpty(), qPrintable(installer.log()));
    QVERIFY(installer.waitForLog(logged, 60000));
    QVERIFY(installer.click(dialog, HostileProcess::dialogOk));
    QVERIFY(installer.waitForExit());
    QCOMPARE(installer.exitCode(), 1);

    QCOMPARE(HostileProcess::registryValues(sandbox), QStringList());
    QCOMPARE(HostileProcess::shortcuts(sandbox), QStringList());
    QCOMPARE(HostileProcess::entriesBelow(sandbox.programFiles()), programFilesBefore);
    QCOMPARE(HostileProcess::entriesBelow(outside), QStringList(QStringLiteral("victim.txt")));
    QCOMPARE(readFile(outside + QStringLiteral("/victim.txt")), QByteArray("victim"));

    // The log in the temporary folder tells support what failed and why.
    const QString text = QString::fromUtf8(readFile(logIn(sandbox)));
    QVERIFY2(text.contains(logged), qPrintable(text)); // the debug output goes there too
    QVERIFY(text.contains(QLatin1String("message shown: ")));
    QVERIFY(text.trimmed().endsWith(QLatin1String("exit code 1")));
    QVERIFY(!text.contains(QLatin1String("step runtime files")));
    if (log)
        *log = text;
    if (logged != QLatin1String("installation failed:"))
        return;
    // The entry when the unpacking failed, the folder when the run could not make its own.
    if (text.contains(QLatin1String("installing into "))) {
        QVERIFY(text.contains(QLatin1String("step extraction: FAILED")));
        QVERIFY(text.contains(QLatin1String("failing entry \"")));
    }
    QVERIFY(text.contains(QLatin1String("Cause: ")) || text.contains(QStringLiteral("原因：")));
}

void TestFailurePath::hostilePayload_data()
{
    QTest::addColumn<QString>("name"); // of a case in the hostile battery
    for (const char* name :
        { "rooted ", "file through an absolute link entry", "NUL in a directory part",
            "CRC off by one bit", "deflate stream cut in half", "cut inside the central directory",
            "overlapping entries, 200 on one", "compression method 14" })
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestFailurePath::hostilePayload()
{
    QFETCH(QString, name);
    Sandbox sandbox;
    QByteArray payload;
    for (const Hostile::Case& c : Hostile::battery(sandbox.root() + QStringLiteral("/outside"))) {
        if (c.name.startsWith(name) && c.expect == Hostile::Expect::Refused) {
            payload = c.archive;
            break;
        }
    }
    QVERIFY(!payload.isEmpty());
    QVERIFY(HostileProcess::stage(sandbox, payload));
    expectFailurePath(sandbox);
    QVERIFY(readFile(logIn(sandbox)).contains("step extraction: FAILED"));
}

void TestFailurePath::diskTooSmall()
{
    Sandbox sandbox;
    Mount small;
    QString why;
    if (!small.mount(sandbox.programFiles(), QStringLiteral("size=1m"), &why))
        QSKIP(qPrintable(why));
    const QByteArray payload = ZipBuilder::rawArchiveBytes(ZipBuilder::RawArchive(
        { ZipBuilder::rawFile("uninstall.exe", "u"), ZipBuilder::rawDirectory("data/"),
            ZipBuilder::rawFile("data/scene.bin", incompressible(3 * 1024 * 1024)) }));
    QVERIFY(HostileProcess::stage(sandbox, payload));

    // Found before the first byte is written: no extraction, nothing below Program Files.
    QString log;
    expectFailurePath(sandbox, QStringLiteral("not enough space:"), &log);
    QCOMPARE(HostileProcess::entriesBelow(sandbox.programFiles()), QStringList());
    QVERIFY(!log.contains(QLatin1String("step extraction")));
    // The message names both sizes: 3 MiB of data and the ten small files copied beside it,
    // each in whole blocks, against a 1 MiB volume.
    QVERIFY2(log.contains(QLatin1String("needs 3.1 MB")), qPrintable(log));
    QVERIFY(log.contains(QLatin1String("only 1.0 MB free")));
}

// A small payload, but an icon beside the Installer that claims 100 MB (sparse, so it costs
// its maker nothing): the copy would fill the volume, so the run is refused before it starts.
void TestFailurePath::sideFilesCountedInFreeSpace()
{
    Sandbox sandbox;
    Mount small;
    QString why;
    if (!small.mount(sandbox.programFiles(), QStringLiteral("size=8m"), &why))
        QSKIP(qPrintable(why));
    const QByteArray payload = ZipBuilder::rawArchiveBytes(
        ZipBuilder::RawArchive({ ZipBuilder::rawFile("uninstall.exe", "u") }));
    QVERIFY(HostileProcess::stage(sandbox, payload));
    QFile icon(sandbox.appDir() + QStringLiteral("/TS.ico"));
    QVERIFY(icon.open(QIODevice::WriteOnly | QIODevice::Truncate) && icon.resize(100 << 20));
    icon.close();

    QString log;
    expectFailurePath(sandbox, QStringLiteral("not enough space:"), &log);
    QCOMPARE(HostileProcess::entriesBelow(sandbox.programFiles()), QStringList());
    QVERIFY(log.contains(QLatin1String("needs 100.0 MB")));
}

void TestFailurePath::readOnlyBaseDirectory()
{
    Sandbox sandbox;
    Mount readOnly;
    QString why;
    // Root writes through file modes, so read-only must come from the mount.
    if (!readOnly.mount(sandbox.programFiles(), QStringLiteral("ro,size=1m"), &why))
        QSKIP(qPrintable(why));
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    expectFailurePath(sandbox);
}

// The product folder is writable by everyone once installed. Another user fills it with
// links named like every versioned folder the Installer could make, all pointing at a
// folder of that user's: the Installer writes through none of them and installs under a name
// of its own.
void TestFailurePath::linksPlantedAtEveryStampByAnotherUser()
{
    if (geteuid() != 0)
        QSKIP("needs root, to run the Installer as one user and the attacker as another");
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    const QString product = sandbox.programFiles() + QStringLiteral("/Tessaly/Tessaly for Unity");
    const QString lure = sandbox.root() + QStringLiteral("/lure");
    QVERIFY(QDir().mkpath(product) && QDir().mkpath(lure));
    for (const QString& dir : { sandbox.root(), sandbox.programFiles(),
             QString(sandbox.programFiles() + QStringLiteral("/Tessaly")) })
        QVERIFY(chmod(QFile::encodeName(dir).constData(), 0755) == 0);
    for (const QString& dir : { product, lure })
        QVERIFY(chmod(QFile::encodeName(dir).constData(), 0777) == 0);
    QFile versionFile(sandbox.workDir() + QStringLiteral("/version"));
    QVERIFY(versionFile.open(QIODevice::ReadOnly));
    const QByteArray version = versionFile.readAll().trimmed();

    const QByteArray productPath = QFile::encodeName(product);
    const QByteArray lurePath = QFile::encodeName(lure);
    const int planted = asNobody([&] {
        for (int stamp = 0; stamp < 60000; ++stamp) {
            const QByteArray link = productPath + '/' + version + '.'
                + QByteArray::number(stamp).rightJustified(5, '0');
            if (symlink(lurePath.constData(), link.constData()) != 0)
                return 1;
        }
        return 0;
    });
    if (planted == 125)
        QSKIP("cannot become the user nobody here");
    QCOMPARE(planted, 0);
    QCOMPARE(QDir(product).count(), 60000u + 2u);

    // Every name the clock gives is taken: the run takes one nobody could foresee, and
    // nothing goes through the planted links.
    Installer installer(screen, sandbox);
    installer.setArguments({ QStringLiteral("/S") });
    QVERIFY(installer.start());
    QVERIFY(installer.waitForExit(180000));
    QCOMPARE(installer.exitCode(), 0);
    QCOMPARE(HostileProcess::entriesBelow(lure), QStringList());
    QCOMPARE(QDir(product).count(), 60000u + 3u);
    const QStringList own = QDir(product).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    int folders = 0;
    for (const QString& name : own)
        folders += QFileInfo(product + QLatin1Char('/') + name).isSymLink() ? 0 : 1;
    QCOMPARE(folders, 1);
}
QTEST_MAIN(TestFailurePath)
#include "test_failurepath.moc"
