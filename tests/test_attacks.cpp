// The elevated Installer against another user of the same machine. The Installer runs as
// root; the attacker, as the user "nobody", plants links, pipes and folders where a standard
// user can write (a base folder on a second drive, the product folder that everyone may
// write, the folder the Installer was downloaded to) and swaps them while the Installer
// works. Whatever it does, nothing outside the Installer's own tree changes.
#include "support/hostileprocess.h"
#include "support/installerprocess.h"
#include "support/treesnapshot.h"

#include <QtTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

using HostileProcess::asNobody;
using HostileProcess::Installer;

namespace
{

QByteArray encoded(const QString& text)
{
    return QFile::encodeName(text);
}

// A folder only root may enter, holding `files` files only root may read.
QString victimIn(const Sandbox& sandbox, int files = 1)
{
    const QString victim = sandbox.root() + QStringLiteral("/victim");
    QDir().mkpath(victim);
    for (int i = 0; i < files; ++i) {
        const QString file = victim + QStringLiteral("/secret%1").arg(i);
        writeFile(file, "root's secret");
        chmod(encoded(file).constData(), 0600);
    }
    chmod(encoded(victim).constData(), 0700);
    return victim;
}

// The victim's entries whose mode is no longer what root gave them.
QStringList opened(const QString& victim)
{
    QStringList changed;
    if (modeOf(victim) != 0700)
        changed << QStringLiteral(".");
    for (const QString& name : QDir(victim).entryList(QDir::Files | QDir::Hidden)) {
        if (modeOf(victim + QLatin1Char('/') + name) != 0600)
            changed << name;
    }
    return changed;
}

// Whether `text` is in any file below `dir`.
bool foundBelow(const QString& dir, const QByteArray& text)
{
    for (const QString& entry : HostileProcess::entriesBelow(dir)) {
        QFile file(dir + QLatin1Char('/') + entry);
        const QFileInfo info(file);
        if (!info.isSymLink() && info.isFile() && file.open(QIODevice::ReadOnly)
            && file.read(1 << 20).contains(text))
            return true;
    }
    return false;
}

// A local socket bound at `path`; -1 when it cannot be.
int boundSocket(const QByteArray& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Listens on the bound socket `fd` for two minutes, accepting and keeping every caller: a
// server at the single-instance guard's name. 1 when it cannot listen.
int holdCallers(int fd)
{
    if (listen(fd, 16) != 0)
        return 1;
    for (int second = 0; second < 120; ++second) {
        pollfd wait { fd, POLLIN, 0 };
        if (poll(&wait, 1, 1000) > 0)
            accept(fd, nullptr, nullptr);
    }
    return 0;
}

// Lets every user reach the sandbox's folders, as on a real machine.
void openUpSandbox(const Sandbox& sandbox)
{
    for (const QString& dir : { sandbox.root(), sandbox.programFiles() })
        chmod(encoded(dir).constData(), 0755);
}

} // namespace

class TestAttacks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void productFolderSwappedForALinkBeforeTheGrant();
    void attackersFolderSwappedForALinkDuringTheGrant();
    void foreignFolderIsRefused_data();
    void foreignFolderIsRefused();
    void linkOnTheWayToTheBaseFolder_data();
    void linkOnTheWayToTheBaseFolder();
    void sideFileThatIsNoRegularFile_data();
    void sideFileThatIsNoRegularFile();
    void setUserIdSideFile();
    void installerDataThatIsNoRegularFile_data();
    void installerDataThatIsNoRegularFile();
    void anotherUsersAddOnInstallerIsNotStarted();
    void preMadeStampNames();
    void guardNameHeldInASharedTemporaryFolder();
    void guardNameHeldByAnotherAccount();
    void sparseSideFile();
    void logThroughALinkedFolder_data();
    void logThroughALinkedFolder();

private:
    // Runs the staged Installer silently to its end; its exit code.
    int installSilently(Sandbox& sandbox);

