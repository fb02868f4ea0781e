// The take-back as a user meets it, unattended runs of the real Installer: a take-back that
// cannot finish keeps its record and holds off the next installation; the permissions of a
// product folder that was there before are put back; a user's file where a shortcut goes is
// kept; what the Installer makes in the user's own data folder belongs to the user.
#include "app/runoptions.h"
#include "support/hostileprocess.h"
#include "support/treesnapshot.h"

#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using HostileProcess::Installer;

namespace
{

const QString product = QStringLiteral("/Tessaly/Tessaly for Unity");

QStringList versionedFolders(const Sandbox& sandbox)
{
    return QDir(sandbox.programFiles() + product).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

QString pendingRecord(const Sandbox& sandbox)
{
    return readFile(sandbox.registryDir() + QStringLiteral("/HKEY_LOCAL_MACHINE.ini"))
               .contains("PendingInstall")
        ? QString::fromUtf8(readFile(sandbox.registryDir() + QStringLiteral("/HKEY_LOCAL_MACHINE.ini")))
        : QString();
}

bool chattr(const QString& flag, const QString& path)
{
    return QProcess::execute(QStringLiteral("chattr"), { flag, path }) == 0;
}

uid_t ownerOf(const QString& path)
{
    struct stat info;
    return lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_uid : uid_t(-1);
}

} // namespace

class TestTakeBack : public QObject
{
    Q_OBJECT
private slots:
    void takeBackThatCannotFinishHoldsOffTheNextInstallation();
    void permissionsOfAnEarlierProductFolderArePutBack();
    void usersFileAtAShortcutPathIsKept();
    void userDataFolderBelongsToTheUser();
    void flushThatFailsFailsTheRun();

private:
    // An unattended run, with `environment` added; started, not waited for.
    void start(Installer& installer, const QMap<QString, QString>& environment = {});
    int installSilently(Sandbox& sandbox, const QMap<QString, QString>& environment = {});

