#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A running process as tasklist.exe and taskkill.exe see it.
struct ProcessEntry {
    pid_t pid = 0;
    // Base name of the executable, else of argv[0], else the kernel's short name.
    std::string imageName;
    // Every name the process may be known by: executable, argv[0] and the kernel's
    // short name, so that a copy started under another name or a script is found.
    std::vector<std::string> names;
    unsigned long memoryKb = 0;
};

// Live processes; exited ones that wait to be reaped are left out, since they
// no longer run and can no longer be ended.
std::vector<ProcessEntry> runningProcesses();

// Reads one process afresh; false when it is gone or has exited.
bool readProcess(pid_t pid, ProcessEntry* entry);

// Image names compare without regard to case, as on Windows. A pattern ending
// in "*" matches every name that starts with the rest.
bool imageNameMatches(const std::string& name, const std::string& pattern);

// The name of `entry` that matches `pattern`, or empty when none does.
std::string matchingName(const ProcessEntry& entry, const std::string& pattern);
