#pragma once

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QString>

#include <type_traits>

// Lines for the developer's debug stream only, never for the install log.
Q_DECLARE_LOGGING_CATEGORY(engineTrace)

// Where the engine's lines for support go. The engine knows no log file: the front-end
// that owns the log gives it a sink; without one the lines go nowhere.
namespace EngineLog
{

class Sink
{
public:
    virtual ~Sink() = default;
    virtual void write(const QString& line) = 0;
    // One step of the installation, its outcome and how long it took.
    virtual void step(const QString& name, bool ok, qint64 milliseconds, const QString& detail) = 0;
    // A file operation that failed, with the system's reason.
    virtual void fileFailure(const QString& operation, const QString& path, const QString& reason)
        = 0;
    virtual int fileFailures() const = 0; // so far in this run
    // A take-back left `count` changes for the next start to finish.
    virtual void takeBackLeft(int count) { Q_UNUSED(count) }
};

// The sink must outlive every use; null takes it away.
void setSink(Sink* sink);

void write(const QString& line);
void step(const QString& name, bool ok, qint64 milliseconds, const QString& detail = QString());
void fileFailure(const QString& operation, const QString& path, const QString& reason);
int fileFailures();
void takeBackLeft(int count);

// Runs one step and logs it with its time; it counts as failed in the log also when a file
// operation failed during it. Returns the step's own answer (true for one without).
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

} // namespace EngineLog
