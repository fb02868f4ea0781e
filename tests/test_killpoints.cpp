// A kill at every effect. The real Installer, unattended, is killed at each numbered point
// between its changes to the machine (before each intent, between intent and effect, between
// effect and confirmation, in the commit), and started again: the machine is then exactly
// the installation before the killed run, or exactly the new one, down to contents, modes,
// owners, link targets and registry values, and nothing of the killed run is left. The same
// with an undo failing as an I/O error would: the next start, a new installation, finishes
// the take-back first.
#include "support/hostileprocess.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <sys/stat.h>

using HostileProcess::Installer;

namespace
{

// What an installation leaves, with the versioned folder's stamp taken out: the files below
// Program Files and home (kind, mode, owner, content or link target) and every registry value.
using Machine = QMap<QString, QString>;

// The versioned folder an installation before the tested run made; any other is the new one.
QString earlierFolder;

QString normalized(QString text)
{
    static const QRegularExpression stamp(QStringLiteral("2\\.1\\.0\\.\\d{5}"));
    if (!earlierFolder.isEmpty())
        text.replace(earlierFolder, QStringLiteral("<earlier>"));
    return text.replace(stamp, QStringLiteral("<new>"));
}

QString describe(const QString& path)
{
    struct stat info;
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("<gone>");
    const QString owner
        = QStringLiteral(" %1 %2:%3").arg(info.st_mode & 07777, 0, 8).arg(info.st_uid).arg(info.st_gid);
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("link") + owner + QStringLiteral(" -> ")
            + normalized(QFileInfo(path).symLinkTarget());
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("folder") + owner;
    return QStringLiteral("file") + owner + QLatin1Char(' ')
        + QString::fromUtf8(readFile(path).toHex());
}

Machine machine(const Sandbox& sandbox)
{
    Machine found;
    for (const QString& dir : { sandbox.programFiles(), sandbox.home() }) {
        found.insert(dir, describe(dir));
        QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            found.insert(normalized(path), describe(path));
        }
    }
    for (const QString& hive :
        { QStringLiteral("HKEY_CURRENT_USER"), QStringLiteral("HKEY_LOCAL_MACHINE") }) {
        QSettings file(sandbox.registryDir() + QLatin1Char('/') + hive + QStringLiteral(".ini"),
            QSettings::IniFormat);
        file.setIniCodec("UTF-8");
        for (const QString& key : file.allKeys())
            found.insert(hive + QLatin1Char('/') + key, normalized(file.value(key).toString()));
    }
    return found;
}

// The lines of `a` and `b` that differ, for a failure's message.
QString difference(const Machine& a, const Machine& b)
{
    QStringList lines;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        if (b.value(it.key()) != it.value())
            lines << QStringLiteral("- %1: %2").arg(it.key(), it.value().left(80));
    }
    for (auto it = b.cbegin(); it != b.cend(); ++it) {
        if (!a.contains(it.key()))
            lines << QStringLiteral("+ %1: %2").arg(it.key(), it.value().left(80));
    }
    return lines.join(QLatin1Char('\n'));
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

struct Outcome {
    int exitCode = -2;
    QString log;
};

} // namespace

class TestKillPoints : public QObject
{
    Q_OBJECT
private slots:
    void killAtEveryPoint_data();
    void killAtEveryPoint();
    void undoFailingAtEveryPoint_data();
    void undoFailingAtEveryPoint();

private:
    // One unattended run to its end, with `environment` added.
    Outcome install(Sandbox& sandbox, const QMap<QString, QString>& environment,
        bool withVersion = true);
    // The sandbox's machine as it was when keep() ran.
    void keep(Sandbox& sandbox);
    void restore(Sandbox& sandbox);
    // Stages the Installer, and installs once for a reinstall.
    void prepare(Sandbox& sandbox, bool reinstall);
    // How many fault points a whole run has, and the machine it leaves.
    int pointsOfAWholeRun(Sandbox& sandbox, Machine* installed);

    HostileProcess::Screen screen; // never started: every run here is unattended
};

Outcome TestKillPoints::install(
    Sandbox& sandbox, const QMap<QString, QString>& environment, bool withVersion)
{
    sandbox.writeVersion(withVersion ? "2.1.0" : "");
    const QString logFile = sandbox.root() + QStringLiteral("/install.log");
    QFile::remove(logFile);
    Installer installer(screen, sandbox);
    installer.setArguments({ QStringLiteral("/S"), QStringLiteral("/LOG=") + logFile });
    installer.environment().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        installer.environment().insert(it.key(), it.value());
    Outcome outcome;
    if (installer.start() && installer.waitForExit(120000))
        outcome.exitCode = installer.exitCode();
    // The debug stream, then the install log.
    outcome.log = installer.log() + QString::fromUtf8(readFile(logFile));
    return outcome;
}

void TestKillPoints::keep(Sandbox& sandbox)
{
    const QString kept = sandbox.root() + QStringLiteral("/kept");
    QDir(kept).removeRecursively();
    QDir().mkpath(kept);
    QVERIFY(run(QStringLiteral("cp"),
        { QStringLiteral("-a"), sandbox.registryDir(), sandbox.programFiles(), sandbox.home(),
            kept }));
}

void TestKillPoints::restore(Sandbox& sandbox)
{
    for (const QString& dir :
        QStringList { sandbox.registryDir(), sandbox.programFiles(), sandbox.home(),
            sandbox.root() + QStringLiteral("/tmp") })
        QVERIFY(run(QStringLiteral("rm"), { QStringLiteral("-rf"), dir }));
    QDir().mkpath(sandbox.root() + QStringLiteral("/tmp"));
    const QString kept = sandbox.root() + QStringLiteral("/kept/");
    QVERIFY(run(QStringLiteral("cp"),
        { QStringLiteral("-a"), kept + QStringLiteral("registry"),
            kept + QStringLiteral("ProgramFiles"), kept + QStringLiteral("home"), sandbox.root() }));
}

