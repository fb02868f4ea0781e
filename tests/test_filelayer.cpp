// The one file layer every effect goes through: tree removal, the grant, folders made down
// a path, files written beside and renamed, and the files beside the Installer. Each case
// plants what another user could plant: links out of the tree, pipes, devices.
#include "engine/placefile.h"
#include "platform/foldertree.h"
#include "support/sandbox.h"
#include "support/treesnapshot.h"

#include <QtTest>

#include <chrono>
#include <future>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Platform::FileIdentity;
using Platform::Folder;
using Platform::NodeKind;

// NodeKind is a column type of the grant data table; QFETCH needs the type registered with the
// meta-type system.
Q_DECLARE_METATYPE(NodeKind)

namespace
{

QByteArray encoded(const QString& text)
{
    return QFile::encodeName(text);
}

// Opens a folder handle; on failure it only warns with the error, so the caller's later isOpen
// check or operation is what fails the test.
Folder opened(const QString& dir)
{
    QString error;
    Folder folder = Folder::open(dir, &error);
    if (!folder.isOpen())
        qWarning("%s", qPrintable(error));
    return folder;
}

// A folder outside the tree under test, with a file only its owner may touch.
QString victimIn(const Sandbox& sandbox)
{
    const QString victim = sandbox.root() + QStringLiteral("/victim");
    QDir().mkpath(victim);
    writeFile(victim + QStringLiteral("/secret"), "secret");
    // These modes are what later checks compare against: any grant or removal that followed a link
    // into this folder would change or remove them.
    chmod(encoded(victim).constData(), 0700);
    chmod(encoded(victim + QStringLiteral("/secret")).constData(), 0600);
    return victim;
}

} // namespace

class TestFileLayer : public QObject
{
    Q_OBJECT
private slots:
    void removeTreeHasNoDepthLimitAndNeverFollowsLinks();
    void removeTreeRemovesOnlyTheFolderItWasGiven();
    void removeOwnedTakesOnlyWhatIsOurs();
    void grantReachesNothingOutsideTheTree();
    void grantJudgesWhatItOpensNotTheListing_data();
    void grantJudgesWhatItOpensNotTheListing();
    void makeFoldersDownRefusesLinksAndReportsWhatItMade();
    void fileBesideReplacesOnlyWhenWhole();
    void sideFiles_data();
    void sideFiles();
};

void TestFileLayer::removeTreeHasNoDepthLimitAndNeverFollowsLinks()
{
    Sandbox sandbox;
    const QString victim = victimIn(sandbox);
    const Folder top = opened(sandbox.root());
    QString error;
    // Deeper than any path the system would open: only handles get there.
    constexpr int depth = 3000;
    // Each level is made through the handle of the one above, so no path string grows with depth;
    // the loop stops at the first folder not made, and the check below prints its error.
    Folder level = top.makeFolder(QStringLiteral("tree"), false, &error);
    for (int i = 0; level.isOpen() && i < depth; ++i)
        level = level.makeFolder(QStringLiteral("d"), false, &error);
    QVERIFY2(level.isOpen(), qPrintable(error));
    // A file at the deepest level, so removal must empty the innermost folder as well; its
    // identity is not asked for here.
    const int fd = level.createFile(QStringLiteral("file"), nullptr, &error);
    QVERIFY(fd >= 0);
    ::close(fd);
    level.close();
    // Two links at different depths, one to the victim folder and one to its file: removal must
    // take the links without entering or deleting what they point to.
    QVERIFY(QFile::link(victim, sandbox.root() + QStringLiteral("/tree/d/link-to-folder")));
    QVERIFY(QFile::link(victim + QStringLiteral("/secret"),
        sandbox.root() + QStringLiteral("/tree/d/d/link-to-file")));

    // Removal with an empty identity succeeds here on a real folder, while the same empty identity
    // is refused below for a link at the name.
    QVERIFY2(Platform::removeTree(top, QStringLiteral("tree"), FileIdentity(), &error),
        qPrintable(error));
    QVERIFY(!QFileInfo::exists(sandbox.root() + QStringLiteral("/tree")));
    QCOMPARE(readFile(victim + QStringLiteral("/secret")), QByteArray("secret"));
}

