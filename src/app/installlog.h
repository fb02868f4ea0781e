#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <type_traits>

// The plain-text log of one run, for support: start, edition, steps with their
// outcome and time, failed file operations, the extraction's summary and the
// exit code. Every debug message of the program goes into it too.
namespace InstallLog
{

// Opens the log at `chosen` (the /LOG= switch), or without one a fresh
// TessalyInstaller-<date-time>.log in the temporary folder, and routes the
// program's debug messages into it. A log that cannot be opened is skipped.
void open(const QString& chosen, const QStringList& arguments);
QString path(); // empty when no log is open

void write(const QString& line);
// One step of the installation and how long it took.
void step(const QString& name, bool ok, qint64 milliseconds, const QString& detail = QString());
// A file operation that failed, with the system's reason.
void fileFailure(const QString& operation, const QString& path, const QString& reason);
int fileFailures(); // so far in this run

// Runs one step of the installation and logs it with its time. A step may answer
// whether it succeeded; it counts as failed in the log also when a file operation
// failed during it. Returns the step's own answer (true for one without).
template <typename Step> bool timedStep(const QString& name, Step&& run)
{
    const int failuresBefore = fileFailures();
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    if constexpr (std::is_same_v<decltype(run()), bool>)
        ok = run();
    else
        run();
    step(name, ok && fileFailures() == failuresBefore, timer.elapsed());
    return ok;
}

// Writes the exit code and ends the process with it.
[[noreturn]] void exitWith(int code);
// Writes the exit code of a run that ends by returning from main.
int finish(int code);

} // namespace InstallLog