void TestKillPoints::prepare(Sandbox& sandbox, bool reinstall)
{
    QVERIFY(HostileProcess::stage(sandbox, HostileProcess::goodPayload()));
    earlierFolder.clear();
    if (reinstall) {
        const Outcome first = install(sandbox, {});
        QVERIFY2(first.exitCode == 0, qPrintable(first.log));
        const QStringList folders = QDir(sandbox.programFiles() + QStringLiteral("/Tessaly/Tessaly for Unity"))
                                        .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(folders.size(), 1);
        earlierFolder = folders.first();
    }
    keep(sandbox);
}

int TestKillPoints::pointsOfAWholeRun(Sandbox& sandbox, Machine* installed)
{
    const Outcome whole = install(sandbox, { { QStringLiteral("INSTALLER_FAULT_POINT"), QStringLiteral("0") } });
    if (whole.exitCode != 0) {
        qWarning("%s", qPrintable(whole.log));
        return 0;
    }
    *installed = machine(sandbox);
    static const QRegularExpression point(QStringLiteral("fault point (\\d+) "));
    int points = 0;
    auto matches = point.globalMatch(whole.log);
    while (matches.hasNext())
        points = qMax(points, matches.next().captured(1).toInt());
    return points;
}

void TestKillPoints::killAtEveryPoint_data()
{
    QTest::addColumn<bool>("reinstall");
    QTest::newRow("fresh") << false;
    QTest::newRow("reinstall") << true;
}

void TestKillPoints::killAtEveryPoint()
{
    QFETCH(bool, reinstall);
    Sandbox sandbox;
    prepare(sandbox, reinstall);
    const Machine before = machine(sandbox);
    Machine after;
    const int points = pointsOfAWholeRun(sandbox, &after);
    QVERIFY(points > 0);
    qInfo("%s: %d fault points", QTest::currentDataTag(), points);
    int old = 0;
    for (int n = 1; n <= points; ++n) {
        restore(sandbox);
        const Outcome killed
            = install(sandbox, { { QStringLiteral("INSTALLER_FAULT_POINT"), QString::number(n) } });
        QVERIFY2(killed.exitCode == -1 && killed.log.contains(QStringLiteral("fault point %1 ").arg(n)),
            qPrintable(QStringLiteral("point %1:\n").arg(n) + killed.log.right(3000)));
        // The next start, with nothing to install, only finishes what the killed run left.
        const Outcome next = install(sandbox, {}, false);
        const Machine now = machine(sandbox);
        QVERIFY2(now == before || now == after,
            qPrintable(QStringLiteral("point %1, %2\nagainst the old:\n%3\nagainst the new:\n%4\n%5")
                           .arg(n)
                           .arg(killed.log.section(QStringLiteral("fault point %1 ").arg(n), 1)
                                    .section(QLatin1Char('\n'), 0, 0))
                           .arg(difference(before, now), difference(after, now), next.log.right(2000))));
        old += now == before ? 1 : 0;
    }
    qInfo("%s: the old installation after %d kills, the new one after %d", QTest::currentDataTag(),
        old, points - old);
}

void TestKillPoints::undoFailingAtEveryPoint_data()
{
    killAtEveryPoint_data();
}

// The run fails at its last step and takes itself back, and one undo fails: the run says
// what is left, and the next start, a new installation, first finishes the take-back.
void TestKillPoints::undoFailingAtEveryPoint()
{
    QFETCH(bool, reinstall);
    Sandbox sandbox;
    prepare(sandbox, reinstall);
    Machine after;
    QVERIFY(pointsOfAWholeRun(sandbox, &after) > 0);
    const QMap<QString, QString> failing { { QStringLiteral("INSTALLER_FAIL_STEP"),
        QStringLiteral("permissions") } };
    int undos = 0;
    for (int u = 1;; ++u) {
        restore(sandbox);
        QMap<QString, QString> environment = failing;
        environment.insert(QStringLiteral("INSTALLER_FAULT_UNDO"), QString::number(u));
        const Outcome failed = install(sandbox, environment);
        QCOMPARE(failed.exitCode, 1);
        if (!failed.log.contains(QStringLiteral("undo %1 fails").arg(u)))
            break; // fewer undos than that: every one has had its turn
        undos = u;
        QVERIFY2(failed.log.contains(QLatin1String("could not be undone now"))
                && failed.log.contains(QLatin1String("could not be taken back yet"))
                && !failed.log.contains(QLatin1String("Every change this installation made"))
                && failed.log.contains(QLatin1String("result: failed, not all taken back"))
                && !failed.log.contains(QLatin1String("result: failed, taken back")),
            qPrintable(failed.log.right(3000)));
        const Outcome next = install(sandbox, {});
        QCOMPARE(next.exitCode, 0);
        QVERIFY2(next.log.contains(QLatin1String("taking back")), qPrintable(next.log.right(3000)));
        const Machine now = machine(sandbox);
        QVERIFY2(now == after,
            qPrintable(QStringLiteral("undo %1:\n").arg(u) + difference(after, now)));
    }
    QVERIFY(undos > 0);
    qInfo("%s: %d undos", QTest::currentDataTag(), undos);
}

QTEST_GUILESS_MAIN(TestKillPoints)
#include "test_killpoints.moc"
