#pragma once

// How a run ends. Deployment tools read the Windows Installer's codes without being told
// (1618 retried later, 1602 cancelled, 112 disk full, 1639 bad command line); the rest keep
// away from the few small numbers those tools read as "cancelled" (2, 5) or "reboot
// required" (8). The engine reports them; the front-ends end with them.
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
} // namespace ExitCode