void TestFileLayer::removeTreeRemovesOnlyTheFolderItWasGiven()
{
    Sandbox sandbox;
    const QString victim = victimIn(sandbox);
    const Folder top = opened(sandbox.root());
    QString error;
    FileIdentity first;
    QVERIFY(top.makeFolder(QStringLiteral("ours"), false, &error).isOpen());
    // The identity of the folder at the name when it was made; after the rename it no longer
    // matches whatever is at "ours".
    top.kindOf(QStringLiteral("ours"), &first);
    // Swapped for another folder of the same name: not the one to remove.
    QVERIFY(QDir(sandbox.root()).rename(QStringLiteral("ours"), QStringLiteral("moved")));
    QVERIFY(QDir().mkpath(sandbox.root() + QStringLiteral("/ours/keep")));
    // The new "ours" has another identity than first, so removal is refused and its keep folder
    // survives.
    QVERIFY(!Platform::removeTree(top, QStringLiteral("ours"), first, &error));
    QVERIFY(QFileInfo::exists(sandbox.root() + QStringLiteral("/ours/keep")));
    // A link in its place is left, and so is what it points to.
    QVERIFY(QFile::link(victim, sandbox.root() + QStringLiteral("/link")));
    QVERIFY(!Platform::removeTree(top, QStringLiteral("link"), FileIdentity(), &error));
    QVERIFY(QFileInfo(sandbox.root() + QStringLiteral("/link")).isSymLink());
    QCOMPARE(readFile(victim + QStringLiteral("/secret")), QByteArray("secret"));
    // Nothing there is nothing to do.
    QVERIFY(Platform::removeTree(top, QStringLiteral("absent"), FileIdentity(), &error));
}

// The extraction's take-back: only what the run made goes, at any depth; a folder of ours
// that someone else put a file into stays with that file.
void TestFileLayer::removeOwnedTakesOnlyWhatIsOurs()
{
    Sandbox sandbox;
    const Folder top = opened(sandbox.root());
    QString error;
    std::set<FileIdentity> ours;
    Folder level = top.makeFolder(QStringLiteral("tree"), false, &error);
    const Folder tree = opened(sandbox.root() + QStringLiteral("/tree"));
    // 600 nested levels, each one's identity recorded; the tree folder itself is not in the set,
    // and removeOwned is started from a separate handle to it.
    for (int i = 0; level.isOpen() && i < 600; ++i) {
        level = level.makeFolder(QStringLiteral("d"), false, &error);
        ours.insert(level.identity());
    }
    QVERIFY2(level.isOpen(), qPrintable(error));
    FileIdentity made;
    ::close(level.createFile(QStringLiteral("ours"), &made, &error));
    ours.insert(made);
    level.close();
    // Two levels down, inside folders the run made: a foreign file and a link to it are placed
    // here, so this folder and those above it cannot be emptied.
    const QString shallow = sandbox.root() + QStringLiteral("/tree/d/d");
    writeFile(shallow + QStringLiteral("/theirs"), "theirs");
    QVERIFY(QFile::link(shallow + QStringLiteral("/theirs"), shallow + QStringLiteral("/link")));

    // The predicate is the only test of ownership: anything whose identity is not in the set
    // stays, including the link, even though it points at a file beside it.
    Platform::removeOwned(tree, [&](const FileIdentity& id) { return ours.count(id) != 0; });
    QCOMPARE(QDir(shallow).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
        (QStringList { QStringLiteral("link"), QStringLiteral("theirs") }));
    QCOMPARE(readFile(shallow + QStringLiteral("/theirs")), QByteArray("theirs"));
}

