#pragma once

#include "support/installerprocess.h"
#include "support/sandbox.h"

#include <QByteArray>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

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
    QProcess process;
    QByteArray errors;
};

// Every value in the sandbox's registry, as "HIVE/key/path/name".
QStringList registryValues(const Sandbox& sandbox);
// Files and links on the desktop and in the start menu.
QStringList shortcuts(const Sandbox& sandbox);
// Everything below `dir`, relative and sorted.
QStringList entriesBelow(const QString& dir);

} // namespace HostileProcess
