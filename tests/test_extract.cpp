/*
 * Tests the zip extraction code through two entry points: ZipThread, run in its own thread while
 * an event loop records each oneOk signal and the finished signal, and KSVextractDir, called
 * directly with a QObject whose objectName changes are recorded as the names notified. Each test
 * gets a fresh temporary folder with an empty sibling folder next to the install directory. It
 * builds an archive with ZipBuilder, extracts it, and compares folder snapshots against what
 * should be there. The checks cover notification counts and order, taking back a failed run,
 * refusing hostile names and bad data, links, permissions, archive layouts, large streamed entries
 * and stopping a run.
 */
#include "engine/freespace.h"
#include "extract/extract.h"
#include "support/treesnapshot.h"
#include "support/zipbuilder.h"

#include <QDirIterator>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using ZipBuilder::Entry;
using ZipBuilder::RawArchive;
using ZipBuilder::rawDirectory;
using ZipBuilder::RawEntry;
using ZipBuilder::rawFile;

// Registering these types lets QTest data columns and QFETCH carry archive entries and whole raw
// archives.
Q_DECLARE_METATYPE(QVector<ZipBuilder::Entry>)
Q_DECLARE_METATYPE(ZipBuilder::RawEntry)
Q_DECLARE_METATYPE(QVector<ZipBuilder::RawEntry>)
Q_DECLARE_METATYPE(ZipBuilder::RawArchive)

namespace
{

// Returns a marker text rather than an empty array when the file cannot be opened, so a missing
// file cannot compare equal to an entry with empty data.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Succeeds only when every byte was written; a short write counts as a failure.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Short name for snapshotTree, used to compare whole folders before and after a run; the expected
// maps in these tests give directories the value <dir>.
QMap<QString, QByteArray> snapshot(const QString& dir)
{
    return snapshotTree(dir);
}

// Builds the event list a clean run must produce: one "ok" per written entry, with "finished"
// last. For example, 2 gives ok, ok, finished, and 0 gives only finished.
QStringList okThenFinished(int notifications)
{
    QStringList events;
    for (int i = 0; i < notifications; ++i)
        events << QStringLiteral("ok");
    return events << QStringLiteral("finished");
}

// Overrides the CRC stored for the entry so that it no longer matches the data, and extraction
// must fail on that entry.
RawEntry withCrc(RawEntry entry, quint32 crc)
{
    entry.crc = crc;
    return entry;
}

// Method 0 marks the entry as stored, uncompressed, in place of the method rawFile gives it; the
// rows below call that default deflated.
RawEntry stored(RawEntry entry)
{
    entry.method = 0;
    return entry;
}

// Random bytes take the longest to inflate and write: with several workers, whatever
// comes after such an entry in the archive is finished before it.
QByteArray slowData(int size = 6 * 1024 * 1024)
{
    // Uses a fixed seed, so the data is the same on every run and a failure can be repeated.
    QByteArray data(size, '\0');
    QRandomGenerator random(20200101);
    // size / 4 whole words cover every byte only when size is a multiple of 4; the default size
    // is, and any remainder would stay zero.
    random.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    return data;
}

} // namespace

// Each private slot is one Qt Test case, and each _data slot fills the rows its case runs once
// per; init and cleanup run around every row.
class TestExtract : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void notifiesOncePerWrittenEntry_data();
    void notifiesOncePerWrittenEntry();
    void unreadableArchiveNotifiesNothing_data();
    void unreadableArchiveNotifiesNothing();
    void entryCountComesFromCentralDirectory();
    void failureTakesBackThisRunOnly_data();
    void failureTakesBackThisRunOnly();
    void foldersAboveTheRootMadeAndTakenBack_data();
    void foldersAboveTheRootMadeAndTakenBack();
    void refusesHostileEntry_data(); // names that leave the install directory, bad data
    void refusesHostileEntry();
    void overwritesExistingFileOnlyWhenWhole();
    void symlinkEntryBecomesPlainFile();
    void doesNotWriteThroughExistingLinks_data();
    void doesNotWriteThroughExistingLinks();
    void appliesStoredPermissions();
    void readsArchiveLayouts_data();
    void readsArchiveLayouts();
    void readsSaturatedEntryCount();
    void largeFileRoundTrips();
    void manyLargeFilesRoundTrip();
    void stopEndsTheWorkers();
    void installsWhatBsdtarPacks();

private:
    struct ThreadRun {
        QStringList events; // "ok" per oneOk(), "finished" when finished() was handled
        // The thread's outcome, read only after the thread has stopped.
        ExtractionOutcome outcome;
    };
    // Runs a ZipThread on archive and dest until it finishes or a two-minute guard fires,
    // recording the signals in the order they arrive.
    ThreadRun runThread();
    // Calls KSVextractDir directly; `notified` receives the names the notifier took.
    QStringList extract(QStringList* notified, ExtractionOutcome* outcome);

    // Owns the per-test folder; resetting the pointer deletes the folder and everything in it.
    QScopedPointer<QTemporaryDir> sandbox;
    QString work; // holds only dest, sibling and the archive
    QString dest; // the install directory; not created here
    QString sibling; // next to dest; nothing may ever land here
    // The path the archive is written to; no file exists there until a test writes one.
    QString archive;
};