    HostileProcess::Screen screen;
};

void TestAttacks::initTestCase()
{
    QString error;
    QVERIFY2(screen.start(&error), qPrintable(error));
}

void TestAttacks::init()
{
    if (geteuid() != 0)
        QSKIP("needs root, to run the Installer as one user and the attacker as another");
    if (asNobody([] { return 0; }) != 0)
        QSKIP("cannot become the user nobody here");
}

int TestAttacks::installSilently(Sandbox& sandbox)
{
    Installer installer(screen, sandbox);
    installer.setArguments({ QStringLiteral("/S") });
    if (!installer.start() || !installer.waitForExit(120000))
        return -1;
    if (installer.exitCode() != 0)
        qWarning("%s", qPrintable(installer.log().right(3000)));
    return installer.exitCode();
}

// With a base folder every user can write, the product folder is swapped for a link to a
// folder of root's once the payload is unpacked and just before the grant.
void TestAttacks::productFolderSwappedForALinkBeforeTheGrant()
{
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    openUpSandbox(sandbox);
    const QString base = sandbox.programFiles() + QStringLiteral("/Tessaly");
    const QString product = base + QStringLiteral("/Tessaly for Unity");
    QVERIFY(QDir().mkpath(base));
    QVERIFY(chmod(encoded(base).constData(), 0777) == 0);
    const QString victim = victimIn(sandbox);
    // Where the grant starts, the run waits: held after the step before it.
    Installer installer(screen, sandbox);
    installer.setArguments({ QStringLiteral("/S") });
    installer.environment().insert(
        QStringLiteral("INSTALLER_HOLD_AFTER_STEP"), QStringLiteral("client settings"));
    QVERIFY(installer.start());
    QVERIFY2(
        HostileProcess::waitUntil(
            [&] { return installer.log().contains(QLatin1String("held after step")); }, 120000),
        qPrintable(installer.log()));
    const QByteArray from = encoded(product);
    const QByteArray to = encoded(base + QStringLiteral("/moved"));
    const QByteArray target = encoded(victim);
    QCOMPARE(asNobody([&] {
        return std::rename(from.constData(), to.constData()) == 0
                && symlink(target.constData(), from.constData()) == 0
            ? 0
            : 1;
    }),
        0);
    QVERIFY(installer.waitForExit(120000));

    QCOMPARE(opened(victim), QStringList());
    // The grant went where the Installer had been all along: the folder it held.
    QCOMPARE(modeOf(base + QStringLiteral("/moved")), mode_t(0777));
    QCOMPARE(installer.exitCode(), 0);
}

// On a reinstall into the default folder, a folder of the attacker's in the product folder
// (which everyone may write) is swapped with a link to root's folder, over and over, while
// the grant runs.
void TestAttacks::attackersFolderSwappedForALinkDuringTheGrant()
{
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    openUpSandbox(sandbox);
    QCOMPARE(installSilently(sandbox), 0);
    const QString product = sandbox.programFiles() + QStringLiteral("/Tessaly/Tessaly for Unity");
    QCOMPARE(modeOf(product), mode_t(0777));
    const QString victim = victimIn(sandbox, 2000);

    const QByteArray own = encoded(product + QStringLiteral("/mine"));
    const QByteArray link = encoded(product + QStringLiteral("/mine-link"));
    const QByteArray target = encoded(victim);
    QCOMPARE(asNobody([&] {
        if (mkdir(own.constData(), 0777) != 0 || symlink(target.constData(), link.constData()) != 0)
            return 1;
        // Named like the victim's files, so a walk that comes through either way finds them.
        for (int i = 0; i < 2000; ++i) {
            const int fd = open(QByteArray(own + "/secret" + QByteArray::number(i)).constData(),
                O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0)
                return 1;
            close(fd);
        }
        return 0;
    }),
        0);
    const pid_t swapper = HostileProcess::startAsNobody([&] {
        for (;;) {
            renameat2(AT_FDCWD, own.constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE);
            usleep(100);
        }
        return 0;
    });
    QVERIFY(swapper > 0);
    const int exitCode = installSilently(sandbox);
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);

    QCOMPARE(opened(victim), QStringList());
    QCOMPARE(exitCode, 0);
}

