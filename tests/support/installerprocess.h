#pragma once

#include "support/processes.h"
#include "support/reportreceiver.h"
#include "support/sandbox.h"
#include "support/zipbuilder.h"

#include <QList>
#include <QPair>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

// A QProcess whose child dies with the test, so that a test killed by its
// time limit leaves no X server or Installer behind.
class ChildProcess : public QProcess
{
    Q_OBJECT
public:
    using QProcess::QProcess;

protected:
    void setupChildProcess() override;
};

// The X server the Installer draws on under test: one Xvfb per test
// executable, on a display it finds free itself. Once started it is the
// DISPLAY of every X client the test runs (xdotool, import).
class VirtualScreen
{
public:
    VirtualScreen();
    ~VirtualScreen();
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    bool start(QString* error);
    QString display() const { return displayName; }

    bool capture(const QString& pngPath) const;

private:
    std::unique_ptr<ChildProcess> xvfb;
    QString displayName;
};

// Generous limits: the machine is shared and slow, and nothing here measures time.
namespace Timeouts
{
constexpr int window = 60000;
constexpr int install = 180000;
constexpr int exit = 60000;
} // namespace Timeouts

// The status a parent on Linux sees for exit code `code`: its low 8 bits (1618 arrives as
// 82, 1639 as 103), where Windows hands on all 32. The log's last line has the whole code.
constexpr int exitStatus(int code)
{
    return code & 0xff;
}

// Keeps the test's event loop turning (report receiver, process output) until
// `condition` holds; false when it never did.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

// Where to click, relative to the window, outline included.
namespace Spot
{
constexpr QPoint install(293, 293); // install button, later the finish button
constexpr QPoint custom(530, 364); // "Custom" folds the options out and in
constexpr QPoint startMenu(146, 481); // check boxes of the folded-out options
constexpr QPoint autoRun(321, 481);
constexpr QPoint installModrake(261, 346); // finish screen's add-on check box
constexpr QPoint closeWindow(567, 17);
constexpr QPoint dialogOk(268, 173); // question: OK left of Cancel
constexpr QPoint dialogCancel(341, 173);
constexpr QPoint dialogSingleOk(341, 173); // information: the only button
constexpr QPoint dialogClose(379, 23);
} // namespace Spot

constexpr QSize collapsedWindow(586, 386);
constexpr QSize expandedWindow(586, 516);

using EditionInfo = QList<QPair<QString, QString>>;

// An installer folder as shipped (the real Installer and the stand-in tools,
// TS.ini, files.zip with the sample payload, runtime files, SPCache, TS.ico,
// the add-on setup) in a sandbox of its own, with a report receiver. Clients
// the Installer starts are ended with it.
class InstallerSetup
{
public:
    explicit InstallerSetup(const VirtualScreen& screen,
        ReportReceiver::Mode reportMode = ReportReceiver::Mode::Answer,
        const QString& folderName = QStringLiteral("installer"));
    ~InstallerSetup();
    InstallerSetup(const InstallerSetup&) = delete;
    InstallerSetup& operator=(const InstallerSetup&) = delete;

    Sandbox& sandbox() { return box; }
    const VirtualScreen& screen() const { return display; }
    ReportReceiver& receiver() { return reports; }
    QString appDir() const;
    bool ready() const { return prepared; }

    // The client's file name, different for every test process, because the
    // Installer finds and ends clients by name machine-wide.
    static QString exe();
    // TS.ini content of an edition: `third` empty for the general one.
    static EditionInfo edition(const QString& third, const QString& lang = QString());
    static QString displayName(const QString& third, const QString& lang = QString());

    void writeEditionFile(const EditionInfo& info);
    void removeEditionFile();
    // files.zip: the sample payload plus `extra` entries.
    bool writePayload(const QVector<ZipBuilder::Entry>& extra = {});
    void writePayloadBytes(const QByteArray& bytes);

    QProcessEnvironment environment() const;

    // Lines the sample client wrote when it started: pid, path, arguments.
    QStringList clientStarts() const;
    // Arguments of each start of the add-on setup.
    QStringList addOnStarts() const;
    // Whole files below `dir`, relative and sorted; links included.
    static QStringList filesBelow(const QString& dir);
    // Every value in the sandbox's registry, as "HIVE/key/path/name".
    QStringList registryValues() const;
    // Desktop and start-menu entries, relative to the home folder.
    QStringList shortcuts() const;

    // A process running under `imageName` (a copy of sleep), ended with the setup.
    // In `dir` when given, otherwise in a folder of the sandbox no installation uses.
    QProcess* startUnderImageName(const QString& imageName, const QString& dir = QString());
    bool startedMax() const { return ownMax; }

private:
    bool copyInstaller();
    void endClients();

    const VirtualScreen& display;
    Sandbox box;
    QString folder;
    ReportReceiver reports;
    bool prepared = false;
    bool ownMax = false;
    std::vector<RunningProcess> named;
};

// One run of the real Installer in an InstallerSetup, driven as a person would.
// When the test fails, the screen and the Installer's log are saved beside the
// build for a look afterwards.
class InstallerProcess
{
public:
    explicit InstallerProcess(InstallerSetup& setup);
    ~InstallerProcess();
    InstallerProcess(const InstallerProcess&) = delete;
    InstallerProcess& operator=(const InstallerProcess&) = delete;

    // Command-line arguments and extra environment of the next start().
    void setArguments(const QStringList& list) { arguments = list; }
    void setEnvironmentValue(const QString& name, const QString& value)
    {
        extraEnvironment.insert(name, value);
    }
    bool start();
    qint64 pid() const { return process.processId(); }
    bool running() const { return process.state() != QProcess::NotRunning; }

    // Visible windows of this Installer titled exactly `title` ("Widget", "Form").
    QStringList windows(const QString& title) const;
    // The first such window; empty when the Installer ended first or time ran out.
    QString waitForWindow(const QString& title, int timeoutMs = Timeouts::window);
    bool waitForNoWindow(const QString& title, int timeoutMs = Timeouts::window);
    QSize windowSize(const QString& window) const;
    bool waitForWindowSize(const QString& window, const QSize& size);
    bool click(const QString& window, const QPoint& at);
    // Gives `window` the keyboard focus and types `keys` (xdotool names: "Tab",
    // "shift+Tab", "Return", "Escape", "space") one after the other.
    bool pressKeys(const QString& window, const QStringList& keys);

    // The debug log (standard error) so far.
    QString log();
    // What it wrote to standard output so far.
    QString output();
    bool waitForLog(const QString& text, int timeoutMs = Timeouts::install);
    // The deployment logs the report just before the finish screen.
    bool waitForFinishScreen() { return waitForLog(QStringLiteral(" qD ")); }
    bool waitForExit(int timeoutMs = Timeouts::exit);
    // Exit code; -1 while running or after a crash.
    int exitCode() const;
    // Whether a window of this Installer ever showed while it was watched.
    bool sawAnyWindow() const { return windowSeen; }
    bool watchForWindowsUntilExit(int timeoutMs = Timeouts::exit);

    // Screen capture into the build's test-screenshots folder.
    QString capture(const QString& tag);

private:
    void saveDiagnostics();

    InstallerSetup& setup;
    ChildProcess process;
    QByteArray errorLog;
    QByteArray standardOutput;
    QStringList arguments;
    QProcessEnvironment extraEnvironment;
    bool windowSeen = false;
};
