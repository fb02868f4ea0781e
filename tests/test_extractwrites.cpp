// Unpacking when the disk refuses the data: files are written on a thread of their own, and a
// write that fails there must still name its entry, stop the notifications before it and take
// everything back. A file size limit on the process makes every write past it fail.
#include "extract/extract.h"
#include "support/zipbuilder.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

#include <csignal>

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

} // namespace

class TestExtractWrites : public QObject
{
    Q_OBJECT
private slots:
    void failedWriteNamesItsEntry_data();
    void failedWriteNamesItsEntry();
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

QTEST_GUILESS_MAIN(TestExtractWrites)
#include "test_extractwrites.moc"
