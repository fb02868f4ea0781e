#pragma once

#include "engine/exitcodes.h"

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

// A window run ends refusals with 0, as it always has; a silent run has nobody to read a
// message, so each refusal has a code of its own (engine/exitcodes.h).
namespace ExitCode
{
// `silentCode` in a silent run; 0 in a window run, as it always was there.
int silentOnly(int silentCode);
} // namespace ExitCode
