#pragma once

#include "support/installerprocess.h"
#include "support/sandbox.h"

#include <QByteArray>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Just enough to run the real Installer under Xvfb and click it: hostile-input tests start
// it many times, kill it and starve it of disk, and look only at its windows, its log,
// its exit code and what it left in its sandbox.
namespace HostileProcess
{

// The Xvfb and the waiting of the GUI tests.
using Screen = VirtualScreen;
using ::waitUntil;

// Where to click, relative to the window.
constexpr QPoint installButton(293, 293); // later the finish button
constexpr QPoint dialogOk(338, 170); // an information dialog's only button

// Copies the Installer and the stand-in tools into the sandbox's installer folder with an
// edition file, the runtime files and `payload` as files.zip. False when a copy failed.
bool stage(Sandbox& sandbox, const QByteArray& payload);
// A small payload that installs: the uninstaller and a few files.
QByteArray goodPayload();

// One run of the staged Installer.
class Installer
{
public:
    Installer(const Screen& screen, Sandbox& sandbox);
    ~Installer();
    Installer(const Installer&) = delete;
    Installer& operator=(const Installer&) = delete;

    QProcessEnvironment& environment() { return env; }
    void setArguments(const QStringList& list) { arguments = list; }
    bool start();
    qint64 pid() const { return process.processId(); }
    bool running() const { return process.state() != QProcess::NotRunning; }

    // Visible windows of this process titled exactly `title` ("Widget", "Form").
    QStringList windows(const QString& title) const;
    QString waitForWindow(const QString& title, int timeoutMs = 60000);
    bool click(const QString& window, QPoint at) const;
    QString log();
    bool waitForLog(const QString& text, int timeoutMs = 180000);
    bool waitForExit(int timeoutMs = 60000);
    int exitCode() const; // -1 while running or after a crash
    void killHard(); // SIGKILL, as a crash or the task manager would

private:
    const Screen& screen;
    Sandbox& sandbox;
    QProcessEnvironment env;
    QStringList arguments;
    QProcess process;
    QByteArray errors;
};

// Every value in the sandbox's registry, as "HIVE/key/path/name".
QStringList registryValues(const Sandbox& sandbox);
// Files and links on the desktop and in the start menu.
QStringList shortcuts(const Sandbox& sandbox);
// Everything below `dir`, relative and sorted.
QStringList entriesBelow(const QString& dir);

// A small file system over a directory of the sandbox, gone again with the object.
class Mount
{
public:
    Mount() = default;
    ~Mount();
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    bool mount(const QString& dir, const QString& options, QString* why);

private:
    QString point;
};

// The user a standard user of the machine runs as, in the attacks; the Installer runs as root.
constexpr uid_t nobody = 65534;

// Starts `work` in a child process as the user "nobody"; its exit code is the child's, 125
// when it could not become that user. The child's id, or -1.
template <typename Work> pid_t startAsNobody(Work work)
{
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0
            || setresuid(nobody, nobody, nobody) != 0 || getuid() != nobody)
            _exit(125);
        _exit(work());
    }
    return child;
}

// Runs `work` as the user "nobody", as a standard user of the machine would act, to its end;
// its exit code, 125 when it could not become that user, -1 when it did not end normally.
template <typename Work> int asNobody(Work work)
{
    const pid_t child = startAsNobody(work);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace HostileProcess