void TestAttacks::foreignFolderIsRefused_data()
{
    QTest::addColumn<QString>("folder"); // below Program Files, owned by the attacker
    QTest::newRow("base folder") << QStringLiteral("Tessaly");
    QTest::newRow("product folder") << QStringLiteral("Tessaly/Tessaly for Unity");
}

void TestAttacks::foreignFolderIsRefused()
{
    QFETCH(QString, folder);
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    openUpSandbox(sandbox);
    const QString foreign = sandbox.programFiles() + QLatin1Char('/') + folder;
    QVERIFY(QDir().mkpath(foreign));
    QVERIFY(
        chown(encoded(foreign).constData(), HostileProcess::nobody, HostileProcess::nobody) == 0);
    const QStringList before = HostileProcess::entriesBelow(sandbox.programFiles());

    Installer installer(screen, sandbox);
    installer.setArguments({ QStringLiteral("/S") });
    QVERIFY(installer.start());
    QVERIFY(installer.waitForExit(120000));
    QCOMPARE(installer.exitCode(), 10);
    QVERIFY2(installer.log().contains(foreign + QStringLiteral(" belongs to nobody")),
        qPrintable(installer.log()));
    QCOMPARE(HostileProcess::entriesBelow(sandbox.programFiles()), before);
    QCOMPARE(HostileProcess::registryValues(sandbox), QStringList());
}

// An administrator's D:\Apps that leads to another volume is followed; a link another user
// could have made (its own, or root's in a folder others may write to) is refused by name.
void TestAttacks::linkOnTheWayToTheBaseFolder_data()
{
    QTest::addColumn<bool>("linkOfNobody");
    QTest::addColumn<int>("folderMode"); // of the folder holding the link
    QTest::addColumn<int>("exitCode");
    QTest::newRow("root's link in root's folder") << false << 0755 << 0;
    QTest::newRow("root's link in a sticky folder") << false << 01777 << 0;
    QTest::newRow("another user's link") << true << 01777 << 10;
    QTest::newRow("root's link in a folder others can write") << false << 0777 << 10;
}

void TestAttacks::linkOnTheWayToTheBaseFolder()
{
    QFETCH(bool, linkOfNobody);
    QFETCH(int, folderMode);
    QFETCH(int, exitCode);
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    openUpSandbox(sandbox);
    const QString volume = sandbox.root() + QStringLiteral("/volume");
    const QString holder = sandbox.root() + QStringLiteral("/drive");
    const QString link = holder + QStringLiteral("/Apps");
    QVERIFY(QDir().mkpath(volume + QStringLiteral("/apps")) && QDir().mkpath(holder));
    QVERIFY(symlink(encoded(volume).constData(), encoded(link).constData()) == 0);
    if (linkOfNobody)
        QVERIFY(
            lchown(encoded(link).constData(), HostileProcess::nobody, HostileProcess::nobody) == 0);
    QVERIFY(chmod(encoded(holder).constData(), mode_t(folderMode)) == 0);

    Installer installer(screen, sandbox);
    installer.setArguments(
        { QStringLiteral("/S"), QStringLiteral("/D=") + link + QStringLiteral("/apps/Farm") });
    QVERIFY(installer.start());
    QVERIFY(installer.waitForExit(120000));
    QCOMPARE(installer.exitCode(), exitCode);
    const QStringList made = HostileProcess::entriesBelow(volume + QStringLiteral("/apps"));
    if (exitCode == 0) {
        QVERIFY2(made.contains(QStringLiteral("Farm")), qPrintable(made.join(QLatin1Char(' '))));
    } else {
        QVERIFY2(installer.log().contains(
                     QStringLiteral("a link another user could have made: ") + link),
            qPrintable(installer.log()));
        QCOMPARE(made, QStringList());
        QCOMPARE(HostileProcess::registryValues(sandbox), QStringList());
    }
}

