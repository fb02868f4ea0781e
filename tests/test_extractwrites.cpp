// Unpacking when the disk refuses the data: files are written on a thread of their own, and a
// write that fails there must still name its entry, stop the notifications before it and take
// everything back. A file size limit on the process makes every write past it fail.
#include "extract/extract.h"
#include "extract/writebehind.h"
#include "support/zipbuilder.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

using ZipBuilder::Entry;

Q_DECLARE_METATYPE(QVector<ZipBuilder::Entry>)

namespace
{

QMap<QString, QByteArray> snapshot(const QString& dir)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(
        dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        tree[QDir(dir).relativeFilePath(path)] = it.fileInfo().isDir()
            ? QByteArray("<dir>")
            : (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return tree;
}

// Text that deflates well but not to nothing, so large entries stay small archives.
QByteArray text(int size, char seed)
{
    QByteArray bytes;
    bytes.reserve(size + 64);
    for (int line = 0; bytes.size() < size; ++line)
        bytes += QByteArray::number(line * 7919 + seed) + " lorem ipsum " + seed + '\n';
    bytes.resize(size);
    return bytes;
}

// Writes past `bytes` into any one file fail with EFBIG instead of ending the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        applied = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    bool ok() const { return applied; }

private:
    rlimit saved {};
    void (*previousHandler)(int) = nullptr;
    bool applied = false;
};

constexpr int limit = 256 * 1024;

// Ends the test process with a failure when it is not disarmed in time, so that a test
// that would hang fails instead.
class Watchdog
{
public:
    explicit Watchdog(std::chrono::seconds bound)
        : thread([this, bound] {
            std::unique_lock<std::mutex> guard(lock);
            if (!disarmed.wait_for(guard, bound, [this] { return done; }))
                qFatal("still running after %d s: hangs", int(bound.count()));
        })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            done = true;
        }
        disarmed.notify_one();
        thread.join();
    }

private:
    std::mutex lock;
    std::condition_variable disarmed;
    bool done = false;
    std::thread thread;
};

} // namespace

class TestExtractWrites : public QObject
{
    Q_OBJECT
private slots:
    void failedWriteNamesItsEntry_data();
    void failedWriteNamesItsEntry();
    // More workers writing large files behind than there are blocks to write them in.
    void manyWorkersEndWhenWritesFail();
    // A worker waiting for a block while the others give theirs back through a failed write.
    void blockWaiterWokenByFailedWrites();
    void blockWaiterEndsWhenCancelled();
};

void TestExtractWrites::failedWriteNamesItsEntry_data()
{
    QTest::addColumn<QVector<Entry>>("entries");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("notifications");

    QTest::newRow("middle file of three") << QVector<Entry> { { "a.txt", text(1000, 'a') },
        { "sub/b.bin", text(limit + 1, 'b') }, { "c.txt", text(1000, 'c') } }
                                          << QStringLiteral("sub/b.bin") << 1;
    // Spans several write blocks, so the failure comes while later ones are still queued.
    QTest::newRow("large file after a directory")
        << QVector<Entry> { { "d/", {} }, { "d/small.txt", text(100, 's') },
               { "d/large.bin", text(4 * limit, 'l') }, { "d/after.txt", text(100, 't') } }
        << QStringLiteral("d/large.bin") << 2;
    // Large enough to be written behind, on a thread apart from the one inflating it.
    QTest::newRow("large file written behind") << QVector<Entry> { { "a.txt", text(1000, 'a') },
        { "big/large.bin", text(24 * limit, 'L') }, { "c.txt", text(1000, 'c') } }
                                               << QStringLiteral("big/large.bin") << 1;
    QTest::newRow("replacing an existing file")
        << QVector<Entry> { { "keep.txt", text(limit + 1, 'k') } } << QStringLiteral("keep.txt")
        << 0;
}