// A fresh folder per test, so every check of "nothing else changed" starts clean.
void TestExtract::init()
{
    // Any previous folder is deleted when the pointer takes the new one.
    sandbox.reset(new QTemporaryDir());
    QVERIFY(sandbox->isValid());
    work = sandbox->path();
    dest = work + QStringLiteral("/dest");
    sibling = work + QStringLiteral("/sibling");
    archive = work + QStringLiteral("/payload.zip");
    // Only sibling is created. dest is left for the extraction to make, so tests can check that it
    // never appears.
    QVERIFY(QDir().mkdir(sibling));
}

void TestExtract::cleanup()
{
    // Deletes the folder so that the next row's init starts from nothing.
    sandbox.reset();
}

TestExtract::ThreadRun TestExtract::runThread()
{
    // The thread object lives in this stack frame, so it must have stopped before the function
    // returns; the wait below makes sure of that or aborts.
    ZipThread thread;
    thread.setPaths(archive, dest);
    ThreadRun run;
    QEventLoop loop;
    // With the loop as context and the thread object living here, signals emitted from the running
    // thread are queued and handled by this loop.
    connect(&thread, &ZipThread::oneOk, &loop, [&run] { run.events << QStringLiteral("ok"); });
    // finished quits the loop, so anything recorded after it can only come from the processEvents
    // call below.
    connect(&thread, &QThread::finished, &loop, [&] {
        run.events << QStringLiteral("finished");
        loop.quit();
    });
    // A two-minute guard: if finished never arrives, the loop still ends and the run is marked
    // stuck.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    thread.start();
    loop.exec();
    // A run that is stuck must still end once asked to.
    if (thread.isRunning()) {
        run.events << QStringLiteral("stuck");
        thread.requestInterruption();
    }
    // Waits one more minute after the interruption request, and aborts the whole binary rather
    // than destroy a QThread that is still running.
    if (!thread.wait(60000))
        qFatal("the extraction did not stop when asked to");
    // A notification arriving late would show up after "finished".
    QCoreApplication::processEvents();
    // Read only after wait has returned, once the thread has stopped.
    run.outcome = thread.outcome();
    return run;
}

QStringList TestExtract::extract(QStringList* notified, ExtractionOutcome* outcome)
{
    QObject notifier;
    // setObjectName signals only when the name differs from the current one, so two notifications
    // of the same name in a row appear here only once.
    QSignalSpy renamed(&notifier, &QObject::objectNameChanged);
    const QStringList paths = KSVextractDir(archive, dest, &notifier, outcome);
    // Cleared and refilled on each call, so one list can be reused across several runs in a test.
    notified->clear();
    for (const QList<QVariant>& arguments : qAsConst(renamed))
        notified->append(arguments.at(0).toString());
    return paths;
}

void TestExtract::notifiesOncePerWrittenEntry_data()
{
    QTest::addColumn<QVector<Entry>>("entries");
    QTest::addColumn<int>("notifications");

    // 300 files in one folder: every one must be reported, however the work is split among
    // workers.
    QVector<Entry> many;
    for (int i = 0; i < 300; ++i)
        many.append({ QStringLiteral("files/%1.txt").arg(i), QByteArray::number(i) });
    QTest::newRow("300 files") << many << 300;
    // The directory entry and the file inside it each count as one notification, 2 in total.
    QTest::newRow("directory, then a file inside")
        << QVector<Entry> { { QStringLiteral("sub/"), {} }, { QStringLiteral("sub/a.txt"), "a" } }
        << 2;
    // A name repeated back to back is expected to be reported once. The same name with another
    // entry in between counts each time, so that row expects 3.
    QTest::newRow("same name twice in a row") << QVector<Entry> {
        { QStringLiteral("a.txt"), "first" }, { QStringLiteral("a.txt"), "second" }
    } << 1;
    QTest::newRow("same name with another between")
        << QVector<Entry> { { QStringLiteral("a.txt"), "first" }, { QStringLiteral("b.txt"), "b" },
               { QStringLiteral("a.txt"), "second" } }
        << 3;
    // The big entry is slow, so a worker may finish the small entry of the same name first. The
    // later, small one must still be the file that stays, and all three entries are reported.
    QTest::newRow("a large file, then the same name small") << QVector<Entry> {
        { QStringLiteral("d/big.bin"), slowData() }, { QStringLiteral("d/other.txt"), "other" },
        { QStringLiteral("d/big.bin"), "small" }
    } << 3;
}

void TestExtract::notifiesOncePerWrittenEntry()
{
    QFETCH(QVector<Entry>, entries);
    QFETCH(int, notifications);
    QVERIFY(ZipBuilder::writeArchive(archive, entries));

    const ThreadRun run = runThread();

    // The comparison is exact, so it also proves that no notification arrived after finished.
    QCOMPARE(run.events, okThenFinished(notifications));
    QVERIFY2(run.outcome.ok, qPrintable(run.outcome.reason));
    // Builds the expected tree by giving every parent path <dir> and letting later entries
    // overwrite earlier ones. For d/big.bin, d/other.txt, d/big.bin the map ends as d <dir>,
    // d/big.bin "small", d/other.txt "other".
    QMap<QString, QByteArray> expected; // the last entry of a name wins
    for (const Entry& entry : entries) {
        // SkipEmptyParts drops the empty part after a trailing slash, so "sub/" becomes just sub.
        const QStringList parts = entry.name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (int depth = 1; depth < parts.size(); ++depth)
            expected[parts.mid(0, depth).join(QLatin1Char('/'))] = "<dir>";
        expected[parts.join(QLatin1Char('/'))]
            = entry.name.endsWith(QLatin1Char('/')) ? QByteArray("<dir>") : entry.data;
    }
    QCOMPARE(snapshot(dest), expected);
}

void TestExtract::unreadableArchiveNotifiesNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("because");

    // No file is written in this row, so the thread finds nothing at the archive path.
    QTest::newRow("missing archive") << QByteArray() << false << QStringLiteral("not found");
    QTest::newRow("empty archive")
        << ZipBuilder::rawArchiveBytes({}) << true << QStringLiteral("no entries");
    QTest::newRow("not an archive")
        << QByteArray("plain text, no archive here") << true << QStringLiteral("cannot open");
    const QByteArray whole = ZipBuilder::rawArchiveBytes({ { rawFile("a.txt", "aaaa") } });
    // Dropping the last 10 bytes means the archive is no longer whole.
    QTest::newRow("archive cut short")
        << whole.left(whole.size() - 10) << true << QStringLiteral("damaged");
}

void TestExtract::unreadableArchiveNotifiesNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(QString, because);
    if (exists)
        QVERIFY(writeFile(archive, content));

    const ThreadRun run = runThread();

    // A run that cannot read the archive reports no entries, names no failing entry and never
    // creates dest.
    QCOMPARE(run.events, okThenFinished(0));
    QVERIFY(!run.outcome.ok);
    QVERIFY(run.outcome.entry.isEmpty());
    QVERIFY2(run.outcome.reason.contains(because), qPrintable(run.outcome.reason));
    QVERIFY(!QFileInfo::exists(dest));
}

// The count is read from the archive's directory without extracting anything; a missing file or a
// file that is not an archive counts 0.
void TestExtract::entryCountComesFromCentralDirectory()
{
    QVector<Entry> entries;
    for (int i = 0; i < 600; ++i)
        entries.append({ QStringLiteral("e%1").arg(i), "x" });
    QVERIFY(ZipBuilder::writeArchive(archive, entries));
    // setPaths can be called again on the same thread object, and each entryCount call reads the
    // archive set at that moment.
    ZipThread thread;
    thread.setPaths(archive, dest);
    QCOMPARE(thread.entryCount(), 600);

    thread.setPaths(work + QStringLiteral("/missing.zip"), dest);
    QCOMPARE(thread.entryCount(), 0);
    QVERIFY(writeFile(archive, "not an archive"));
    thread.setPaths(archive, dest);
    QCOMPARE(thread.entryCount(), 0);
}

void TestExtract::failureTakesBackThisRunOnly_data()
{
    QTest::addColumn<QVector<RawEntry>>("entries");
    QTest::addColumn<int>("notifications");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("because");

    QTest::newRow("third entry's parent is a file") << QVector<RawEntry> {
        rawFile("a.txt", "a"), rawFile("sub/b.txt", "b"), rawFile("blocker/c.txt", "c")
    } << 2 << QStringLiteral("blocker/c.txt") << QStringLiteral("in the way");
    // The third entry has a wrong CRC; the two files already written must be taken back.
    QTest::newRow("third entry fails its CRC")
        << QVector<RawEntry> { rawFile("a.txt", "a"), rawFile("sub/b.txt", "b"),
               withCrc(rawFile("sub/c.txt", "c"), 0x12345678) }
        << 2 << QStringLiteral("sub/c.txt") << QStringLiteral("CRC");
    // Declares 300 bytes for 3 bytes of data, so the entry's data ends early.
    RawEntry shortEntry = rawFile("kept/new/g.txt", "ggg");
    shortEntry.uncompressedSize = 300;
    // The big stored entry is slow to check and the later deflated one is quick. The row expects
    // the failure to name sub/big.bin, the earlier one in the archive, and only a.txt to be
    // reported.
    QTest::newRow("a large entry and a later one both fail their CRC") << QVector<RawEntry> {
        rawFile("a.txt", "a"), withCrc(stored(rawFile("sub/big.bin", slowData())), 0x12345678),
        withCrc(rawFile("sub/c.txt", "c"), 0x12345678), rawFile("d.txt", "d")
    } << 1 << QStringLiteral("sub/big.bin") << QStringLiteral("CRC");
    // kept/ already exists in dest, so the directory entry kept/new/ makes only new. Five entries
    // are reported before the short one fails, and taking back the run must remove new while
    // keeping kept and its file.
    QTest::newRow("directories first, later entry short") << QVector<RawEntry> {
        rawDirectory("d1/"), rawDirectory("d1/d2/"), rawDirectory("kept/new/"),
        rawFile("d1/d2/f.txt", "f"), rawFile("kept/new.txt", "n"), shortEntry
    } << 5 << QStringLiteral("kept/new/g.txt") << QStringLiteral("ends after");
}