void TestAttacks::sideFileThatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("name"); // beside the Installer
    QTest::addColumn<QString>("plant");
    QTest::newRow("SPCache a named pipe") << "SPCache"
                                          << "fifo";
    QTest::newRow("SPCache a link to /dev/zero") << "SPCache"
                                                 << "/dev/zero";
    QTest::newRow("TS.ico a link to root's file") << "TS.ico"
                                                  << "victim";
    QTest::newRow("Qt5Gui.dll a link to root's file") << "Qt5Gui.dll"
                                                      << "victim";
}

// The Installer was downloaded to a folder every user can write; the attacker replaced one
// of the files beside it.
void TestAttacks::sideFileThatIsNoRegularFile()
{
    QFETCH(QString, name);
    QFETCH(QString, plant);
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    openUpSandbox(sandbox);
    QVERIFY(chmod(encoded(sandbox.appDir()).constData(), 0777) == 0);
    const QString victim = victimIn(sandbox);
    // Were a pipe or a device read without end, it would fill this and no more.
    HostileProcess::Mount small;
    QString why;
    QVERIFY(QDir().mkpath(sandbox.dataHome()));
    if (plant == QLatin1String("/dev/zero")
        && !small.mount(sandbox.dataHome(), QStringLiteral("size=8m"), &why))
        QSKIP(qPrintable(why));
    const QByteArray side = encoded(sandbox.appDir() + QLatin1Char('/') + name);
    const QByteArray target
        = encoded(plant == QLatin1String("victim") ? victim + QStringLiteral("/secret0") : plant);
    QCOMPARE(asNobody([&] {
        if (unlink(side.constData()) != 0)
            return 1;
        return (plant == QLatin1String("fifo") ? mkfifo(side.constData(), 0666)
                                               : symlink(target.constData(), side.constData()))
                == 0
            ? 0
            : 1;
    }),
        0);

    Installer installer(screen, sandbox);
    installer.setArguments({ QStringLiteral("/S") });
    QVERIFY(installer.start());
    QVERIFY2(installer.waitForExit(120000), qPrintable(installer.log()));
    QCOMPARE(installer.exitCode(), 1);
    QVERIFY2(installer.log().contains(
                 name + QStringLiteral(" beside the Installer is not a regular file")),
        qPrintable(installer.log()));
    QVERIFY(!foundBelow(sandbox.programFiles(), "root's secret"));
    QVERIFY(!foundBelow(sandbox.dataHome(), "root's secret"));
    QCOMPARE(HostileProcess::registryValues(sandbox), QStringList());
}

// The attacker's own program beside the Installer, with the set-user-id bit its owner may set:
// its copy is root's, and would give root to whoever runs it.
void TestAttacks::setUserIdSideFile()
{
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    openUpSandbox(sandbox);
    QVERIFY(chmod(encoded(sandbox.appDir()).constData(), 0777) == 0);
    const QByteArray side = encoded(sandbox.appDir() + QStringLiteral("/Qt5Core.dll"));
    QCOMPARE(asNobody([&] {
        if (unlink(side.constData()) != 0)
            return 1;
        const int fd = open(side.constData(), O_WRONLY | O_CREAT | O_EXCL, 0755);
        return fd >= 0 && write(fd, "#!/bin/sh\n", 10) == 10 && close(fd) == 0
                && chmod(side.constData(), 06755) == 0
            ? 0
            : 1;
    }),
        0);

    QCOMPARE(installSilently(sandbox), 0);
    QStringList withOwnersBits;
    for (const QString& entry : HostileProcess::entriesBelow(sandbox.programFiles())) {
        const QString path = sandbox.programFiles() + QLatin1Char('/') + entry;
        if (modeOf(path) & (S_ISUID | S_ISGID))
            withOwnersBits << entry;
    }
    QCOMPARE(withOwnersBits, QStringList());
}

