// Starts a program on the X display in $DISPLAY and times it as a person sees it:
//   window_ms   from the start of the process until a window titled NAME is mapped
//   install_ms  (with --click X,Y --until TEXT) from a click at X,Y in that window
//               until TEXT appears on the program's standard error, or in the file
//               given by --until-in FILE (the program's own log)
// The program is ended afterwards. Its standard error goes to --log FILE when given.
// Windows are noticed from the root window's map events, not by polling.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace
{

// Milliseconds on the monotonic clock, which wall-clock changes do not move; every reported time
// is a difference of two of these values.
double nowMs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Reads the EWMH title _NET_WM_NAME as UTF8_STRING first, then falls back to the older WM_NAME via
// XFetchName. Returns an empty string when neither is set, so an untitled window never matches a
// non-empty NAME.
std::string titleOf(Display* display, Window window)
{
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long rest = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(
            display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &rest, &data)
            == Success
        && data) {
        // The title is built from the returned item count rather than read up to a terminator.
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

// Also false when the attribute query fails, for example for a window already destroyed;
// ignoreErrors swallows the X error that follows.
bool isViewable(Display* display, Window window)
{
    XWindowAttributes attributes {};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// A mapped top-level window with the title, if there is one already.
Window findMapped(Display* display, const std::string& name)
{
    // Only direct children of the root are checked, in the order XQueryTree returns them, and the
    // first match wins. Each pass of the main loop calls this while no window is known, which
    // catches a window whose title matched only after its MapNotify had been handled.
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i) {
            if (isViewable(display, children[i]) && titleOf(display, children[i]) == name)
                found = children[i];
        }
        XFree(children);
    }
    return found;
}

// Installed as the X error handler so that a query on a vanished window does not end the driver;
// the default Xlib handler exits.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0; // windows come and go while they are looked at
}

// Runs a helper and waits for it. It returns the helper's exit code, 127 if exec failed, or 1 if
// the helper was killed by a signal.
int runAndWait(const char* const* argv)
{
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

void usage(const char* self)
{
    std::fprintf(stderr,
        "usage: %s --name NAME [--click X,Y --until TEXT [--until-in FILE]] [--timeout SECONDS] "
        "[--log FILE] -- "
        "command [arguments]\n",
        self);
}

} // namespace

