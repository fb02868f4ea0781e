#pragma once

#include <QString>

// Reading and writing on the descriptors the folder layer hands out, straight to the
// system: unpacking makes thousands of small files, and a buffered device adds system
// calls of its own to each (a stat and a seek on open, a seek before every read).
namespace Platform
{

// Opens the regular file at `path` (file-system form) for reading at any offset; -1 on failure,
// and for a link at its last name, a pipe or a device.
int openForReading(const QString& path);
// Reads `size` bytes at `offset`, or fewer where the file ends; -1 on an error.
qint64 readAt(int fd, quint64 offset, char* into, qint64 size);
// Writes all of `data` at the file's position, in the pieces the system takes cheapest;
// false with the system's words in `why`.
bool writeAll(int fd, const char* data, qint64 size, QString* why);
// Closes the descriptor; false with the system's words in `why` when the system reports
// that what was written did not reach the file.
bool closeFile(int fd, QString* why);
// Whether closing a file just written costs much (on Windows a scanner looks at it then,
// and the close waits for it), so that it is worth a thread of its own.
bool closingIsCostly();

} // namespace Platform