void TestAttacks::installerDataThatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("where"); // "app" beside the Installer, "work" the working folder
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("plant"); // "fifo", or what the link names in root's folder
    QTest::newRow("files.zip a named pipe") << "app"
                                            << "files.zip"
                                            << "fifo";
    QTest::newRow("files.zip a link to root's archive") << "app"
                                                        << "files.zip"
                                                        << "archive";
    QTest::newRow("TS.ini a named pipe") << "app"
                                         << "TS.ini"
                                         << "fifo";
    QTest::newRow("version a named pipe") << "work"
                                          << "version"
                                          << "fifo";
    QTest::newRow("version a link to root's secret") << "work"
                                                     << "version"
                                                     << "secret";
}

// What the Installer reads as data (the archive, the edition file, the version) is in a folder
// every user can write; the attacker put a pipe there, or a link to a file only root may read.
// The run ends within a bound, and nothing of root's file comes out of it.
void TestAttacks::installerDataThatIsNoRegularFile()
{
    QFETCH(QString, where);
    QFETCH(QString, name);
    QFETCH(QString, plant);
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    openUpSandbox(sandbox);
    const QString folder = where == QLatin1String("app") ? sandbox.appDir() : sandbox.workDir();
    QVERIFY(chmod(encoded(folder).constData(), 0777) == 0);
    const QString victim = victimIn(sandbox, 0);
    // A secret that reads as a version, and an archive that unpacks to root's secret.
    writeFile(victim + QStringLiteral("/secret"), "rootsecret42");
    const QByteArray archive = readFile(sandbox.appDir() + QStringLiteral("/files.zip"));
    writeFile(victim + QStringLiteral("/archive"), archive);
    for (const char* file : { "secret", "archive" })
        chmod(encoded(victim + QLatin1Char('/') + QLatin1String(file)).constData(), 0600);
    const QByteArray side = encoded(folder + QLatin1Char('/') + name);
    const QByteArray target = encoded(victim + QLatin1Char('/') + plant);
    QCOMPARE(asNobody([&] {
        unlink(side.constData());
        return (plant == QLatin1String("fifo") ? mkfifo(side.constData(), 0666)
                                               : symlink(target.constData(), side.constData()))
                == 0
            ? 0
            : 1;
    }),
        0);

    Installer installer(screen, sandbox);
    installer.setArguments({ QStringLiteral("/S") });
    QVERIFY(installer.start());
    QVERIFY2(installer.waitForExit(60000), qPrintable(installer.log()));
    QVERIFY2(installer.exitCode() != 0, qPrintable(installer.log()));
    QVERIFY(!HostileProcess::entriesBelow(sandbox.programFiles())
                 .join(QLatin1Char(' '))
                 .contains(QStringLiteral("rootsecret42")));
    QVERIFY(!HostileProcess::registryValues(sandbox)
                 .join(QLatin1Char(' '))
                 .contains(QStringLiteral("rootsecret42")));
    QCOMPARE(HostileProcess::registryValues(sandbox), QStringList());
}

