#pragma once

#include <QString>
#include <QStringList>

// Where an archive entry lands below the install directory.
struct EntryPath {
    QStringList parts; // path components, without empty or "." ones
    bool isDirectory = false;
};

// Splits an entry name into components below the install directory. "\" counts as a
// separator, as it would on Windows. Refuses (false, with a reason) names that are empty,
// hold a NUL, are absolute, start with a drive letter, climb out with "..", name the install
// directory itself or a Windows device.
bool parseEntryPath(const QString& name, EntryPath* path, QString* reason);
