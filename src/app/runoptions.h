#pragma once

#include <QString>
#include <QStringList>

// What the command line asks of this run. Without switches the Installer is
// the window a person clicks through; /S installs unattended.
struct RunOptions {
    bool silent = false; // /S: no window, no dialog; the question is answered yes
    QString baseDir; // /D=<folder>: the base folder, as the folder field would give it
    bool startClient = false; // /RUN: a silent run starts the client at the end
    QString logFile; // /LOG=<file>

    // /D= comes last and takes the rest of the command line, spaces included,
    // as Windows installers take it: "/D=C:\Program Files\X" arrives in pieces.
    static RunOptions parse(const QStringList& arguments);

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
constexpr int unsafeFolder = 6; // the base or product folder belongs to another user

// `silentCode` in a silent run; 0 in a window run, as it always was there.
int silentOnly(int silentCode);
} // namespace ExitCode