void TestFileLayer::grantReachesNothingOutsideTheTree()
{
    Sandbox sandbox;
    const QString victim = victimIn(sandbox);
    const QString tree = sandbox.root() + QStringLiteral("/tree");
    QVERIFY(QDir().mkpath(tree + QStringLiteral("/sub")));
    writeFile(tree + QStringLiteral("/sub/file"), "ours");
    chmod(encoded(tree + QStringLiteral("/sub/file")).constData(), 0600);
    // Restrictive modes before the grant, so 0777 and 0666 afterwards can only have come from it.
    chmod(encoded(tree).constData(), 0700);
    QVERIFY(QFile::link(victim, tree + QStringLiteral("/link-to-folder")));
    QVERIFY(QFile::link(victim + QStringLiteral("/secret"), tree + QStringLiteral("/sub/link")));
    // A named pipe inside the tree; after the grant its mode is still 0600.
    QCOMPARE(mkfifo(encoded(tree + QStringLiteral("/pipe")).constData(), 0600), 0);

    QString error;
    const Folder folder = opened(tree);
    // Folders end at 0777 and the regular file at 0666, while neither link carries the grant to
    // the victim folder or its file.
    QVERIFY2(Platform::grantEveryoneTree(folder, &error), qPrintable(error));
    QCOMPARE(modeOf(tree), mode_t(0777));
    QCOMPARE(modeOf(tree + QStringLiteral("/sub")), mode_t(0777));
    QCOMPARE(modeOf(tree + QStringLiteral("/sub/file")), mode_t(0666));
    QCOMPARE(modeOf(tree + QStringLiteral("/pipe")), mode_t(0600));
    QCOMPARE(modeOf(victim), mode_t(0700));
    QCOMPARE(modeOf(victim + QStringLiteral("/secret")), mode_t(0600));
}

void TestFileLayer::grantJudgesWhatItOpensNotTheListing_data()
{
    QTest::addColumn<QString>("now"); // what is at the name when the grant comes to it
    QTest::addColumn<NodeKind>("listed"); // what the listing said it was
    QTest::addColumn<bool>("granted"); // the step goes on
    QTest::newRow("a file, listed as one") << "file" << NodeKind::File << true;
    // A link, or a kind different from the listing, stops the step; a link listed as a link, a
    // pipe with the kind Missing and a name gone since the listing all let it go on.
    QTest::newRow("a link to the victim's file, listed as a file")
        << "link" << NodeKind::File << false;
    QTest::newRow("a link to the victim's folder, listed as a folder")
        << "folder link" << NodeKind::Directory << false;
    QTest::newRow("a folder, listed as a file") << "folder" << NodeKind::File << false;
    QTest::newRow("a file, listed as a folder") << "file" << NodeKind::Directory << false;
    QTest::newRow("a link, listed as one") << "link" << NodeKind::Link << true;
    QTest::newRow("a pipe, the listing unsure") << "pipe" << NodeKind::Missing << true;
    QTest::newRow("gone since the listing") << "nothing" << NodeKind::File << true;
}

// Swapped between the listing and the grant: only what the open handle shows counts, and
// nothing is followed out of the tree.
void TestFileLayer::grantJudgesWhatItOpensNotTheListing()
{
    QFETCH(QString, now);
    QFETCH(NodeKind, listed);
    QFETCH(bool, granted);
    Sandbox sandbox;
    const QString victim = victimIn(sandbox);
    const QString tree = sandbox.root() + QStringLiteral("/tree");
    const QString entry = tree + QStringLiteral("/entry");
    QVERIFY(QDir().mkpath(tree));
    // Each branch puts one kind of thing at the name after the listing was notionally made;
    // "nothing" leaves the name empty.
    if (now == QLatin1String("file")) {
        writeFile(entry, "ours");
        chmod(encoded(entry).constData(), 0600);
    } else if (now == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(entry));
        chmod(encoded(entry).constData(), 0700);
    } else if (now == QLatin1String("pipe")) {
        QCOMPARE(mkfifo(encoded(entry).constData(), 0600), 0);
    } else if (now != QLatin1String("nothing")) {
        QVERIFY(QFile::link(
            now == QLatin1String("link") ? victim + QStringLiteral("/secret") : victim, entry));
    }

    QString error;
    Folder below;
    // grantEntry judges the name against listed itself; no row leaves a real folder listed as a
    // folder, so below stays closed in every row.
    QCOMPARE(opened(tree).grantEntry(QStringLiteral("entry"), listed, &below, &error), granted);
    QCOMPARE(modeOf(victim), mode_t(0700));
    QCOMPARE(modeOf(victim + QStringLiteral("/secret")), mode_t(0600));
    // Only a regular file listed as one is widened to 0666; the same file listed as a folder keeps
    // 0600.
    if (now == QLatin1String("file"))
        QCOMPARE(modeOf(entry), mode_t(granted ? 0666 : 0600));
    if (now == QLatin1String("pipe"))
        QCOMPARE(modeOf(entry), mode_t(0600));
    QVERIFY(!below.isOpen());
}

