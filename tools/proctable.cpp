/*
 * Builds a table of live processes from /proc for tools that list or end them by image name.
 * runningProcesses scans the numeric /proc entries and hands each pid to readProcess, which drops
 * exited processes and those whose state cannot be read. For each remaining process it collects up
 * to three distinct names (the executable link, the base name of argv[0] and the kernel's short
 * name) plus the resident memory. matchingName then tests each collected name against a pattern
 * through imageNameMatches, so a process can be found under any of them.
 */
#include "proctable.h"

#include "toolargs.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <limits.h>
#include <sstream>
#include <unistd.h>

namespace
{

// A file that is missing or cannot be read gives an empty string, which each caller treats as no
// data.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Windows-style argv[0] (as under a compatibility layer) may use "\".
std::string baseName(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string executableName(const std::string& dir)
{
    char target[PATH_MAX];
    // readlink does not add a terminator: the returned length sizes the string, and one byte is
    // held back. A failure gives an empty name, which addName skips.
    const ssize_t length = readlink((dir + "/exe").c_str(), target, sizeof target - 1);
    if (length <= 0)
        return {};
    std::string path(target, static_cast<size_t>(length));
    // A running program whose file was replaced or removed keeps its name.
    const std::string deleted = " (deleted)";
    // For example, "/usr/bin/app (deleted)" becomes "/usr/bin/app" and so yields "app".
    if (path.size() > deleted.size()
        && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return baseName(path);
}

// The state letter follows the parenthesised command name, which may itself
// contain ")".
char processState(const std::string& dir)
{
    const std::string stat = readFile(dir + "/stat");
    // Searching from the end skips any ")" inside the name: in "42 (a) b) S 1" the last ")" is at
    // index 8 and the state 'S' is at index 10. An empty or cut-short file gives '?'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size())
        return '?';
    return stat[close + 2];
}

unsigned long residentKb(const std::string& dir)
{
    std::istringstream status(readFile(dir + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        // A status without this line, or an empty one because the process is gone, gives 0.
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::strtoul(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

void addName(std::vector<std::string>* names, const std::string& name)
{
    // Empty names and duplicates are dropped, so a process whose three names coincide keeps a
    // single entry.
    if (!name.empty() && std::find(names->begin(), names->end(), name) == names->end())
        names->push_back(name);
}

} // namespace

bool readProcess(pid_t pid, ProcessEntry* entry)
{
    const std::string dir = "/proc/" + std::to_string(pid);
    const char state = processState(dir);
    // '?' means the stat file could not be parsed, for example because the process ended between
    // listing and reading.
    if (state == '?' || state == 'Z' || state == 'X')
        return false;

    std::string comm = readFile(dir + "/comm");
    if (!comm.empty() && comm.back() == '\n')
        comm.pop_back();
    const std::string cmdline = readFile(dir + "/cmdline");
    // The arguments in cmdline are separated by NUL, so the text before the first NUL is argv[0].
    // With no NUL the whole text is used, and an empty cmdline gives an empty name.
    const std::string argv0 = baseName(cmdline.substr(0, cmdline.find('\0')));

    ProcessEntry result;
    result.pid = pid;
    // The order matters: names.front() becomes imageName, so the executable's name wins over
    // argv[0], which wins over the short name.
    addName(&result.names, executableName(dir));
    addName(&result.names, argv0);
    addName(&result.names, comm);
    if (result.names.empty())
        return false;
    result.imageName = result.names.front();
    result.memoryKb = residentKb(dir);
    *entry = std::move(result);
    return true;
}

std::vector<ProcessEntry> runningProcesses()
{
    std::vector<ProcessEntry> processes;
    DIR* proc = opendir("/proc");
    if (!proc)
        return processes;
    while (const dirent* item = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(item->d_name, &end, 10);
        // Only all-digit entries are pids. For "self" or ".", strtol stops at the first character,
        // so *end is not the terminator and the entry is skipped.
        if (*end != '\0' || pid <= 0)
            continue;
        ProcessEntry entry;
        if (readProcess(static_cast<pid_t>(pid), &entry))
            processes.push_back(std::move(entry));
    }
    closedir(proc);
    // readdir returns entries in no set order; sorting by pid gives the same listing on every
    // call.
    std::sort(processes.begin(), processes.end(),
        [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return processes;
}

bool imageNameMatches(const std::string& name, const std::string& pattern)
{
    // With pattern "note*" the prefix length is 4, so "Notepad.exe" matches. A lone "*" has length
    // 0 and matches every name.
    if (!pattern.empty() && pattern.back() == '*') {
        const size_t prefix = pattern.size() - 1;
        return name.size() >= prefix
            && sameTextIgnoringCase(name.substr(0, prefix), pattern.substr(0, prefix));
    }
    return sameTextIgnoringCase(name, pattern);
}

std::string matchingName(const ProcessEntry& entry, const std::string& pattern)
{
    for (const std::string& name : entry.names) {
        if (imageNameMatches(name, pattern))
            return name;
    }
    return {};
}
