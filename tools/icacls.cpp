// icacls PATH /grant WHO:PERM [/t] [/c] [/q]: Linux has no access lists to edit,
// so a grant opens the item to everyone: read and write, and entry into
// directories. Who is named does not matter.
#include "toolargs.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

struct Run {
    bool recursive = false;
    bool continueOnError = false;
    bool quiet = false;
    int processed = 0;
    int failed = 0;
    int lastError = 0;
};

// Windows' exit code is the error of the last failure.
int windowsError(const std::error_code& error)
{
    if (error == std::errc::no_such_file_or_directory)
        return 2;
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
        return 5;
    return 1;
}

void fail(Run* run, const std::string& path, const std::error_code& error)
{
    const std::string reason = error == std::errc::no_such_file_or_directory
        ? "The system cannot find the file specified."
        : error == std::errc::permission_denied || error == std::errc::operation_not_permitted
        ? "Access is denied."
        : error.message();
    std::fprintf(stderr, "%s: %s\n", path.c_str(), reason.c_str());
    ++run->failed;
    run->lastError = windowsError(error);
}

// Only the named item follows a symbolic link, as Windows does; below it links
// are left alone so a grant never leaks outside the tree. Device nodes, pipes
// and sockets are never opened up.
bool grant(Run* run, const fs::path& path, bool top)
{
    std::error_code error;
    const fs::file_status status = top ? fs::status(path, error) : fs::symlink_status(path, error);
    if (error) {
        fail(run, path.string(), error);
        return run->continueOnError;
    }
    const bool directory = fs::is_directory(status);
    if (!directory && !fs::is_regular_file(status))
        return true;

    fs::perms wanted = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
        | fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    if (directory)
        wanted |= fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(path, wanted, fs::perm_options::add, error);
    if (error) {
        fail(run, path.string(), error);
        if (!run->continueOnError)
            return false;
    } else {
        ++run->processed;
        if (!run->quiet)
            std::printf("processed file: %s\n", path.c_str());
    }

    // Opened first, so a directory that was closed to its owner can be entered.
    if (!directory || !run->recursive)
        return true;
    fs::directory_iterator entries(path, error);
    if (error) {
        fail(run, path.string(), error);
        return run->continueOnError;
    }
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (!grant(run, entries->path(), false))
            return false;
    }
    if (error) {
        fail(run, path.string(), error);
        return run->continueOnError;
    }
    return true;
}

int usageError(const std::string& argument)
{
    std::fprintf(stderr, "Invalid parameter \"%s\"\n", argument.c_str());
    return 87;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usageError("");
    std::string target = argv[1];
    for (char& c : target) {
        if (c == '\\')
            c = '/';
    }

    Run run;
    int grants = 0;
    for (int i = 2; i < argc; ++i) {
        if (isSwitch(argv[i], "grant") || isSwitch(argv[i], "grant:r")) {
            // One or more WHO:PERM follow, e.g. "*S-1-1-0:(OI)(CI)F".
            const int first = i + 1;
            while (i + 1 < argc && argv[i + 1][0] != '/'
                && std::string(argv[i + 1]).find(':') != std::string::npos)
                ++i;
            if (i + 1 == first)
                return usageError(argv[i]);
            grants += i + 1 - first;
        } else if (isSwitch(argv[i], "t")) {
            run.recursive = true;
        } else if (isSwitch(argv[i], "c")) {
            run.continueOnError = true;
        } else if (isSwitch(argv[i], "q")) {
            run.quiet = true;
        } else {
            return usageError(argv[i]);
        }
    }
    if (grants == 0)
        return usageError(argc > 2 ? argv[2] : "");

    grant(&run, fs::path(target), true);
    std::printf(
        "Successfully processed %d files; Failed processing %d files\n", run.processed, run.failed);
    return run.failed == 0 ? 0 : run.lastError;
}
