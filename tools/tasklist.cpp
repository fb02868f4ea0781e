// tasklist.exe: lists running processes in the Windows table layout, optionally
// filtered with -fi "imagename eq NAME" or -fi "pid eq N".
#include "proctable.h"
#include "toolargs.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace
{

struct Filter {
    enum Field { ImageName, Pid } field = ImageName;
    bool equal = true;
    std::string value;
};

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "FIELD OP VALUE"; the value may itself contain spaces. A filter that cannot
// be understood selects nothing away, so a caller asking whether something runs
// is never told "no" because of a typing slip.
bool parseFilter(const std::string& text, Filter* filter)
{
    std::istringstream in(text);
    std::string field, op;
    if (!(in >> field >> op))
        return false;
    std::string rest;
    std::getline(in, rest);
    filter->value = trimmed(rest);
    if (filter->value.empty())
        return false;
    if (sameTextIgnoringCase(field, "imagename"))
        filter->field = Filter::ImageName;
    else if (sameTextIgnoringCase(field, "pid"))
        filter->field = Filter::Pid;
    else
        return false;
    if (sameTextIgnoringCase(op, "eq"))
        filter->equal = true;
    else if (sameTextIgnoringCase(op, "ne"))
        filter->equal = false;
    else
        return false;
    return true;
}

// The name to show for an accepted process: the one the filter asked for, so a
// process found by its argv[0] or kernel name shows under that name.
bool accepts(const Filter& filter, const ProcessEntry& entry, std::string* shownName)
{
    if (filter.field == Filter::Pid)
        return (std::to_string(entry.pid) == filter.value) == filter.equal;
    const std::string name = matchingName(entry, filter.value);
    if (name.empty())
        return !filter.equal;
    if (!filter.equal)
        return false;
    *shownName = name;
    return true;
}

std::string withThousands(unsigned long value)
{
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

int usageError(const std::string& message)
{
    std::fprintf(stderr, "ERROR: %s\nType \"TASKLIST /?\" for usage.\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<Filter> filters;
    bool header = true;
    for (int i = 1; i < argc; ++i) {
        if (isSwitch(argv[i], "fi")) {
            if (i + 1 >= argc)
                return usageError("Invalid syntax. Value expected for '/fi'.");
            Filter filter;
            if (parseFilter(argv[++i], &filter))
                filters.push_back(filter);
        } else if (isSwitch(argv[i], "nh")) {
            header = false;
        } else {
            return usageError(std::string("Invalid argument/option - '") + argv[i] + "'.");
        }
    }

    std::string table;
    for (const ProcessEntry& entry : runningProcesses()) {
        std::string shown = entry.imageName;
        bool accepted = true;
        for (const Filter& filter : filters)
            accepted = accepted && accepts(filter, entry, &shown);
        if (!accepted)
            continue;
        char line[512];
        std::snprintf(line, sizeof line, "%-25s %8d %-16s %11d %12s\n", shown.c_str(),
            static_cast<int>(entry.pid), "Console", 1,
            (withThousands(entry.memoryKb) + " K").c_str());
        table += line;
    }

    if (table.empty()) {
        std::fputs("INFO: No tasks are running which match the specified criteria.\n", stdout);
        return 0;
    }
    if (header) {
        std::fputs(
            "\nImage Name                     PID Session Name        Session#    Mem Usage\n"
            "========================= ======== ================ =========== ============\n",
            stdout);
    }
    std::fputs(table.c_str(), stdout);
    return 0;
}