// The attacker put an add-on installer of its own beside the Installer: asked for with
// /ADDON=yes, it would run as root.
void TestAttacks::anotherUsersAddOnInstallerIsNotStarted()
{
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    openUpSandbox(setup.sandbox());
    QVERIFY(chmod(encoded(setup.appDir()).constData(), 0777) == 0);
    const QString marker = setup.sandbox().root() + QStringLiteral("/ran-as-root");
    const QByteArray addOn = encoded(setup.appDir() + QStringLiteral("/Modrakesetup.exe"));
    const QByteArray script = "#!/bin/sh\necho ran > '" + encoded(marker) + "'\n";
    QCOMPARE(asNobody([&] {
        unlink(addOn.constData());
        const int fd = open(addOn.constData(), O_WRONLY | O_CREAT | O_EXCL, 0755);
        return fd >= 0 && write(fd, script.constData(), size_t(script.size())) == script.size()
                && close(fd) == 0
            ? 0
            : 1;
    }),
        0);

    const QString log = setup.sandbox().root() + QStringLiteral("/install.log");
    InstallerProcess installer(setup);
    installer.setArguments(
        { QStringLiteral("/S"), QStringLiteral("/ADDON=yes"), QStringLiteral("/LOG=") + log });
    QVERIFY(installer.start());
    QVERIFY(installer.waitForExit(120000));
    QCOMPARE(installer.exitCode(), 0);
    // Started detached, it would have written its marker within moments.
    QVERIFY(!HostileProcess::waitUntil([&] { return QFile::exists(marker); }, 3000));
    const QString logged = QString::fromUtf8(readFile(log));
    QVERIFY2(
        logged.contains(QStringLiteral("the add-on's installer is not started: ") + setup.appDir()),
        qPrintable(logged));
}

// Every name the clock could give the next versioned folder is made in advance in the product
// folder, which everyone may write: the upgrade still finds a name of its own.
void TestAttacks::preMadeStampNames()
{
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    // 60,000 folders go away with the mount at once, not one by one.
    HostileProcess::Mount programFiles;
    QString why;
    QVERIFY(QDir().mkpath(sandbox.programFiles()));
    if (!programFiles.mount(sandbox.programFiles(), QStringLiteral("size=256m,mode=0755"), &why))
        QSKIP(qPrintable(why));
    openUpSandbox(sandbox);
    QCOMPARE(installSilently(sandbox), 0);
    const QString product = sandbox.programFiles() + QStringLiteral("/Tessaly/Tessaly for Unity");
    sandbox.writeVersion("9.9.9");
    QCOMPARE(asNobody([&] {
        for (int second = 0; second < 60; ++second) {
            for (int milli = 0; milli < 1000; ++milli) {
                const QByteArray name = encoded(product
                    + QStringLiteral("/9.9.9.%1%2")
                          .arg(second, 2, 10, QLatin1Char('0'))
                          .arg(milli, 3, 10, QLatin1Char('0')));
                if (mkdir(name.constData(), 0755) != 0)
                    return 1;
            }
        }
        return 0;
    }),
        0);

    QCOMPARE(installSilently(sandbox), 0);
    const QStringList made = QDir(product).entryList({ QStringLiteral("9.9.9.*") }, QDir::Dirs);
    QCOMPARE(made.size(), 60001);
}

// The temporary folder is shared, as /tmp is: the attacker listens there under the name of the
// Installer's single-instance guard, and would turn every run away as "already running".
void TestAttacks::guardNameHeldInASharedTemporaryFolder()
{
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    openUpSandbox(sandbox);
    const QString shared = sandbox.root() + QStringLiteral("/tmp");
    QVERIFY(chmod(encoded(shared).constData(), 01777) == 0);
    const QByteArray name = encoded(shared + QStringLiteral("/kestrova_install"));
    const pid_t listener = HostileProcess::startAsNobody([&] {
        const int fd = boundSocket(name);
        return fd < 0 ? 1 : holdCallers(fd);
    });
    QVERIFY(listener > 0);
    QVERIFY(HostileProcess::waitUntil(
        [&] { return QFileInfo::exists(shared + QStringLiteral("/kestrova_install")); }, 10000));

    const int exitCode = installSilently(sandbox);
    kill(listener, SIGKILL);
    waitpid(listener, nullptr, 0);
    QCOMPARE(exitCode, 0);
}

