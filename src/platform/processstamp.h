#pragma once

#include <QString>

// A running process as a record can name it: its id and when it started. An id alone is
// handed to another process once its own has ended; with the start time (which on Linux
// counts from the boot, so the boot's id goes with it) a record names one run only.
namespace Platform
{

struct ProcessStamp {
    qint64 pid = 0;
    QString started;
    bool isValid() const { return pid > 0 && !started.isEmpty(); }
};

ProcessStamp currentProcess();
// The process now running under `pid`; no start time when there is none.
ProcessStamp processStamp(qint64 pid);

// Whether the process `stamp` names is still running. False for a stamp without a start
// time: nothing can tell it from a later process with the same id.
bool isRunning(const ProcessStamp& stamp);

// Ends this process at once, as a crash or the task manager would: nothing runs after it.
[[noreturn]] void killThisProcess();

} // namespace Platform