void TestExtractWrites::failedWriteNamesItsEntry()
{
    QFETCH(QVector<Entry>, entries);
    QFETCH(QString, failing);
    QFETCH(int, notifications);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString archive = work.filePath(QStringLiteral("payload.zip"));
    const QString dest = work.filePath(QStringLiteral("dest"));
    QVERIFY(ZipBuilder::writeArchive(archive, entries));
    QVERIFY(QDir().mkpath(dest));
    QFile kept(dest + QStringLiteral("/keep.txt"));
    QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write("earlier") == 7);
    kept.close();
    const QMap<QString, QByteArray> before = snapshot(work.path());

    QObject notifier;
    QSignalSpy notified(&notifier, &QObject::objectNameChanged);
    ExtractionOutcome outcome;
    QStringList paths;
    {
        FileSizeLimit sizeLimit(limit);
        QVERIFY(sizeLimit.ok());
        paths = KSVextractDir(archive, dest, &notifier, &outcome);
    }

    QVERIFY(paths.isEmpty());
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.entry, failing);
    QVERIFY2(outcome.reason.startsWith(QStringLiteral("cannot write")), qPrintable(outcome.reason));
    QCOMPARE(notified.size(), notifications);
    QCOMPARE(snapshot(work.path()), before);
}

void TestExtractWrites::manyWorkersEndWhenWritesFail()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString archive = work.filePath(QStringLiteral("payload.zip"));
    const QString dest = work.filePath(QStringLiteral("dest"));
    const QByteArray large = text(16 * limit + 1, 'm');
    QVector<Entry> entries;
    for (int i = 0; i < 20; ++i)
        entries.append({ QStringLiteral("bin/part%1.bin").arg(i), large, {}, false });
    QVERIFY(ZipBuilder::writeArchive(archive, entries));
    const QMap<QString, QByteArray> before = snapshot(work.path());

    QObject notifier;
    ExtractionOutcome outcome;
    QStringList paths;
    {
        const Watchdog watchdog(std::chrono::seconds(60));
        // Every write fails, the first of each file included.
        FileSizeLimit sizeLimit(0);
        QVERIFY(sizeLimit.ok());
        paths = KSVextractDir(archive, dest, &notifier, &outcome, {}, 16);
    }

    QVERIFY(paths.isEmpty());
    QVERIFY(!outcome.ok);
    QVERIFY2(outcome.reason.startsWith(QStringLiteral("cannot write")), qPrintable(outcome.reason));
    QCOMPARE(snapshot(work.path()), before);
}

namespace
{

using extraction::FileTarget;
using extraction::WriteBehind;

// Every block the write-behind has, taken, after one of them was written to `failing`:
// never opened, it fails that write, and every later one to it fails at once.
std::vector<std::unique_ptr<WriteBehind::Block>> takeEveryBlock(
    WriteBehind& behind, FileTarget& failing, const std::atomic<bool>& cancelled)
{
    constexpr std::size_t blockCount = 8;
    std::unique_ptr<WriteBehind::Block> first = behind.takeBlock(cancelled);
    first->size = 1;
    behind.write(&failing, std::move(first));
    std::vector<std::unique_ptr<WriteBehind::Block>> held;
    while (held.size() < blockCount) // the last one only once that write has failed
        held.push_back(behind.takeBlock(cancelled));
    return held;
}

} // namespace

void TestExtractWrites::blockWaiterWokenByFailedWrites()
{
    WriteBehind behind;
    FileTarget failing(std::make_shared<Platform::Folder>(), QStringLiteral("x"), QStringLiteral("x"));
    const std::atomic<bool> cancelled { false };
    const Watchdog watchdog(std::chrono::seconds(30));
    auto held = takeEveryBlock(behind, failing, cancelled);
    QVERIFY(!failing.failure().isEmpty());

    std::atomic<bool> got { false };
    std::thread waiter([&] { got = behind.takeBlock(cancelled) != nullptr; });
    // Likely asleep by now; were it not, it would find a free block all the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int refused = 0;
    for (auto& block : held)
        refused += behind.write(&failing, std::move(block)) ? 0 : 1;
    waiter.join();
    QCOMPARE(refused, 8);
    QVERIFY(got);
}

void TestExtractWrites::blockWaiterEndsWhenCancelled()
{
    WriteBehind behind;
    FileTarget failing(std::make_shared<Platform::Folder>(), QStringLiteral("x"), QStringLiteral("x"));
    std::atomic<bool> cancelled { false };
    const Watchdog watchdog(std::chrono::seconds(30));
    auto held = takeEveryBlock(behind, failing, cancelled);

    std::atomic<bool> got { true };
    std::thread waiter([&] { got = behind.takeBlock(cancelled) != nullptr; });
    cancelled = true;
    waiter.join();
    QVERIFY(!got);
}

QTEST_GUILESS_MAIN(TestExtractWrites)
#include "test_extractwrites.moc"