int main(int argc, char* argv[])
{
    std::string name;
    std::string click;
    std::string until;
    std::string logPath;
    std::string untilIn;
    // Default timeout is 120 s. --timeout takes seconds, so "30" becomes 30000 ms.
    double timeoutMs = 120000;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string option = argv[first];
        if (option == "--") {
            ++first;
            break;
        }
        // Every option takes a value; one given last with nothing after it is a usage error.
        if (first + 1 >= argc) {
            usage(argv[0]);
            return 2;
        }
        const char* value = argv[++first];
        if (option == "--name")
            name = value;
        else if (option == "--click")
            click = value;
        else if (option == "--until")
            until = value;
        else if (option == "--log")
            logPath = value;
        else if (option == "--until-in")
            untilIn = value;
        else if (option == "--timeout")
            timeoutMs = std::atof(value) * 1000;
        else {
            usage(argv[0]);
            return 2;
        }
    }
    // A name and a command are both required, and --click and --until must be given together or
    // not at all.
    if (name.empty() || first >= argc || click.empty() != until.empty()) {
        usage(argv[0]);
        return 2;
    }

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    // The root is watched for SubstructureNotify so that top-level MapNotify events arrive. XSync
    // makes this selection take effect before the child starts, so no map can slip past.
    XSetErrorHandler(ignoreErrors);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    // Both pipe ends are close-on-exec. dup2 in the child gives standard error a copy without that
    // flag, so only that copy survives exec.
    int errPipe[2];
    // Non-blocking: helpers the program starts may keep the pipe open after it ends.
    if (pipe2(errPipe, O_CLOEXEC) != 0 || fcntl(errPipe[0], F_SETFL, O_NONBLOCK) != 0)
        return 2;
    FILE* log = logPath.empty() ? nullptr : std::fopen(logPath.c_str(), "w");

    // Taken just before fork, so window_ms includes process start-up.
    const double start = nowMs();
    const pid_t child = fork();
    if (child == 0) {
        dup2(errPipe[1], STDERR_FILENO);
        execvp(argv[first], argv + first);
        _exit(127);
    }
    // The parent's write end is closed so that read returns 0 once every writer has gone.
    close(errPipe[1]);

    std::string errors;
    Window window = 0;
    double windowAt = 0;
    double clickAt = 0;
    double doneAt = 0;
    bool childOpen = true;
    const int xFd = ConnectionNumber(display);
    // Each pass checks the timeout, looks for the window, clicks once, looks for the text, and
    // then waits at most 20 ms for standard error or X traffic.
    for (;;) {
        const double now = nowMs();
        if (now - start > timeoutMs)
            break;
        if (!window) {
            // Queued events are drained before polling again. Only the first MapNotify whose title
            // already matches is taken.
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == MapNotify && !window
                    && titleOf(display, event.xmap.window) == name) {
                    window = event.xmap.window;
                    windowAt = nowMs();
                }
            }
            if (!window && (window = findMapped(display, name)))
                windowAt = nowMs();
            // Without --until only window_ms is wanted, so the loop stops as soon as the window is
            // known.
            if (window && until.empty())
                break;
        }
        // clickAt stays 0 until the click, so it fires once, at least 500 ms after the window was
        // seen.
        if (window && !clickAt && nowMs() - windowAt > 500) {
            // Let the first paint settle, as a person would, then click.
            char id[32];
            // The window id is given in decimal. "X,Y" is split at its first comma, so "120,300"
            // gives x "120" and y "300", relative to the window.
            std::snprintf(id, sizeof id, "%lu", window);
            const std::string x = click.substr(0, click.find(','));
            const std::string y = click.substr(click.find(',') + 1);
            const char* const command[] = { "xdotool", "mousemove", "--window", id, x.c_str(),
                y.c_str(), "click", "1", nullptr };
            // Stamped before xdotool runs, so install_ms includes the helper's own run time.
            clickAt = nowMs();
            if (runAndWait(command) != 0) {
                std::fprintf(stderr, "xdotool failed\n");
                break;
            }
        }
        // With --until-in, errors is replaced each pass by the whole log file. Standard error read
        // later in the same pass is appended, then cleared on the next pass.
        if (clickAt && !untilIn.empty()) {
            errors.clear();
            if (FILE* watched = std::fopen(untilIn.c_str(), "r")) {
                char chunk[4096];
                for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, watched)) > 0;)
                    errors.append(chunk, got);
                std::fclose(watched);
            }
        }
        // errors accumulates, so text split across two reads is still found.
        if (clickAt && errors.find(until) != std::string::npos) {
            doneAt = nowMs();
            break;
        }
        // An fd of -1 makes poll skip the pipe once it has closed. The X connection is polled too,
        // so map events wake the loop.
        pollfd fds[2] = { { childOpen ? errPipe[0] : -1, POLLIN, 0 }, { xFd, POLLIN, 0 } };
        poll(fds, 2, 20);
        if (childOpen && (fds[0].revents & (POLLIN | POLLHUP))) {
            char chunk[4096];
            const ssize_t got = read(errPipe[0], chunk, sizeof chunk);
            // A wake-up with nothing to read simply restarts the pass.
            if (got < 0 && errno == EAGAIN)
                continue;
            if (got > 0) {
                errors.append(chunk, size_t(got));
                if (log)
                    std::fwrite(chunk, 1, size_t(got), log);
            } else {
                // A read of 0 (or a failed read) means every writer is gone. The loop ends if the
                // window was never seen or the text is still awaited after the click; otherwise it
                // carries on toward the click.
                childOpen = false; // the program has ended
                if (!window || (clickAt && !doneAt))
                    break;
            }
        }
    }

    // The program is always sent SIGTERM and then reaped, even if it has already exited.
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    // Whatever the program wrote last still belongs in the log.
    for (char chunk[4096]; log;) {
        // The pipe is non-blocking, so this stops at end of file or as soon as nothing is
        // buffered.
        const ssize_t got = read(errPipe[0], chunk, sizeof chunk);
        if (got <= 0)
            break;
        std::fwrite(chunk, 1, size_t(got), log);
    }
    if (log)
        std::fclose(log);
    XCloseDisplay(display);

    if (!window) {
        std::fprintf(stderr, "no window titled %s appeared\n", name.c_str());
        return 1;
    }
    // Measured from the instant just before fork.
    std::printf("window_ms=%.3f\n", windowAt - start);
    if (!until.empty()) {
        if (!doneAt) {
            std::fprintf(stderr, "\"%s\" never appeared after the click\n", until.c_str());
            return 1;
        }
        // From just before the click until the text was found.
        std::printf("install_ms=%.3f\n", doneAt - clickAt);
    }
    return 0;
}
