// A process's creation time, which Windows keeps as an absolute time: unique across boots.
#include "platform/processstamp.h"

#include <windows.h>

#include <cstdlib>

namespace Platform
{

namespace
{

    QString creationTimeOf(HANDLE process)
    {
        FILETIME created;
        FILETIME exited;
        FILETIME kernel;
        FILETIME user;
        if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
            return QString();
        // The two 32-bit halves make one 64-bit count, written in decimal: high 1 and low 2 give
        // "4294967298".
        return QString::number(
            (quint64(created.dwHighDateTime) << 32) | created.dwLowDateTime);
    }

} // namespace

ProcessStamp currentProcess()
{
    // GetCurrentProcess gives a pseudo-handle, which needs no closing.
    return { qint64(GetCurrentProcessId()), creationTimeOf(GetCurrentProcess()) };
}

ProcessStamp processStamp(qint64 pid)
{
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    // A process that cannot be opened gets no start time, so the stamp is not valid and isRunning
    // says false for it.
    if (!process)
        return { pid, QString() };
    const ProcessStamp stamp { pid, creationTimeOf(process) };
    CloseHandle(process);
    return stamp;
}

void killThisProcess()
{
    TerminateProcess(GetCurrentProcess(), 137);
    std::abort();
}

bool isRunning(const ProcessStamp& stamp)
{
    if (!stamp.isValid())
        return false;
    const HANDLE process
        = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(stamp.pid));
    if (!process)
        return false;
    DWORD code = 0;
    // A handle can still open a process that has exited while others hold handles to it, so the
    // exit code is checked besides the creation time.
    const bool live = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE
        && creationTimeOf(process) == stamp.started;
    CloseHandle(process);
    return live;
}

} // namespace Platform