void TestExtract::failureTakesBackThisRunOnly()
{
    QFETCH(QVector<RawEntry>, entries);
    QFETCH(int, notifications);
    QFETCH(QString, failing);
    QFETCH(QString, because);
    QVERIFY(ZipBuilder::writeRawArchive(archive, { entries }));
    // These files exist before the run, and taking back the run must leave them exactly as they
    // were.
    QVERIFY(QDir().mkpath(dest + QStringLiteral("/kept")));
    QVERIFY(writeFile(dest + QStringLiteral("/kept/inner.txt"), "inner"));
    QVERIFY(writeFile(dest + QStringLiteral("/keep.txt"), "mine"));
    QVERIFY(writeFile(dest + QStringLiteral("/blocker"), "in the way"));
    const QMap<QString, QByteArray> before = snapshot(dest);

    const ThreadRun run = runThread();

    QCOMPARE(run.events, okThenFinished(notifications));
    QVERIFY(!run.outcome.ok);
    QCOMPARE(run.outcome.entry, failing);
    QVERIFY2(run.outcome.reason.contains(because), qPrintable(run.outcome.reason));
    // The whole tree, including the files that were there before, must match the snapshot taken
    // before the run.
    QCOMPARE(snapshot(dest), before);
}

void TestExtract::foldersAboveTheRootMadeAndTakenBack_data()
{
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("throughLink"); // the part already there above is a link

    QTest::newRow("kept when the run succeeds") << false << false;
    QTest::newRow("taken back when it fails") << true << false;
    QTest::newRow("through a link above, taken back") << true << true;
}

void TestExtract::foldersAboveTheRootMadeAndTakenBack()
{
    QFETCH(bool, fails);
    QFETCH(bool, throughLink);
    QVector<RawEntry> entries { rawFile("a.txt", "a") };
    if (fails)
        entries.append(withCrc(rawFile("b.txt", "b"), 0x12345678));
    QVERIFY(ZipBuilder::writeRawArchive(archive, { entries }));
    // above is either sibling or a link to it inside work; dest then lies two new folders below
    // it, which the run has to create.
    const QString above = throughLink ? work + QStringLiteral("/link") : sibling;
    if (throughLink)
        QVERIFY(QFile::link(sibling, above));
    // The snapshot covers all of work, so folders made above dest are part of the comparison.
    const QMap<QString, QByteArray> before = snapshot(work);
    dest = above + QStringLiteral("/new1/new2/dest");

    QStringList notified;
    ExtractionOutcome outcome;
    const QStringList paths = extract(&notified, &outcome);

    // On failure new1 and new2 must be removed as well, not only dest.
    QCOMPARE(outcome.ok, !fails);
    if (fails) {
        QCOMPARE(snapshot(work), before);
    } else {
        // paths lists each written file as a full path below dest.
        QCOMPARE(paths, QStringList { dest + QStringLiteral("/a.txt") });
        QCOMPARE(readAll(dest + QStringLiteral("/a.txt")), QByteArray("a"));
    }
}