void TestFileLayer::makeFoldersDownRefusesLinksAndReportsWhatItMade()
{
    Sandbox sandbox;
    const QString victim = victimIn(sandbox);
    // In a folder anyone may write to, a link is no administrator's, whoever owns it.
    const QString writable = sandbox.root() + QStringLiteral("/writable");
    // 0x7777 sets read, write and execute for owner, user, group and other in Qt's permission
    // flags, making the folder writable by everyone.
    QVERIFY(QDir().mkpath(writable)
        && QFile::setPermissions(writable, QFileDevice::Permissions(0x7777)));
    QVERIFY(QFile::link(victim, writable + QStringLiteral("/link")));
    QString error;
    QStringList made;
    // Wraps makeFolder so that each folder the walk opens through this callback is recorded by its
    // path; the second walk below shows that existing folders leave no entry.
    const auto record
        = [&](const Folder& parent, const QString& name, QString* error, bool* existed) {
              Folder folder = parent.makeFolder(name, false, error, existed);
              if (folder.isOpen())
                  made << folder.path();
              return folder;
          };
    QString unsafeLink;
    // The walk meets the link in the everyone-writable folder and stops there: no handle comes
    // back, the link's path is reported through unsafeLink, and nothing is made in the victim
    // folder.
    QVERIFY(!Platform::makeFolderPath(
        writable + QStringLiteral("/link/a/b"), &error, record, &unsafeLink)
                 .isOpen());
    QCOMPARE(unsafeLink, writable + QStringLiteral("/link"));
    QCOMPARE(QDir(victim).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList(QStringLiteral("secret")));
    // A path with a .. part yields no handle.
    QVERIFY(!Platform::makeFolderPath(QStringLiteral("/tmp/../etc"), &error).isOpen());

    const Folder deep
        = Platform::makeFolderPath(sandbox.root() + QStringLiteral("/a/b/c"), &error, record);
    QVERIFY2(deep.isOpen(), qPrintable(error));
    // The folders are reported top down, one entry per level made.
    QCOMPARE(made,
        (QStringList { sandbox.root() + QStringLiteral("/a"),
            sandbox.root() + QStringLiteral("/a/b"), sandbox.root() + QStringLiteral("/a/b/c") }));
    // Made with the Installer's own access, whatever the process's umask.
    QCOMPARE(modeOf(sandbox.root() + QStringLiteral("/a/b")), mode_t(0755));
    made.clear();
    QVERIFY(Platform::makeFolderPath(sandbox.root() + QStringLiteral("/a/b/c"), &error, record)
                .isOpen());
    QCOMPARE(made, QStringList());
}

