// Folders of the tree swapped for links while it unpacks, by a process with the same
// rights as the Installer, so that only never following a link can keep the writes in:
// each folder is moved aside within the install directory and a link to a folder full of
// someone else's files takes its place. Nothing may be written or deleted there, and the
// run either completes or fails and takes back what it made.
#include "extract/extract.h"
#include "support/treesnapshot.h"
#include "support/zipbuilder.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using ZipBuilder::RawEntry;
using ZipBuilder::rawFile;

namespace
{

constexpr int folderCount = 40;
constexpr int filesPerFolder = 100;

QString folderName(int i)
{
    return QStringLiteral("d%1").arg(i, 2, 10, QLatin1Char('0'));
}

QString fileName(int i)
{
    return QStringLiteral("f%1.bin").arg(i, 3, 10, QLatin1Char('0'));
}

} // namespace

class TestLinkSwap : public QObject
{
    Q_OBJECT
private slots:
    void foldersSwappedForLinksWhileUnpacking_data();
    void foldersSwappedForLinksWhileUnpacking();
};

void TestLinkSwap::foldersSwappedForLinksWhileUnpacking_data()
{
    QTest::addColumn<bool>("lastEntryFails");
    QTest::newRow("sound archive") << false;
    QTest::newRow("last entry damaged") << true;
}

void TestLinkSwap::foldersSwappedForLinksWhileUnpacking()
{
    QFETCH(bool, lastEntryFails);
    QTemporaryDir sandbox;
    QVERIFY(sandbox.isValid());
    const QString dest = sandbox.path() + QStringLiteral("/dest");
    const QString victim = sandbox.path() + QStringLiteral("/victim");
    const QString archive = sandbox.path() + QStringLiteral("/files.zip");

    // The victim holds files at the very names the archive writes.
    // Folder by folder in turn, so that every folder is come back to after a swap.
    QVector<RawEntry> entries;
    for (int f = 0; f < filesPerFolder; ++f) {
        for (int d = 0; d < folderCount; ++d) {
            const QString name = folderName(d) + QLatin1Char('/') + fileName(f);
            entries.append(rawFile(name.toUtf8(), QByteArray(3000, char('a' + f % 26))));
            if (d == 0) {
                QDir().mkpath(victim);
                QFile file(victim + QLatin1Char('/') + fileName(f));
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write("victim's") == 8);
            }
        }
    }
    if (lastEntryFails) {
        RawEntry broken = rawFile("last.bin", "last");
        broken.crc = 0x12345678u;
        entries.append(broken);
    }
    QVERIFY(ZipBuilder::writeRawArchive(archive, { entries }));
    QVERIFY(QDir().mkpath(dest));
    const QMap<QString, QByteArray> victimBefore = snapshotTree(victim);

    std::atomic<bool> done { false };
    std::atomic<int> swaps { 0 };
    std::thread attacker([&] {
        const QByteArray target = QFile::encodeName(victim);
        while (!done.load()) {
            for (int d = 0; d < folderCount && !done.load(); ++d) {
                const QByteArray folder
                    = QFile::encodeName(dest + QLatin1Char('/') + folderName(d));
                struct stat info;
                if (lstat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
                    continue;
                const QByteArray aside = folder + ".moved" + QByteArray::number(swaps.load());
                if (std::rename(folder.constData(), aside.constData()) == 0
                    && symlink(target.constData(), folder.constData()) == 0)
                    ++swaps;
            }
        }
    });
    QObject notifier;
    ExtractionOutcome outcome;
    const QStringList written = KSVextractDir(archive, dest, &notifier, &outcome);
    done.store(true);
    attacker.join();
    qInfo("%d folders swapped; outcome: %s %s", swaps.load(), outcome.ok ? "ok" : "failed",
        qPrintable(outcome.reason));

    QVERIFY(swaps.load() > 0);
    QCOMPARE(snapshotTree(victim), victimBefore);
    const QMap<QString, QByteArray> left = snapshotTree(dest);
    if (!outcome.ok) {
        // Taken back: only the attacker's links, and folders that hold them, remain.
        for (auto it = left.cbegin(); it != left.cend(); ++it)
            QVERIFY2(it.value().startsWith("-> ") || it.value() == "<dir>", qPrintable(it.key()));
        QVERIFY(written.isEmpty());
    } else {
        QVERIFY(!lastEntryFails);
        QCOMPARE(written.size(), entries.size());
    }
}

QTEST_GUILESS_MAIN(TestLinkSwap)
#include "test_linkswap.moc"
