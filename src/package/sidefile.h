#pragma once

#include <QByteArray>
#include <QString>

// The small files the Installer reads as data from folders anyone may have written to (the
// edition file, the version file): each is opened once, as itself. A link there could hand
// the elevated Installer a file only an administrator may read; a pipe would stall it; a
// device, or a file far larger than such a file ever is, would never end.
namespace SideFileText
{

enum class Outcome { Read, Missing, Refused };

// Reads the regular file at `path` (file-system form) whole into `bytes` when it holds at
// most `limit` bytes. Missing when nothing is there; Refused, with the reason, when it is a
// link, a folder, a pipe, a device, larger than `limit` or unreadable.
Outcome read(const QString& path, qint64 limit, QByteArray* bytes, QString* error);

} // namespace SideFileText