void TestFileLayer::fileBesideReplacesOnlyWhenWhole()
{
    Sandbox sandbox;
    const Folder folder = opened(sandbox.root());
    const QString target = sandbox.root() + QStringLiteral("/file");
    writeFile(target, "old");
    QString error;
    bool existed = false;
    {
        Platform::FileBeside beside;
        // Asked not to replace, create gives a negative descriptor for an existing name and sets
        // existed.
        QVERIFY(beside.create(folder, QStringLiteral("file"), false, &error, &existed) < 0);
        QVERIFY(existed);
    }
    // Both outcomes of a replacing write: the old content stays until commit, discard keeps it,
    // and neither leaves a hidden .~ file in the folder.
    for (const bool commit : { false, true }) {
        Platform::FileBeside beside;
        const int fd = beside.create(folder, QStringLiteral("file"), true, &error);
        QVERIFY(fd >= 0 && beside.isReplacing());
        QCOMPARE(::write(fd, "new", 3), ssize_t(3));
        ::close(fd);
        // Writing and closing the descriptor does not touch the target; the new bytes only appear
        // once commit succeeds.
        QCOMPARE(readFile(target), QByteArray("old"));
        if (commit)
            QVERIFY2(beside.commit(&error), qPrintable(error));
        else
            beside.discard();
        QCOMPARE(readFile(target), commit ? QByteArray("new") : QByteArray("old"));
        QCOMPARE(
            QDir(sandbox.root()).entryList({ QStringLiteral(".~*") }, QDir::Files | QDir::Hidden),
            QStringList());
    }
}

void TestFileLayer::sideFiles_data()
{
    QTest::addColumn<QString>("plant"); // what lies beside the Installer as "SPCache"
    QTest::addColumn<int>("expected"); // a SideFile
    QTest::newRow("regular file") << "file" << int(SideFile::Regular);
    QTest::newRow("nothing") << "" << int(SideFile::Missing);
    // Only a regular file is accepted: a link is refused whatever it points to, and so are a pipe,
    // a device reached through a link, and a folder.
    QTest::newRow("link to a file only root may read") << "link" << int(SideFile::Refused);
    QTest::newRow("named pipe") << "fifo" << int(SideFile::Refused);
    QTest::newRow("link to /dev/zero") << "zero" << int(SideFile::Refused);
    QTest::newRow("folder") << "folder" << int(SideFile::Refused);
}

void TestFileLayer::sideFiles()
{
    QFETCH(QString, plant);
    QFETCH(int, expected);
    Sandbox sandbox;
    const QString victim = victimIn(sandbox);
    const QString side = sandbox.appDir() + QStringLiteral("/SPCache");
    QDir().mkpath(sandbox.appDir());
    if (plant == QLatin1String("file"))
        writeFile(side, QByteArray(300000, 'c')); // any real size will do
    else if (plant == QLatin1String("link"))
        QVERIFY(QFile::link(victim + QStringLiteral("/secret"), side));
    else if (plant == QLatin1String("fifo"))
        QCOMPARE(mkfifo(encoded(side).constData(), 0666), 0);
    else if (plant == QLatin1String("zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), side));
    else if (plant == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(side));
    const Folder own = opened(sandbox.appDir());
    const Folder target = opened(sandbox.root());

    // On a worker, so that a pipe that blocks fails the test instead of hanging it.
    QString error;
    QFile source;
    // std::launch::async runs the open on its own thread; the future's destructor would wait for
    // that thread, so a blocked open must be released before the test returns.
    std::future<SideFile> opening = std::async(std::launch::async,
        [&] { return openSideFile(own, QStringLiteral("SPCache"), &source, &error); });
    if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        QFile writer(side); // lets the open return, so the worker can end
        writer.open(QIODevice::WriteOnly);
        opening.wait();
        QFAIL("opening a named pipe waited for a writer");
    }
    const SideFile result = opening.get();
    QCOMPARE(int(result), expected);
    // A refusal must name the side file's full path in its error, so the message says which file
    // beside the Installer was rejected.
    if (result == SideFile::Refused)
        QVERIFY2(error.contains(side), qPrintable(error));
    if (result != SideFile::Regular)
        return;
    // The accepted handle is then copied into the sandbox root as "copy" through placeFile, and
    // all 300000 bytes must arrive unchanged.
    QVERIFY2(placeFile(&source, target, QStringLiteral("copy"), false, &error), qPrintable(error));
    QCOMPARE(readFile(sandbox.root() + QStringLiteral("/copy")), QByteArray(300000, 'c'));
}

QTEST_MAIN(TestFileLayer)
#include "test_filelayer.moc"