void TestExtract::refusesHostileEntry_data()
{
    QTest::addColumn<RawEntry>("entry");
    QTest::addColumn<QString>("because");

    // Every row uses the same content, so only the name or the fields set below differ.
    auto named = [](const QByteArray& name) { return rawFile(name, "hostile"); };
    const QString climbs = QStringLiteral("climbs out");
    QTest::newRow("parent") << named("../sibling/x") << climbs;
    QTest::newRow("climb after a directory") << named("a/../../sibling/x") << climbs;
    QTest::newRow("parent, backslashes") << named("..\\sibling\\x") << climbs;
    QTest::newRow("climb, backslashes") << named("a\\..\\..\\sibling\\x") << climbs;
    QTest::newRow("climb, mixed separators") << named("a/..\\../sibling/x") << climbs;
    // A part made of three dots is expected to be refused for its dots rather than as a climb.
    QTest::newRow("parent with trailing dots") << named(".../sibling/x") << QStringLiteral("dots");
    // The test itself replaces @SIBLING@ with sibling's absolute path, because that folder is only
    // known once the test runs.
    QTest::newRow("absolute") << named("@SIBLING@/x") << QStringLiteral("absolute");
    QTest::newRow("absolute, backslash") << named("\\x") << QStringLiteral("absolute");
    const QString drive = QStringLiteral("drive letter");
    // C:x has no separator after the colon and is still refused as a drive letter.
    QTest::newRow("drive letter") << named("C:x") << drive;
    QTest::newRow("drive letter and slash") << named("C:/x") << drive;
    QTest::newRow("drive letter and backslash") << named("c:\\x") << drive;
    // The explicit length keeps the NUL and the 16 characters after it in the name: 5 + 1 + 16 =
    // 22. Without the length, the array would stop at the NUL.
    const QByteArray withNul("x.txt\0/../../sibling/x", 22);
    QTest::newRow("NUL in a UTF-8 name") << named(withNul) << QStringLiteral("NUL");
    RawEntry legacy = named(withNul);
    // Clearing all flags turns this into the legacy-name row, and the NUL must be refused there
    // too.
    legacy.flags = 0;
    QTest::newRow("NUL in a legacy name") << legacy << QStringLiteral("NUL");
    QTest::newRow("empty name") << named("") << QStringLiteral("empty");
    QTest::newRow("dot alone") << named(".") << QStringLiteral("itself");
    // aux is expected to be refused even below a folder and with an extension.
    QTest::newRow("Windows device") << named("sub/aux.txt") << QStringLiteral("device");

    // 27 characters repeated 50 times gives 1350 bytes, which deflate can shrink, so the stored
    // and deflated rows read different data.
    const QByteArray text = QByteArray("some text that compresses, ").repeated(50);
    const RawEntry deflated = rawFile("bad.bin", text);
    const RawEntry plain = stored(rawFile("bad.bin", text));
    QTest::newRow("CRC mismatch, stored") << withCrc(plain, 0xdeadbeef) << QStringLiteral("CRC");
    QTest::newRow("CRC mismatch, deflated")
        << withCrc(deflated, 0xdeadbeef) << QStringLiteral("CRC");
    RawEntry shortPlain = plain;
    // Declares 100 bytes more than the 1350 that are there.
    shortPlain.uncompressedSize = quint32(text.size() + 100);
    QTest::newRow("stored data shorter than declared")
        << shortPlain << QStringLiteral("ends after");
    RawEntry shortDeflated = deflated;
    shortDeflated.uncompressedSize = quint32(text.size() + 100);
    QTest::newRow("deflated data shorter than declared")
        << shortDeflated << QStringLiteral("ends after");
    RawEntry damaged = deflated;
    // Replaces the compressed bytes with 64 bytes of 0xff, which the row expects to be refused as
    // damaged.
    damaged.payload = QByteArray(64, '\xff');
    QTest::newRow("damaged deflate stream") << damaged << QStringLiteral("damaged");
    // Beyond 1 MiB the data is streamed, and from 4 MiB also written behind: the same
    // checks must hold piece by piece.
    for (const int size : { 3 << 20, 6 << 20 }) {
        // size / 20 + 1 copies of the 20-byte line cover size, and truncate cuts the data to
        // exactly size; for 3 MiB that is 157287 copies, or 3145740 bytes cut to 3145728.
        QByteArray large = QByteArray("large library code, ").repeated(size / 20 + 1);
        large.truncate(size);
        const RawEntry big = rawFile("big.dll", large);
        // Row names must differ, so the size in MiB, 3 or 6, is appended.
        const QString mib = QStringLiteral(", %1 MiB").arg(size >> 20);
        QTest::newRow(qPrintable(QStringLiteral("CRC mismatch") + mib))
            << withCrc(big, 0xdeadbeef) << QStringLiteral("CRC");
        QTest::newRow(qPrintable(QStringLiteral("CRC mismatch, stored") + mib))
            << withCrc(stored(big), 0xdeadbeef) << QStringLiteral("CRC");
        RawEntry longer = big;
        // Declares half the real size, so inflating produces more than was declared.
        longer.uncompressedSize = quint32(size / 2);
        QTest::newRow(qPrintable(QStringLiteral("inflates beyond its declared size") + mib))
            << longer << QStringLiteral("longer than its declared size");
        RawEntry shorter = big;
        shorter.uncompressedSize = quint32(size + 100);
        QTest::newRow(qPrintable(QStringLiteral("shorter than declared") + mib))
            << shorter << QStringLiteral("ends after");
        RawEntry cut = big;
        // Keeps only the first 1000 compressed bytes, so the stream ends before the declared size
        // is reached.
        cut.payload = ZipBuilder::deflateRaw(large).left(1000);
        QTest::newRow(qPrintable(QStringLiteral("deflate stream cut short") + mib))
            << cut << QStringLiteral("ends after");
    }
    RawEntry encrypted = plain;
    // Adds the lowest flag bit on top of the existing flags; the row expects the entry to be
    // refused as encrypted.
    encrypted.flags |= 0x0001;
    QTest::newRow("encrypted") << encrypted << QStringLiteral("encrypted");
    RawEntry bzip2 = plain;
    // Both method rows, 12 and 99, expect a refusal whose reason mentions the method.
    bzip2.method = 12;
    QTest::newRow("bzip2 method") << bzip2 << QStringLiteral("method");
    RawEntry unknown = plain;
    unknown.method = 99;
    QTest::newRow("unknown method") << unknown << QStringLiteral("method");
}

void TestExtract::refusesHostileEntry()
{
    QFETCH(RawEntry, entry);
    QFETCH(QString, because);
    // Only the absolute row holds the marker; for every other row, replace changes nothing.
    entry.name.replace("@SIBLING@", sibling.toUtf8());
    // first.txt comes first, so each run writes something before the hostile entry, and taking
    // back the run has work to do.
    QVERIFY(ZipBuilder::writeRawArchive(archive, { { rawFile("first.txt", "1"), entry } }));

    QStringList notified;
    ExtractionOutcome outcome;
    const QStringList paths = extract(&notified, &outcome);

    QVERIFY(paths.isEmpty());
    QVERIFY(!outcome.ok);
    QVERIFY2(outcome.reason.contains(because), qPrintable(outcome.reason));
    // first.txt is still reported, even though its file is later taken back.
    QCOMPARE(notified, QStringList { QStringLiteral("first.txt") });
    // No partial file, the run's own folder is gone, and nothing landed beside it.
    QCOMPARE(snapshot(work).keys(),
        QStringList({ QStringLiteral("payload.zip"), QStringLiteral("sibling") }));
}

