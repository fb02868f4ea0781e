#pragma once

#include <QStandardPaths>
#include <QString>
#include <QVariant>

#include <functional>

class QSettings;

// What the Installer needs from the operating system beyond Qt. One source file
// per system implements it; nothing outside this folder knows which system runs.
namespace Platform {

// Opens a registry key by its full path, "HKEY_CURRENT_USER\..." or
// "HKEY_LOCAL_MACHINE\...". Keys opened at overlapping paths see the same values;
// reading never creates a key. The caller owns the object.
QSettings* openRegistryKey(const QString& keyPath);

// Reads one value of a key given by its full path; an invalid variant when the
// key or the value is absent. Never creates anything.
QVariant readRegistryValue(const QString& keyPath, const QString& valueName);

// The program to start for one of the system's own tools ("tasklist.exe",
// "taskkill.exe", "explorer"). On Windows a bare name would be looked
// up in the Installer's own folder first, where anyone could have put a file of
// that name next to an elevated process; so it is the system folder's copy.
QString systemTool(const QString& name);

// Turns a path composed Windows-style ("\" separators) into a file-system path.
QString fsPath(const QString& path);

// Whether a path ("\" or "/" separators) starts at a root of its own rather than at the
// working directory or the current drive: on Windows a drive ("C:\") or a network share
// ("\\server\share"), on Linux "/".
bool isAbsolutePath(const QString& path);

// A folder of the user's shell (desktop, start-menu programs), "/"-separated.
// Windows always has them; the stand-in makes them on first use.
QString shellFolder(QStandardPaths::StandardLocation location);

// Processor description "[cores]name" of the last processor the system lists.
// False when the system could not be asked; then `description` is untouched.
bool processorDescription(QString* description);

// Calls `handler` on the GUI thread when the session ends: Windows asks the program to
// end with the session (WM_ENDSESSION); on Linux SIGTERM or SIGHUP arrives. The handler
// runs to its end before the system goes on; once set, it stays for the process.
void onSessionEnd(std::function<void()> handler);

// Asks the system to write to the disk everything written so far to the volume holding
// `path` (file-system form), before a record that could take it back goes.
enum class FlushResult {
    Done,
    NotSupported, // the system could not be asked (a share, a volume it will not open)
    Failed, // asked, and it could not write everything: an I/O error
};
FlushResult flushFileSystem(const QString& path);

// Start-up preparation of the process environment, once, before any window.
void prepareEnvironment(const QString& appDir);

// Restricts where DLLs are loaded from to the system folder, before anything
// loads one: the Installer's own folder may hold files of anyone's choosing.
// Safe to call more than once; nothing to do on Linux.
void restrictDllSearch();

} // namespace Platform

namespace Platform
{

// Windows refuses to rename, replace or delete a file another program holds open
// without delete sharing, as virus scanners do with fresh files for a moment.
// Runs `attempt` until it succeeds, fails for another reason, or a few seconds of
// growing pauses have passed. On Linux, where nothing can hold a file so, once.
bool retryWhileHeld(const std::function<bool()>& attempt);

} // namespace Platform
