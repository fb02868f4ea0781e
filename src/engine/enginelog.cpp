/*
 * Forwards the engine's log lines to one process-wide sink held in an atomic pointer; each call
 * loads it once and does nothing when none is set, and fileFailures then reports 0.
 */
#include "engine/enginelog.h"

#include <atomic>

// The same name as the front-end's own trace category: the log leaves both out.
Q_LOGGING_CATEGORY(engineTrace, "installer.trace")

namespace
{
// Null until setSink is given a sink; the front-end owns what this points to.
std::atomic<EngineLog::Sink*> current { nullptr };
} // namespace

namespace EngineLog
{

void setSink(Sink* sink)
{
    current = sink;
}

void write(const QString& line)
{
    if (Sink* sink = current.load())
        sink->write(line);
}

void step(const QString& name, bool ok, qint64 milliseconds, const QString& detail)
{
    if (Sink* sink = current.load())
        sink->step(name, ok, milliseconds, detail);
}

void takeBackLeft(int count)
{
    if (Sink* sink = current.load())
        sink->takeBackLeft(count);
}

void fileFailure(const QString& operation, const QString& path, const QString& reason)
{
    if (Sink* sink = current.load())
        sink->fileFailure(operation, path, reason);
}

int fileFailures()
{
    Sink* sink = current.load();
    return sink ? sink->fileFailures() : 0;
}

} // namespace EngineLog