void TestExtract::overwritesExistingFileOnlyWhenWhole()
{
    QVERIFY(QDir().mkpath(dest));
    const QString file = dest + QStringLiteral("/app.cfg");
    QVERIFY(writeFile(file, "old"));
    QStringList notified;
    ExtractionOutcome outcome;

    // A broken new version must not replace the old file, so the old content stays.
    QVERIFY(ZipBuilder::writeRawArchive(
        archive, { { withCrc(rawFile("app.cfg", "broken new"), 0xdeadbeef) } }));
    QVERIFY(extract(&notified, &outcome).isEmpty());
    QVERIFY(!outcome.ok);
    QCOMPARE(snapshot(dest), (QMap<QString, QByteArray> { { QStringLiteral("app.cfg"), "old" } }));

    // A good entry replaces the file, and its path is returned once.
    QVERIFY(ZipBuilder::writeRawArchive(archive, { { rawFile("app.cfg", "new") } }));
    QCOMPARE(extract(&notified, &outcome), QStringList { file });
    QVERIFY(outcome.ok);
    QCOMPARE(snapshot(dest), (QMap<QString, QByteArray> { { QStringLiteral("app.cfg"), "new" } }));

    // Both replace the file that is there; the later entry is the one that stays.
    QVERIFY(ZipBuilder::writeRawArchive(
        archive, { { rawFile("app.cfg", slowData()), rawFile("app.cfg", "newest") } }));
    // Each entry returns the same path. notified is not checked here because the spy would show
    // the repeated name only once.
    QCOMPARE(extract(&notified, &outcome), QStringList({ file, file }));
    QVERIFY(outcome.ok);
    QCOMPARE(
        snapshot(dest), (QMap<QString, QByteArray> { { QStringLiteral("app.cfg"), "newest" } }));
}

void TestExtract::symlinkEntryBecomesPlainFile()
{
    // Stored, so the link target is the entry's data exactly as written.
    RawEntry link = stored(rawFile("bin/current", "../../sibling/target"));
    // These attributes mark the entry as a link with mode 0777; the extractor must write the
    // target text as an ordinary file.
    link.externalAttr = ZipBuilder::unixAttributes(0120777);
    QVERIFY(ZipBuilder::writeRawArchive(archive, { { link } }));

    QStringList notified;
    ExtractionOutcome outcome;
    extract(&notified, &outcome);

    QVERIFY2(outcome.ok, qPrintable(outcome.reason));
    const QFileInfo written(dest + QStringLiteral("/bin/current"));
    QVERIFY(!written.isSymLink());
    QVERIFY(written.isFile());
    QCOMPARE(readAll(written.filePath()), QByteArray("../../sibling/target"));
    QVERIFY(!(written.permissions() & QFile::WriteOther)); // a link's 0777 is not copied
}

void TestExtract::doesNotWriteThroughExistingLinks_data()
{
    QTest::addColumn<QString>("link"); // below dest
    QTest::addColumn<QString>("target"); // below sibling
    QTest::addColumn<QByteArray>("entry");

    // An empty target makes the link point at sibling itself, so out is a link to a folder outside
    // dest.
    QTest::newRow("link to a directory on the way") << "out"
                                                    << "" << QByteArray("out/x.txt");
    // The link sits below a real folder, so the check must cover every part of the path, not only
    // the first.
    QTest::newRow("link deeper on the way") << "real/deep"
                                            << "" << QByteArray("real/deep/x.txt");
    QTest::newRow("link to a file as the file") << "f.txt"
                                                << "f.txt" << QByteArray("f.txt");
    // none.txt does not exist in sibling, so the link dangles, and following it would create a
    // file outside dest.
    QTest::newRow("dangling link as the file") << "g.txt"
                                               << "none.txt" << QByteArray("g.txt");
}

void TestExtract::doesNotWriteThroughExistingLinks()
{
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(QByteArray, entry);
    QVERIFY(QDir().mkpath(dest + QStringLiteral("/real")));
    QVERIFY(writeFile(sibling + QStringLiteral("/f.txt"), "outside"));
    // QFile::link takes the target first and the link's own name second.
    QVERIFY(QFile::link(sibling + QLatin1Char('/') + target, dest + QLatin1Char('/') + link));
    QVERIFY(ZipBuilder::writeRawArchive(archive, { { rawFile(entry, "through the link") } }));
    const QMap<QString, QByteArray> before = snapshot(work);

    QStringList notified;
    ExtractionOutcome outcome;
    QVERIFY(extract(&notified, &outcome).isEmpty());

    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.entry, QString::fromUtf8(entry));
    // Nothing may change anywhere in work, including sibling/f.txt.
    QCOMPARE(snapshot(work), before);
}