    HostileProcess::Screen screen; // never started: every run here is unattended
};

void TestTakeBack::start(Installer& installer, const QMap<QString, QString>& environment)
{
    installer.setArguments({ QStringLiteral("/S") });
    installer.environment().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        installer.environment().insert(it.key(), it.value());
    QVERIFY(installer.start());
}

int TestTakeBack::installSilently(Sandbox& sandbox, const QMap<QString, QString>& environment)
{
    Installer installer(screen, sandbox);
    start(installer, environment);
    if (!installer.waitForExit(120000))
        return -2;
    return installer.exitCode();
}

// Killed after unpacking; one unpacked file cannot be removed (on Windows, held open by a
// virus scanner). The next run keeps the record and installs nothing; once the file can go,
// the run after it takes the killed run back and installs.
void TestTakeBack::takeBackThatCannotFinishHoldsOffTheNextInstallation()
{
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    {
        Installer killed(screen, sandbox);
        start(killed, { { QStringLiteral("INSTALLER_HOLD_AFTER_STEP"), QStringLiteral("extraction") } });
        QVERIFY2(killed.waitForLog(QStringLiteral("held after step")), qPrintable(killed.log()));
        killed.killHard();
        QVERIFY(killed.waitForExit());
    }
    const QStringList left = versionedFolders(sandbox);
    QCOMPARE(left.size(), 1);
    const QString held = sandbox.programFiles() + product + QLatin1Char('/') + left.first()
        + QStringLiteral("/docs/readme.txt");
    if (!chattr(QStringLiteral("+i"), held))
        QSKIP("this file system keeps no immutable flag");
    const QString record = pendingRecord(sandbox);
    QVERIFY(!record.isEmpty());
    const int refused = installSilently(sandbox);
    chattr(QStringLiteral("-i"), held);
    QCOMPARE(refused, exitStatus(ExitCode::alreadyRunning));
    QCOMPARE(pendingRecord(sandbox), record);
    QCOMPARE(versionedFolders(sandbox), left);

    QCOMPARE(installSilently(sandbox), ExitCode::finished);
    const QStringList now = versionedFolders(sandbox);
    QCOMPARE(now.size(), 1);
    QVERIFY(now.first() != left.first());
    QVERIFY(pendingRecord(sandbox).isEmpty());
}

// The product folder was there, 0755; the run is ended by the session's end after the grant.
void TestTakeBack::permissionsOfAnEarlierProductFolderArePutBack()
{
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    const QString folder = sandbox.programFiles() + product;
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    Installer installer(screen, sandbox);
    start(installer, { { QStringLiteral("INSTALLER_HOLD_AFTER_STEP"), QStringLiteral("permissions") } });
    QVERIFY2(installer.waitForLog(QStringLiteral("held after step")), qPrintable(installer.log()));
    QCOMPARE(modeOf(folder), mode_t(0777));
    ::kill(pid_t(installer.pid()), SIGTERM);
    QVERIFY(installer.waitForExit());
    QCOMPARE(installer.exitCode(), ExitCode::failed);
    QCOMPARE(modeOf(folder), mode_t(0755));
    QCOMPARE(versionedFolders(sandbox), QStringList());
}

// A file of the user's named like the desktop shortcut, and a start-menu shortcut of an
// earlier installation pointing somewhere of its own: a failed run puts both back as they were.
void TestTakeBack::usersFileAtAShortcutPathIsKept()
{
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    const QString usersFile = sandbox.desktop() + QStringLiteral("/Tessaly Render.lnk");
    writeFile(usersFile, "the user's own notes");
    const QString shortcut = sandbox.programs() + QStringLiteral("/Tessaly/start Tessaly Render.lnk");
    QVERIFY(QDir().mkpath(QFileInfo(shortcut).absolutePath()));
    QVERIFY(QFile::link(QStringLiteral("/opt/elsewhere/client --profile farm"), shortcut));
    const QMap<QString, QByteArray> before = snapshotTree(sandbox.home());

    QCOMPARE(installSilently(sandbox,
                 { { QStringLiteral("INSTALLER_FAIL_STEP"), QStringLiteral("permissions") } }),
        ExitCode::failed);
    QCOMPARE(snapshotTree(sandbox.home()), before);
    QCOMPARE(readFile(usersFile), QByteArray("the user's own notes"));
}

// The client, started by the user, writes to its data folder and its cache.
void TestTakeBack::userDataFolderBelongsToTheUser()
{
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    constexpr uid_t user = 65534;
    QVERIFY(::chown(QFile::encodeName(sandbox.dataHome()).constData(), user, user) == 0);
    QCOMPARE(installSilently(sandbox), ExitCode::finished);
    const QString edition = sandbox.dataHome() + QStringLiteral("/TessalyBR");
    for (const QString& path : QStringList { edition, edition + QStringLiteral("/AllUser"),
             edition + QStringLiteral("/AllUser/SPCache") })
        QVERIFY2(ownerOf(path) == user, qPrintable(path));
    QVERIFY(modeOf(edition + QStringLiteral("/AllUser")) & S_IWUSR);
    // Machine-wide folders stay the administrators'.
    QCOMPARE(ownerOf(sandbox.programFiles() + product), uid_t(0));
}

// The disk could not write the installed files: the run fails and is taken back, never told
// as a success.
void TestTakeBack::flushThatFailsFailsTheRun()
{
    Sandbox sandbox;
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    const QMap<QString, QByteArray> before = snapshotTree(sandbox.root() + QStringLiteral("/ProgramFiles"));
    Installer installer(screen, sandbox);
    start(installer, { { QStringLiteral("INSTALLER_FAULT_FLUSH"), QStringLiteral("1") } });
    QVERIFY(installer.waitForExit(120000));
    QCOMPARE(installer.exitCode(), ExitCode::failed);
    QVERIFY2(installer.log().contains(QLatin1String("could not be written to the disk")),
        qPrintable(installer.log()));
    QCOMPARE(snapshotTree(sandbox.root() + QStringLiteral("/ProgramFiles")), before);
    QVERIFY(pendingRecord(sandbox).isEmpty());
}

QTEST_GUILESS_MAIN(TestTakeBack)
#include "test_takeback.moc"
