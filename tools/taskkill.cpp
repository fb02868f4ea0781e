// taskkill.exe: ends processes by image name (/IM) or id (/PID); /F kills,
// otherwise they are asked to terminate.
#include "proctable.h"
#include "toolargs.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace
{

// Signalled and Failed both mean the process was found. Gone means it had already exited, and main
// then treats it as not matched.
enum class Outcome { Signalled, Gone, Failed };

// Between reading /proc and signalling, the process may exit and its id be
// reused; a pidfd pins the process, and the name is checked again through it.
Outcome signalProcess(pid_t pid, const std::string& pattern, int signal, int* error)
{
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
    // pidfd_open fails with ESRCH when no process has this id, and the check after the block
    // reports that as Gone.
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        ProcessEntry entry;
        // Stays Gone if the re-read fails or the name no longer matches, so a process that now
        // holds a reused id is not signalled.
        Outcome outcome = Outcome::Gone;
        // The /PID path passes an empty pattern, which skips the name check.
        if (readProcess(pid, &entry)
            && (pattern.empty() || !matchingName(entry, pattern).empty())) {
            outcome = syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0) == 0
                ? Outcome::Signalled
                : (errno == ESRCH ? Outcome::Gone : Outcome::Failed);
            *error = errno;
        }
        // The descriptor is closed on every pidfd path, including when nothing was sent.
        close(fd);
        return outcome;
    }
    // Any other pidfd_open failure falls through to kill.
    if (errno == ESRCH)
        return Outcome::Gone;
        // Older kernels: no pidfd, plain kill below.
#endif
    if (kill(pid, signal) == 0)
        return Outcome::Signalled;
    *error = errno;
    return errno == ESRCH ? Outcome::Gone : Outcome::Failed;
}

const char* reasonText(int error)
{
    // EPERM gets the Windows wording; every other code uses the C library's text.
    return error == EPERM ? "Access is denied." : std::strerror(error);
}

int usageError(const std::string& message)
{
    std::fprintf(stderr, "ERROR: %s\nType \"TASKKILL /?\" for usage.\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    bool force = false;
    std::vector<std::string> images;
    std::vector<std::string> pids;
    for (int i = 1; i < argc; ++i) {
        // This check runs before the switch is handled, so /IM or /PID as the last argument
        // reports a missing value instead of reading past argv.
        const bool takesValue = isSwitch(argv[i], "im") || isSwitch(argv[i], "pid");
        if (takesValue && i + 1 >= argc)
            return usageError(std::string("Invalid syntax. Value expected for '") + argv[i] + "'.");
        if (isSwitch(argv[i], "f"))
            force = true;
        else if (isSwitch(argv[i], "im"))
            images.push_back(argv[++i]);
        else if (isSwitch(argv[i], "pid"))
            pids.push_back(argv[++i]);
        else
            return usageError(std::string("Invalid argument/option - '") + argv[i] + "'.");
    }
    if (images.empty() && pids.empty())
        return usageError("Invalid syntax. Neither /FI nor /PID nor /IM were specified.");

    // Without /F the process gets SIGTERM, which it may catch or ignore. That is why the message
    // below says only that the signal was sent.
    const int signal = force ? SIGKILL : SIGTERM;
    // Excluded below, so "/IM" with this tool's own name does not end the running taskkill.
    const pid_t self = getpid();
    bool anyNotFound = false;
    bool anyFailed = false;

    // Returns whether the process counts as found, meaning a signal was sent or a failure was
    // reported. Gone returns false, so a process that exited in between can still end in "not
    // found".
    auto end = [&](const ProcessEntry& entry, const std::string& shown,
                   const std::string& pattern) {
        int error = 0;
        switch (signalProcess(entry.pid, pattern, signal, &error)) {
        case Outcome::Signalled:
            if (force)
                std::printf("SUCCESS: The process \"%s\" with PID %d has been terminated.\n",
                    shown.c_str(), static_cast<int>(entry.pid));
            else
                std::printf("SUCCESS: Sent termination signal to the process \"%s\" with PID %d.\n",
                    shown.c_str(), static_cast<int>(entry.pid));
            return true;
        case Outcome::Gone:
            return false;
        case Outcome::Failed:
            std::fprintf(stderr,
                "ERROR: The process \"%s\" with PID %d could not be terminated.\nReason: %s\n",
                shown.c_str(), static_cast<int>(entry.pid), reasonText(error));
            anyFailed = true;
            return true;
        }
        return false;
    };

    // A single snapshot serves every /IM and /PID argument, and signalProcess re-checks each entry
    // before signalling it.
    const std::vector<ProcessEntry> processes = runningProcesses();
    for (const std::string& image : images) {
        bool found = false;
        for (const ProcessEntry& entry : processes) {
            // An empty result is taken as no match.
            const std::string shown = matchingName(entry, image);
            // end() is evaluated before found, so every matching process is signalled even after
            // one has already been found.
            if (entry.pid != self && !shown.empty())
                found = end(entry, shown, image) || found;
        }
        if (!found) {
            std::fprintf(stderr, "ERROR: The process \"%s\" not found.\n", image.c_str());
            anyNotFound = true;
        }
    }
    for (const std::string& pid : pids) {
        bool found = false;
        for (const ProcessEntry& entry : processes) {
            // The ids are compared as decimal text, so "012" never matches PID 12.
            if (entry.pid != self && std::to_string(entry.pid) == pid)
                found = end(entry, entry.imageName, std::string()) || found;
        }
        if (!found) {
            std::fprintf(stderr, "ERROR: The process \"%s\" not found.\n", pid.c_str());
            anyNotFound = true;
        }
    }

    // Not found takes precedence: the exit code is 128 even if another process failed. Otherwise
    // any failure gives 1.
    if (anyNotFound)
        return 128;
    return anyFailed ? 1 : 0;
}
