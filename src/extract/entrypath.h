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
// directory itself as a file, or have a part that Windows would not store under that name
// (reserved characters, a trailing dot or space, a device name). A directory entry for the
// install directory itself ("./") is accepted with no parts.
bool parseEntryPath(const QString& name, EntryPath* path, QString* reason);

// A name as Windows compares it: each character upper-cased on its own, as the file
// system's case table does, so "a.txt" and "A.TXT" fold alike and "ß" stays itself.
QString foldedName(const QString& name);
