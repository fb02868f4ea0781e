// explorer PATH: starts the file at PATH on its own, the way a double click
// would, and returns at once; a folder needs nothing started.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

void toDevNull()
{
    const int null = open("/dev/null", O_RDWR);
    if (null < 0)
        return;
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (null > STDERR_FILENO)
        close(null);
}

// The user whose desktop this is, when root runs this: the one who asked for the elevation
// (pkexec, sudo), else the one who logged in. 0 when there is no other.
uid_t desktopUser()
{
    for (const char* variable : { "PKEXEC_UID", "SUDO_UID" }) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return uid_t(std::strtoul(value, nullptr, 10));
    }
    std::ifstream login("/proc/self/loginuid");
    unsigned long uid = 0;
    if (login >> uid && uid != 4294967295ul)
        return uid_t(uid);
    return 0;
}

// Windows' shell starts a program as the desktop's user, never with the elevated Installer's
// rights: so does this, when it runs as root for another user's desktop. False when that user
// could not be become; nothing may be started then.
bool becomeDesktopUser()
{
    const uid_t uid = geteuid() == 0 ? desktopUser() : 0;
    if (uid == 0)
        return true;
    const passwd* user = getpwuid(uid);
    if (!user || initgroups(user->pw_name, user->pw_gid) != 0 || setgid(user->pw_gid) != 0
        || setuid(uid) != 0 || getuid() != uid)
        return false;
    setenv("HOME", user->pw_dir, 1);
    setenv("USER", user->pw_name, 1);
    setenv("LOGNAME", user->pw_name, 1);
    return true;
}

// Runs in the grandchild: programs are run directly, other files are handed to
// the desktop's opener. Only returns when nothing could be started.
void startFile(const std::string& path)
{
    // Programs expect to start in their own folder, as Windows gives them.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (chdir(folder.c_str()) != 0)
        return;
    if (access(path.c_str(), X_OK) == 0) {
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        return;
    }
    execlp("xdg-open", "xdg-open", path.c_str(), static_cast<char*>(nullptr));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    std::string path = argv[1];
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    // The folder change above must not turn a relative name into another file.
    if (path[0] != '/') {
        char here[PATH_MAX];
        if (!getcwd(here, sizeof here))
            return 1;
        path = std::string(here) + '/' + path;
    }

    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        std::fprintf(stderr, "%s: The system cannot find the file specified.\n", argv[1]);
        return 1;
    }
    if (S_ISDIR(info.st_mode))
        return 0;

    // The grandchild reports a failed exec through this pipe; a successful exec
    // closes it unwritten.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return 1;

    const pid_t child = fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        close(report[0]);
        // A new session and a second fork: the program is nobody's child here,
        // keeps running when the caller and its terminal go away, and can never
        // take a terminal back.
        setsid();
        const pid_t grandchild = fork();
        if (grandchild != 0)
            _exit(grandchild < 0 ? 1 : 0);
        toDevNull();
        if (becomeDesktopUser())
            startFile(path);
        const int error = errno;
        ssize_t written = write(report[1], &error, sizeof error);
        (void)written;
        _exit(127);
    }

    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    int error = 0;
    ssize_t got;
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) { }
    close(report[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got > 0) {
        std::fprintf(stderr, "%s: The file could not be started.\n", argv[1]);
        return 1;
    }
    return 0;
}
