// Hostile and odd archives unpacked over an install directory that already holds files,
// next to a directory they aim at: each either installs exactly what it holds or is
// refused with everything left as it was.
#include "extract/extract.h"
#include "support/hostilearchives.h"

#include "support/sandbox.h"
#include "support/treesnapshot.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using Hostile::Expect;
using Hostile::Tree;

Q_DECLARE_METATYPE(Hostile::Expect)
Q_DECLARE_METATYPE(Hostile::Tree)

namespace
{

Tree snapshot(const QString& dir)
{
    return snapshotTree(dir);
}

bool put(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QString describe(const Tree& tree)
{
    QStringList lines;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        lines << it.key() + QStringLiteral(" = ") + QString::fromUtf8(it.value().left(40));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestHostile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void battery_data();
    void battery();

private:
    QTemporaryDir base;
    QString install; // holds files of an earlier installation
    QString outside; // next to it; hostile names aim here
    QString archive;
    Tree earlier; // what the install directory holds before each run
};

void TestHostile::initTestCase()
{
    QVERIFY(base.isValid());
    install = base.path() + QStringLiteral("/install");
    outside = base.path() + QStringLiteral("/outside");
    archive = base.path() + QStringLiteral("/files.zip");
}

// The same world before every row: an earlier installation and a victim outside.
void TestHostile::init()
{
    QVERIFY(QDir(install).removeRecursively());
    QVERIFY(QDir(outside).removeRecursively());
    QVERIFY(put(install + QStringLiteral("/keep.txt"), "mine"));
    QVERIFY(put(install + QStringLiteral("/good/old.txt"), "earlier"));
    QVERIFY(put(outside + QStringLiteral("/victim.txt"), "victim"));
    earlier = snapshot(install);
}

void TestHostile::battery_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Expect>("expect");
    QTest::addColumn<Tree>("tree");
    for (const Hostile::Case& c : Hostile::battery(outside))
        QTest::newRow(qPrintable(c.name)) << c.archive << c.expect << c.tree;
}

void TestHostile::battery()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Expect, expect);
    QFETCH(Tree, tree);
    QVERIFY(put(archive, bytes));
    const Tree before = snapshot(base.path());
    // The progress bar counts entries before unpacking starts.
    ZipThread counter;
    counter.setPaths(archive, install);

    QObject notifier;
    QSignalSpy notified(&notifier, &QObject::objectNameChanged);
    ExtractionOutcome outcome;
    const QStringList paths = KSVextractDir(archive, install, &notifier, &outcome);

    if (expect == Expect::Refused) {
        QVERIFY2(!outcome.ok, qPrintable(describe(snapshot(install))));
        QVERIFY(paths.isEmpty());
        QVERIFY(!outcome.reason.isEmpty());
        QCOMPARE(snapshot(base.path()), before);
        return;
    }
    QVERIFY2(outcome.ok, qPrintable(outcome.entry + QStringLiteral(": ") + outcome.reason));
    QCOMPARE(notified.size(), paths.size());
    for (const QString& path : paths)
        QVERIFY2(path.startsWith(install + QLatin1Char('/')), qPrintable(path));
    QCOMPARE(snapshot(outside), (Tree { { QStringLiteral("victim.txt"), "victim" } }));
    Tree expected = earlier;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        expected[it.key()] = it.value();
    const Tree got = snapshot(install);
    QVERIFY2(got == expected, qPrintable(describe(got)));
}

QTEST_GUILESS_MAIN(TestHostile)
#include "test_hostile.moc"
