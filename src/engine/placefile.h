#pragma once

#include "platform/folder.h"

#include <QFile>
#include <QString>

// The files that lie beside the Installer (runtime files, the client, TS.ico, SPCache, the
// add-on's installer) come from a folder anyone may have written to, such as Downloads.
// Each is opened once, as itself: a link there could hand the elevated Installer a file
// only an administrator may read, a pipe would stall it, a device would never end.
enum class SideFile { Regular, Missing, Refused };

// Opens `name` in the Installer's folder `appFolder` for reading into `file` (which must be
// closed). Refused, with the reason naming the file, when it is anything but a regular file.
SideFile openSideFile(
    const Platform::Folder& appFolder, const QString& name, QFile* file, QString* error);

// Copies what is left to read of `in` into `out`; false with the reason.
bool copyFileData(QFile* in, QFile* out, QString* error);

// Copies the open `source` into `folder` as `name`, runnable when the source is (never with
// the source's other mode bits). With
// `replace`, a file already there is replaced only once the copy is whole. Without, a file
// already there is kept. Nothing is reached through a link. False with the reason when the
// copy could not be made.
bool placeFile(QFile* source, const Platform::Folder& folder, const QString& name, bool replace,
    QString* error);