// The guard's name held by another account's program, as anyone may take a named pipe's name
// first on Windows. Here root binds it in the private folder and hands the listening to nobody:
// it is another account's server all the same, and the Installer goes on without the guard.
void TestAttacks::guardNameHeldByAnotherAccount()
{
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    openUpSandbox(sandbox);
    const QByteArray name = encoded(sandbox.root() + QStringLiteral("/runtime/kestrova_install"));
    const pid_t listener = fork();
    if (listener == 0) {
        const int fd = boundSocket(name);
        if (fd < 0 || setgid(HostileProcess::nobody) != 0 || setuid(HostileProcess::nobody) != 0)
            _exit(1);
        _exit(holdCallers(fd));
    }
    QVERIFY(listener > 0);
    QVERIFY(HostileProcess::waitUntil(
        [&] { return QFileInfo::exists(QFile::decodeName(name)); }, 10000));

    const QString log = sandbox.root() + QStringLiteral("/install.log");
    Installer installer(screen, sandbox);
    installer.setArguments({ QStringLiteral("/S"), QStringLiteral("/LOG=") + log });
    QVERIFY(installer.start());
    const bool ended = installer.waitForExit(120000);
    kill(listener, SIGKILL);
    waitpid(listener, nullptr, 0);
    QVERIFY(ended);
    QCOMPARE(installer.exitCode(), 0);
    QVERIFY2(
        readFile(log).contains("held by a program of another account"), readFile(log).constData());
}

// A 50 GB TS.ico that costs its maker no disk at all: copied, it would fill the target volume.
void TestAttacks::sparseSideFile()
{
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    openUpSandbox(sandbox);
    QVERIFY(chmod(encoded(sandbox.appDir()).constData(), 0777) == 0);
    const QByteArray icon = encoded(sandbox.appDir() + QStringLiteral("/TS.ico"));
    QCOMPARE(asNobody([&] {
        unlink(icon.constData());
        const int fd = open(icon.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        return fd >= 0 && ftruncate(fd, off_t(50) << 30) == 0 && close(fd) == 0 ? 0 : 1;
    }),
        0);
    const QStringList before = HostileProcess::entriesBelow(sandbox.programFiles());

    QCOMPARE(installSilently(sandbox), 1);
    QCOMPARE(HostileProcess::entriesBelow(sandbox.programFiles()), before);
    QCOMPARE(HostileProcess::registryValues(sandbox), QStringList());
}

QTEST_MAIN(TestAttacks)
// /LOG= names a file below a link: one another user made (in the shared, sticky folder
// every user may write to) would lead root's log into a folder only root may write; one
// root made is the administrator's own way and is followed.
void TestAttacks::logThroughALinkedFolder_data()
{
    QTest::addColumn<bool>("byAttacker");
    QTest::newRow("another user's link: refused") << true;
    QTest::newRow("root's link: followed") << false;
}

void TestAttacks::logThroughALinkedFolder()
{
    QFETCH(bool, byAttacker);
    InstallerSetup setup(screen);
    QVERIFY(setup.ready());
    setup.writeEditionFile(InstallerSetup::edition(QString()));
    openUpSandbox(setup.sandbox());
    const QString root = setup.sandbox().root();
    const QString rootOnly = root + QStringLiteral("/root-only");
    const QString shared = root + QStringLiteral("/shared");
    QVERIFY(QDir().mkpath(rootOnly) && QDir().mkpath(shared));
    QVERIFY(chmod(encoded(rootOnly).constData(), 0700) == 0);
    QVERIFY(chmod(encoded(shared).constData(), 01777) == 0);
    const QByteArray link = encoded(shared + QStringLiteral("/logs"));
    const auto makeLink = [&] { return symlink(encoded(rootOnly).constData(), link.constData()); };
    QCOMPARE(byAttacker ? asNobody(makeLink) : makeLink(), 0);

    InstallerProcess installer(setup);
    const QString log = shared + QStringLiteral("/logs/install.log");
    installer.setArguments({ QStringLiteral("/S"), QStringLiteral("/LOG=") + log });
    QVERIFY(installer.start());
    QVERIFY(installer.waitForExit(120000));
    QCOMPARE(installer.exitCode(), byAttacker ? 7 : 0);
    QCOMPARE(QFile::exists(rootOnly + QStringLiteral("/install.log")), !byAttacker);
}

#include "test_attacks.moc"
