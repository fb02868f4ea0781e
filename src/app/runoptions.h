#pragma once

#include <QString>
#include <QStringList>

// What the command line asks of this run. Without switches the Installer is
// the window a person clicks through; /S installs unattended.
struct RunOptions {
    // An option the command line may set; unset leaves it to the window's default or,
    // on a reinstall, to what the earlier installation had.
    enum class Choice { Unset, Yes, No };

    // /S, /SILENT, /VERYSILENT, /quiet, /qn, /passive: no window, no dialog, no question.
    // Also set for a bad command line that looks silent, and by main() when nobody can
    // answer a window.
    bool silent = false;
    QString baseDir; // /D=<folder>, /DIR=<folder>: the base folder
    bool startClient = false; // /RUN: a silent run starts the client at the end
    QString logFile; // /LOG=<file>, /LOG <file>
    Choice startMenu = Choice::Unset; // /STARTMENU=yes|no; /NOICONS is no
    Choice autoStart = Choice::Unset; // /AUTOSTART=yes|no
    Choice addOn = Choice::Unset; // /ADDON=yes|no
    // /CLOSEAPPLICATIONS ends a running client (as without either); /NOCLOSEAPPLICATIONS
    // refuses to install while it runs.
    Choice closeApplications = Choice::Unset;
    bool allUsers = false; // /ALLUSERS; /CURRENTUSER: the running user's (the default)
    bool noDesktop = false; // set by main(): nobody could see a window
    bool asSystem = false; // set by main(): run by the system account
    bool help = false; // /? or /HELP
    QStringList errors; // every refused argument, each with why
    QString error; // the errors as lines; empty when the command line is accepted
    QStringList noEffect; // accepted switches that have nothing to do here, with why
    QStringList arguments; // as read, without the program

    // /D= takes the rest of the command line, spaces included, as Windows installers
    // take it: "/D=C:\Program Files\X" arrives in pieces. A later argument that starts
    // with "/" is still a switch: no folder name can end in a space, so " /" never
    // occurs inside a usable folder, and "/D=x /S" in that order stays silent.
    // Switches also come as -NAME and --NAME.
    static RunOptions parse(const QStringList& arguments);

    // Every switch and exit code, for the console and the log.
    static QString usage();
    // A short form that fits the message dialog.
    static QString shortUsage(bool chinese);
    // The options in words, for the log.
    QString summary() const;

    static const RunOptions& current();
    static void setCurrent(const RunOptions& options);
};

// Exit codes. Deployment tools read the Windows Installer's codes without being told
// (1618 retried later, 1602 cancelled, 112 disk full, 1639 bad command line); the
// rest keep away from the few small numbers those tools read as "cancelled" (2, 5) or
// "reboot required" (8). A window run ends refusals with 0, as it always has; a silent
// run has nobody to read a message, so each refusal has a code of its own.
namespace ExitCode
{
constexpr int finished = 0;
constexpr int failed = 1; // a step failed; what it did was taken back
constexpr int maxRunning = 3; // 3ds Max runs
constexpr int generalEditionInstalled = 4; // a partner edition over the general one
constexpr int logNotWritable = 7; // /LOG= names a file that cannot be written
constexpr int nothingToInstall = 9; // no version text, or no edition to reinstall
constexpr int unsafeFolder = 10; // a folder or file in use can be written by another user
constexpr int clientRunning = 11; // the client runs and /NOCLOSEAPPLICATIONS keeps it
constexpr int damagedPayload = 12; // files.zip is damaged: CRC, truncated, unreadable
constexpr int notVerified = 13; // the package does not match its signed manifest
constexpr int diskFull = 112; // ERROR_DISK_FULL
constexpr int cancelled = 1602; // ERROR_INSTALL_USEREXIT
constexpr int alreadyRunning = 1618; // ERROR_INSTALL_ALREADY_RUNNING: retry later
constexpr int badCommandLine = 1639; // ERROR_INVALID_COMMAND_LINE; window runs too

// `silentCode` in a silent run; 0 in a window run, as it always was there.
int silentOnly(int silentCode);
} // namespace ExitCode
