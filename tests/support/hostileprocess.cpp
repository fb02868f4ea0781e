/*
 * Stages the real Installer with a chosen payload in a sandbox, runs it on the virtual screen with
 * a prepared environment, and drives and watches it through xdotool, its gathered stderr log and
 * its exit code. stage must run before Installer::start, since start launches the copy that stage
 * placed in the sandbox's installer folder. Each Installer object owns one QProcess; its stderr
 * goes into one buffer, filled both by a signal handler and on every log() call. Free helpers list
 * what a run left behind in the registry files and shortcut folders, and Mount puts a tmpfs over a
 * folder until the object goes.
 */
#include "support/hostileprocess.h"

#include "support/zipbuilder.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <csignal>

namespace HostileProcess
{

namespace
{

    QString binDir()
    {
        return QStringLiteral(INSTALLER_BIN_DIR);
    }

    // The old copy is removed first because QFile::copy does not overwrite an existing file; only
    // the owner gets the execute bit added.
    bool copyExecutable(const QString& from, const QString& to)
    {
        QFile::remove(to);
        return QFile::copy(from, to)
            && QFile::setPermissions(to, QFile::permissions(to) | QFile::ExeOwner);
    }

    // xdotool's output; empty when it failed. The screen is already the test's DISPLAY.
    QByteArray xdotool(const QStringList& arguments)
    {
        const ToolRun run = runProgram(QStringLiteral("xdotool"), arguments);
        // Any nonzero exit maps to an empty result, so callers cannot tell a failure from a
        // command that printed nothing.
        return run.exitCode == 0 ? run.out : QByteArray();
    }

} // namespace

QByteArray goodPayload()
{
    // The readme entry is the 8 bytes "read me\n" repeated 100 times, 800 bytes in all.
    return ZipBuilder::rawArchiveBytes(
        ZipBuilder::RawArchive({ ZipBuilder::rawFile("TessalyKSV.exe", "payload client"),
            ZipBuilder::rawFile("uninstall.exe", "payload uninstaller"),
            ZipBuilder::rawDirectory("docs/"),
            ZipBuilder::rawFile("docs/readme.txt", QByteArray("read me\n").repeated(100)) }));
}

bool stage(Sandbox& sandbox, const QByteArray& payload)
{
    // ok is chained with &&, so after the first failed copy the remaining tools are skipped, while
    // the edition file, runtime files and payload below are still written.
    bool ok = copyExecutable(binDir() + QStringLiteral("/TessalyInstaller"),
        sandbox.appDir() + QStringLiteral("/TessalyInstaller"));
    for (const char* tool : { "tasklist.exe", "taskkill.exe", "explorer", "reg" })
        ok = ok
            && copyExecutable(binDir() + QLatin1Char('/') + QLatin1String(tool),
                sandbox.appDir() + QLatin1Char('/') + QLatin1String(tool));
    sandbox.placeInstallerFiles();
    // The client's name is this test process's own: the Installer ends clients by name. The
    // Brimlo edition does not look for a running 3ds Max, which other tests start.
    sandbox.writeEditionFile({ { QStringLiteral("third"), QStringLiteral("Brimlo") },
        { QStringLiteral("exe"),
            QStringLiteral("Hostile%1.exe").arg(QCoreApplication::applicationPid()) },
        { QStringLiteral("name"), QStringLiteral("泰塞利渲染") },
        { QStringLiteral("nameEN"), QStringLiteral("Tessaly Render") },
        { QStringLiteral("mark"), QStringLiteral("hostile") },
        { QStringLiteral("lang"), QStringLiteral("en_us") } });
    writeFile(sandbox.appDir() + QStringLiteral("/files.zip"), payload);
    // Each Installer's TMPDIR points here, so the folder must exist before a run.
    QDir().mkpath(sandbox.root() + QStringLiteral("/tmp"));
    return ok;
}

Installer::Installer(const Screen& screen, Sandbox& sandbox)
    : screen(screen)
    , sandbox(sandbox)
    , env(QProcessEnvironment::systemEnvironment())
{
    // The sandbox has put its registry, Program Files and home in this process's environment.
    env.insert(QStringLiteral("DISPLAY"), screen.display());
    // xcb puts the Installer on the Xvfb display, and forced stderr logging with every debug
    // category on is the text that log() and waitForLog read.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=true"));
    // The single-instance socket and lock live in the sandbox's runtime folder; the temporary
    // folder is the sandbox's too.
    env.insert(QStringLiteral("TMPDIR"), sandbox.root() + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("INSTALLER_REPORT_URL"), QStringLiteral("http://127.0.0.1:9"));
    // Output is gathered as it arrives while the test sits in event-processing waits, so text from
    // a process that has already exited is still in the buffer.
    QObject::connect(&process, &QProcess::readyReadStandardError, &process,
        [this] { errors += process.readAllStandardError(); });
}

Installer::~Installer()
{
    // On a failed test the whole gathered log is printed before the process goes.
    if (QTest::currentTestFailed())
        qWarning("Installer %lld log:\n%s", pid(), qPrintable(log()));
    // A still running Installer is killed and reaped, so no run outlives its object.
    if (running()) {
        process.kill();
        process.waitForFinished();
    }
}

bool Installer::start()
{
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(sandbox.workDir());
    process.start(sandbox.appDir() + QStringLiteral("/TessalyInstaller"), arguments);
    // The Installer sees end-of-file on stdin at once.
    process.closeWriteChannel();
    return process.waitForStarted();
}

QStringList Installer::windows(const QString& title) const
{
    if (!running())
        return {};
    // The title goes in anchored with ^ and $, so for a plain title such as "Form" a window named
    // "Form2" does not match; xdotool prints one window id per line.
    const QByteArray found = xdotool({ QStringLiteral("search"), QStringLiteral("--all"),
        QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid()),
        QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$') });
    return QString::fromLatin1(found).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString Installer::waitForWindow(const QString& title, int timeoutMs)
{
    QString found;
    waitUntil(
        [&] {
            found = windows(title).value(0);
            // Stops early once the process has exited, leaving found empty.
            return !found.isEmpty() || !running();
        },
        timeoutMs);
    return found;
}

bool Installer::click(const QString& window, QPoint at) const
{
    // getmouselocation is appended because mousemove and click print nothing; its output makes a
    // successful run non-empty, while xdotool() empties the output of any failed run.
    return !xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                        QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                        QStringLiteral("1"), QStringLiteral("getmouselocation") })
                .isEmpty();
}

QString Installer::log()
{
    errors += process.readAllStandardError();
    return QString::fromUtf8(errors);
}

bool Installer::waitForLog(const QString& text, int timeoutMs)
{
    waitUntil([&] { return log().contains(text) || !running(); }, timeoutMs);
    // Checked again after the wait, so an exit without the text and a timeout both give false.
    return log().contains(text);
}

bool Installer::waitForExit(int timeoutMs)
{
    return waitUntil([&] { return !running(); }, timeoutMs);
}

int Installer::exitCode() const
{
    // exitCode has no meaning after a crash, so a crash and a running process both give -1.
    if (running() || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

void Installer::killHard()
{
    if (running())
        ::kill(pid_t(pid()), SIGKILL);
    process.waitForFinished();
}

QStringList registryValues(const Sandbox& sandbox)
{
    QStringList values;
    for (const QString& hive :
        { QStringLiteral("HKEY_CURRENT_USER"), QStringLiteral("HKEY_LOCAL_MACHINE") }) {
        // Each hive is an INI file in the registry folder; allKeys yields group/key paths, so a
        // [Software] section with Foo=1 in HKEY_CURRENT_USER.ini becomes
        // "HKEY_CURRENT_USER/Software/Foo".
        QSettings file(sandbox.registryDir() + QLatin1Char('/') + hive + QStringLiteral(".ini"),
            QSettings::IniFormat);
        for (const QString& key : file.allKeys())
            values << hive + QLatin1Char('/') + key;
    }
    return values;
}

bool Mount::mount(const QString& dir, const QString& options, QString* why)
{
    QProcess run;
    run.start(QStringLiteral("mount"),
        { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), options,
            QStringLiteral("tmpfs"), dir });
    // Not finishing within 30 s, a crash or a nonzero exit all fill why, which must not be null
    // here.
    if (!run.waitForFinished(30000) || run.exitStatus() != QProcess::NormalExit
        || run.exitCode() != 0) {
        *why = QStringLiteral("cannot mount a tmpfs here (needs root): ")
            + QString::fromLocal8Bit(run.readAllStandardError()).trimmed();
        return false;
    }
    // point is only set on success, so the destructor unmounts only what this object mounted.
    point = dir;
    return true;
}

Mount::~Mount()
{
    // -l detaches lazily, so the unmount goes through even while a file below is still open.
    if (!point.isEmpty())
        QProcess::execute(QStringLiteral("umount"), { QStringLiteral("-l"), point });
}

QStringList shortcuts(const Sandbox& sandbox)
{
    // Each list is sorted on its own and its paths are relative to its own folder, so the joined
    // result is not sorted as a whole and a name present in both folders appears twice.
    return entriesBelow(sandbox.desktop()) + entriesBelow(sandbox.programs());
}

QStringList entriesBelow(const QString& dir)
{
    QStringList found;
    // Directories, hidden entries and system entries such as sockets and FIFOs are listed along
    // with files.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(dir).relativeFilePath(it.next());
    found.sort();
    return found;
}

} // namespace HostileProcess
