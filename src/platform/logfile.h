#pragma once

#include <QString>

// The install log's file, and who the run is. The Installer runs elevated and its log
// may be asked for anywhere, so the file is never reached through a link and never
// readable by other users.
namespace Platform
{

// Creates `path` for writing, only when nothing at all is there (a link included),
// readable and writable by the running user alone (on Windows that user and
// Administrators). A descriptor for QFile::open(int, ...), or -1 with `error`;
// `existed` tells that something was in the way.
int createPrivateFile(const QString& path, QString* error, bool* existed);

// Opens the file at `path` for appending, without following a link, only when it is a
// regular file of the running user's own (on Windows also one of Administrators) with no
// second name. -1 with `error`; `missing` tells that nothing is there.
int openOwnFileForAppend(const QString& path, QString* error, bool* missing);

// The account the Installer runs as, and whether it has administrator rights.
QString userName();
bool isElevated();

// The line ending the system's own editors expect.
const char* lineEnd();

} // namespace Platform
