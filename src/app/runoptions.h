#pragma once

#include <QString>
#include <QStringList>

// What the command line asks of this run. Without switches the Installer is
// the window a person clicks through; /S installs unattended.
struct RunOptions {
    // An option the command line may set; unset leaves it to the window's default or,
    // on a reinstall, to what the earlier installation had.
    enum class Choice { Unset, Yes, No };

    bool silent = false; // /S, /SILENT, /VERYSILENT: no window, no dialog, no question
    QString baseDir; // /D=<folder>, /DIR=<folder>: the base folder
    bool startClient = false; // /RUN: a silent run starts the client at the end
    QString logFile; // /LOG=<file>
    Choice startMenu = Choice::Unset; // /STARTMENU=yes|no
    Choice autoStart = Choice::Unset; // /AUTOSTART=yes|no
    Choice addOn = Choice::Unset; // /ADDON=yes|no
    bool help = false; // /? or /HELP
    QString error; // why the command line is refused; empty when it is not
    QStringList arguments; // as read, without the program

    // /D= takes the rest of the command line, spaces included, as Windows installers
    // take it: "/D=C:\Program Files\X" arrives in pieces. A later argument that starts
    // with "/" is still a switch: no folder name can end in a space, so " /" never
    // occurs inside a usable folder, and "/D=x /S" in that order stays silent.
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

// Exit codes. A window run ends refusals with 0, as it always has; a silent run
// has nobody to read a message, so each refusal has a code of its own.
namespace ExitCode
{
constexpr int finished = 0;
constexpr int failed = 1; // nothing installed: the payload, the disk or a step failed
constexpr int alreadyRunning = 2;
constexpr int maxRunning = 3;
constexpr int generalEditionInstalled = 4;
constexpr int nothingToInstall = 5; // no version text, or no edition to reinstall
constexpr int badCommandLine = 6; // an unknown switch or a bad value; window runs too
constexpr int logNotWritable = 7; // /LOG= names a file that cannot be written
constexpr int unsafeFolder = 8; // the base or product folder belongs to another user

// `silentCode` in a silent run; 0 in a window run, as it always was there.
int silentOnly(int silentCode);
} // namespace ExitCode