void TestExtract::appliesStoredPermissions()
{
    const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const auto group = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup;
    const auto other = QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions modeBits = owner | group | other;
    const auto r = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto x = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QVERIFY(ZipBuilder::writeArchive(archive,
        { { QStringLiteral("bin/"), {}, owner | QFile::ReadGroup | QFile::ExeGroup },
            { QStringLiteral("bin/tool"), "#!/bin/sh\n", r | x | QFile::WriteOwner },
            { QStringLiteral("doc.txt"), "doc",
                QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup },
            { QStringLiteral("locked.txt"), "locked", QFile::ReadOwner },
            { QStringLiteral("sealed/"), {}, QFile::ReadOwner | QFile::ExeOwner },
            { QStringLiteral("sealed/in.txt"), "in", QFile::ReadOwner } }));

    QStringList notified;
    ExtractionOutcome outcome;
    extract(&notified, &outcome);
    QVERIFY2(outcome.ok, qPrintable(outcome.reason));

    // Masks out the Qt user-permission bits, leaving only the nine owner, group and other bits.
    auto modeOf = [&](const char* path) {
        return QFileInfo(dest + QLatin1Char('/') + QLatin1String(path)).permissions() & modeBits;
    };
    QCOMPARE(modeOf("bin"), owner | QFile::ReadGroup | QFile::ExeGroup);
    QCOMPARE(modeOf("bin/tool"), r | x | QFile::WriteOwner);
    QCOMPARE(modeOf("doc.txt"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // The owner keeps read and write (and search on folders), so the tree stays removable.
    QCOMPARE(modeOf("locked.txt"), QFile::ReadOwner | QFile::WriteOwner);
    // sealed asked for read and search only, but the owner also gets write.
    QCOMPARE(modeOf("sealed"), owner);
    // Removing the tree checks that sealed and its read-only file can still be deleted.
    QVERIFY(QDir(dest).removeRecursively());
}

void TestExtract::readsArchiveLayouts_data()
{
    QTest::addColumn<RawArchive>("archive");
    QTest::addColumn<QStringList>("paths"); // relative to dest, in archive order

    const RawEntry a = rawFile("a.txt", QByteArray("alpha ").repeated(100));
    const RawEntry b = rawFile("sub/b.txt", "beta");
    QTest::newRow("deflated") << RawArchive { { a, b } } << QStringList { "a.txt", "sub/b.txt" };
    QTest::newRow("stored") << RawArchive { { stored(a), stored(b) } }
                            << QStringList { "a.txt", "sub/b.txt" };
    RawEntry described = a;
    // Sets the data-descriptor flag on a, so its sizes and CRC follow its data.
    described.flags |= 0x0008;
    QTest::newRow("data descriptor")
        << RawArchive { { described, b } } << QStringList { "a.txt", "sub/b.txt" };
    // 40 copies of an 8-byte text put 320 bytes of junk before the first entry.
    QTest::newRow("junk before the archive")
        << RawArchive { { a, b }, QByteArray("MZ stub ").repeated(40), {} }
        << QStringList { "a.txt", "sub/b.txt" };
    QTest::newRow("junk after the archive") << RawArchive { { a, b }, {},
        QByteArray("trailing junk") } << QStringList { "a.txt", "sub/b.txt" };
    RawEntry backslashed = b;
    // Backslashes are read as separators, so the file is written as sub/inner/b.txt.
    backslashed.name = "sub\\inner\\b.txt";
    QTest::newRow("backslash separators")
        << RawArchive { { backslashed } } << QStringList { "sub/inner/b.txt" };
    RawEntry dotted = b;
    // Dot parts and empty parts are dropped, so ./sub//./b.txt is written as sub/b.txt.
    dotted.name = "./sub//./b.txt";
    QTest::newRow("dot parts and doubled slashes")
        << RawArchive { { dotted } } << QStringList { "sub/b.txt" };
}

void TestExtract::readsArchiveLayouts()
{
    QFETCH(RawArchive, archive);
    QFETCH(QStringList, paths);
    // this->archive is the path member, because the local archive from QFETCH hides it.
    QVERIFY(ZipBuilder::writeRawArchive(this->archive, archive));

    QStringList notified;
    ExtractionOutcome outcome;
    const QStringList written = extract(&notified, &outcome);

    QVERIFY2(outcome.ok, qPrintable(outcome.reason));
    QStringList expected;
    for (const QString& path : paths)
        expected << dest + QLatin1Char('/') + path;
    QCOMPARE(written, expected);
    QStringList storedNames;
    for (const RawEntry& entry : archive.entries)
        storedNames << QString::fromUtf8(entry.name);
    // Notifications carry each name as it is stored in the archive, backslashes and dot parts
    // included, not the cleaned path.
    QCOMPARE(notified, storedNames);
    // Pairs each written path with its entry by index, which relies on both lists being in archive
    // order.
    for (int i = 0; i < archive.entries.size(); ++i)
        QCOMPARE(readAll(written.at(i)), archive.entries.at(i).data);
}

// More than 65,534 entries without zip64 records: the end record's 16-bit count says
// 0xFFFF, and only the directory's size tells where it ends.
void TestExtract::readsSaturatedEntryCount()
{
    const QVector<RawEntry> entries { rawFile("a.txt", "alpha"), rawFile("sub/b.txt", "beta"),
        rawFile("c.txt", "gamma") };
    QByteArray bytes = ZipBuilder::rawArchiveBytes(RawArchive { entries });
    // Searches from the end for the signature of the end record.
    const int end = bytes.lastIndexOf("PK\x05\x06");
    QVERIFY(end >= 0);
    // Overwrites the four bytes at offset 8 of that record, which hold both 16-bit entry counts,
    // with 0xFF. The counts then read 0xFFFF while the directory still holds 3 entries.
    bytes.replace(end + 8, 4, QByteArray(4, '\xFF'));
    QVERIFY(writeFile(archive, bytes));

    QStringList notified;
    ExtractionOutcome outcome;
    const QStringList written = extract(&notified, &outcome);

    QVERIFY2(outcome.ok, qPrintable(outcome.reason));
    QCOMPARE(notified, QStringList({ "a.txt", "sub/b.txt", "c.txt" }));
    QCOMPARE(readAll(dest + QStringLiteral("/c.txt")), QByteArray("gamma"));
    // payloadSize must also cope with the saturated count. Its bytes equal the data lengths added
    // up: alpha, beta and gamma give 5 + 4 + 5 = 14.
    QCOMPARE(payloadSize(archive).bytes, qint64(5 + 4 + 5));
}

void TestExtract::largeFileRoundTrips()
{
    // 5 MiB plus 123 bytes is past the 4 MiB point at which writing happens behind the reading.
    // Because 123 is not a multiple of 4, the last 3 bytes stay zero.
    QByteArray data(5 * 1024 * 1024 + 123, '\0');
    QRandomGenerator random(20200101);
    random.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    QVERIFY(ZipBuilder::writeArchive(archive, { { QStringLiteral("big/blob.bin"), data } }));

    const ThreadRun run = runThread();

    QCOMPARE(run.events, okThenFinished(1));
    QVERIFY2(run.outcome.ok, qPrintable(run.outcome.reason));
    QVERIFY(readAll(dest + QStringLiteral("/big/blob.bin")) == data);
}

// Many entries of several MiB, like a client's libraries: each is written from blocks
// handed to a writer thread of its own, and more such entries than there are blocks must
// not wait for blocks that never come back.
namespace
{
// 40 entries, each 5 MiB plus its index in bytes, so every size differs and each file's text
// carries its index.
QVector<Entry> manyLargeEntries()
{
    QVector<Entry> entries;
    for (int i = 0; i < 40; ++i) {
        // The explicit length takes exactly the 15 characters of the literal, without its
        // terminating NUL.
        const QByteArray line = QByteArray::number(i) + QByteArray(": library code ", 15);
        QByteArray data = line.repeated(5 * 1024 * 1024 / line.size() + 1);
        data.truncate(5 * 1024 * 1024 + i);
        entries.append({ QStringLiteral("bin/lib%1.dll").arg(i), data });
    }
    return entries;
}
} // namespace

void TestExtract::manyLargeFilesRoundTrip()
{
    const QVector<Entry> entries = manyLargeEntries();
    QVERIFY(ZipBuilder::writeArchive(archive, entries));

    const ThreadRun run = runThread();

    // One ok per entry, 40 of them, then finished.
    QCOMPARE(run.events, okThenFinished(entries.size()));
    QVERIFY2(run.outcome.ok, qPrintable(run.outcome.reason));
    for (const Entry& entry : entries)
        QVERIFY2(readAll(dest + QLatin1Char('/') + entry.name) == entry.data, qPrintable(entry.name));
}

// An ending session asks the thread to stop: the workers give up the entries they are
// writing, and what the run wrote is taken back. The request comes from the extracting
// thread itself as the first entry is reported, while the others are still being written.
void TestExtract::stopEndsTheWorkers()
{
    QVERIFY(ZipBuilder::writeArchive(archive, manyLargeEntries()));
    ExtractionOutcome outcome;
    QStringList written;
    // KSVextractDir runs on a thread of its own, so requestInterruption on the current thread
    // reaches the extraction itself.
    QScopedPointer<QThread> thread(QThread::create([&] {
        QObject notifier;
        // DirectConnection runs the lambda inside the notification, on the extracting thread, so
        // the stop request comes at the first reported entry.
        connect(
            &notifier, &QObject::objectNameChanged, &notifier,
            [] { QThread::currentThread()->requestInterruption(); }, Qt::DirectConnection);
        written = KSVextractDir(archive, dest, &notifier, &outcome);
    }));
    thread->start();
    if (!thread->wait(120000))
        qFatal("the extraction did not stop when asked to");

    QVERIFY2(!outcome.ok, "every entry was written after the request to stop");
    QVERIFY2(outcome.reason.startsWith(QStringLiteral("stopped")), qPrintable(outcome.reason));
    QVERIFY(written.isEmpty());
    // dest must not exist afterwards, so every folder the run made is gone as well.
    QVERIFY(!QFileInfo::exists(dest));
    // sibling must still be empty after the stopped run.
    QCOMPARE(snapshot(sibling), (QMap<QString, QByteArray> {}));
}

// bsdtar, like Windows' own "tar -a -cf files.zip .", stores "./" as the first entry.
void TestExtract::installsWhatBsdtarPacks()
{
    const QString tree = work + QStringLiteral("/tree");
    QVERIFY(QDir().mkpath(tree + QStringLiteral("/docs")));
    QVERIFY(writeFile(tree + QStringLiteral("/uninstall.exe"), "u"));
    QVERIFY(writeFile(tree + QStringLiteral("/docs/readme.txt"), "read me"));
    QProcess bsdtar;
    bsdtar.setWorkingDirectory(tree);
    // -a picks the archive format from the .zip suffix of the archive path, and "." adds the
    // tree's contents under names that begin with ./.
    bsdtar.start(QStringLiteral("bsdtar"),
        { QStringLiteral("-a"), QStringLiteral("-cf"), archive, QStringLiteral(".") });
    QVERIFY2(bsdtar.waitForFinished(30000) && bsdtar.exitCode() == 0,
        qPrintable(bsdtar.errorString() + QString::fromLocal8Bit(bsdtar.readAllStandardError())));
    QVERIFY(QDir(tree).removeRecursively());

    QStringList notified;
    ExtractionOutcome outcome;
    extract(&notified, &outcome);
    QVERIFY2(outcome.ok, qPrintable(outcome.entry + QStringLiteral(": ") + outcome.reason));
    // The ./ entry must produce nothing of its own: dest holds only docs, its file and
    // uninstall.exe.
    QCOMPARE(snapshot(dest),
        (QMap<QString, QByteArray> { { QStringLiteral("docs"), "<dir>" },
            { QStringLiteral("docs/readme.txt"), "read me" },
            { QStringLiteral("uninstall.exe"), "u" } }));
}

// Runs the tests without a GUI application object; the .moc include supplies the Q_OBJECT code for
// a class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestExtract)
#include "test_extract.moc"
