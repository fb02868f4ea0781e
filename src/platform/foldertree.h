#pragma once

#include "platform/folder.h"

#include <QString>
#include <QStringList>

#include <functional>

// What the installation, its take-back and the extraction do to whole trees, built only on
// Folder handles: nothing here is reached by path, and no link or junction is gone through.
// Use these rather than walking a tree by hand.
namespace Platform
{

// Makes the one missing folder `name` in `parent`, as makeFolder() does; `existed` tells that
// something was in the way. A caller passes its own to record each folder as it is made.
using FolderMaker = std::function<Folder(
    const Folder& parent, const QString& name, QString* error, bool* existed)>;

// Opens the folder `parts` below `from`, one part at a time, making each part that is missing
// (not private; with `make` when given). A link, junction or file where a folder should be is
// an error.
Folder makeFoldersDown(const Folder& from, const QStringList& parts, QString* error,
    const FolderMaker& make = FolderMaker());

// The same from the root of the volume of the absolute `path`. A link or junction on the way
// is followed only where an administrator made it and no one else can change it; one another
// user could have made is an error, and its path is given in `unsafeLink`.
Folder makeFolderPath(const QString& path, QString* error, const FolderMaker& make = FolderMaker(),
    QString* unsafeLink = nullptr);

// Removes the folder `name` in `parent` with everything in it, when it is still the folder
// with `identity` (any folder when `identity` is not valid). Links and junctions inside are
// removed as themselves, never entered; each entry goes only if it is still what was listed.
// No depth limit. A missing folder is no error; a link at `name` is, and is left.
bool removeTree(
    const Folder& parent, const QString& name, const FileIdentity& identity, QString* error);

// Removes from below `folder` everything whose identity `isOurs` accepts, deepest first, and
// nothing else: a folder of ours that still holds something else afterwards stays. Links are
// removed only when ours, never entered. Whatever can be removed is, past any failure. No
// depth limit.
void removeOwned(const Folder& folder, const std::function<bool(const FileIdentity&)>& isOurs);

// Full control for Everyone on `folder` and everything below it, each object opened relative
// to its parent as itself. Links and junctions are left as they are and never entered, so
// nothing outside the tree can be reached however its names are swapped meanwhile.
bool grantEveryoneTree(const Folder& folder, QString* error);

// A file written under its own name when that is free, otherwise beside it under a short
// temporary name and renamed over it only once whole: a failed or interrupted write leaves
// what was there. The folder must outlive the object.
class FileBeside
{
public:
    FileBeside() = default;
    ~FileBeside();
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;

    // Creates the file; its descriptor, which the caller closes (QFile::open(int, ...,
    // AutoCloseHandle)), or -1 with the reason. With `replace` false a file already at
    // `name` is an error with `existed` set.
    int create(const Folder& folder, const QString& name, bool replace, QString* error,
        bool* existed = nullptr);
    bool isReplacing() const { return written != target; }
    FileIdentity identity() const { return id; }
    // Once the descriptor is closed: puts the file in place under its name.
    bool commit(QString* error);
    // Removes what was written (only if it is still that file); the destructor does it too
    // when neither this nor commit() ran.
    void discard();

private:
    const Folder* folder = nullptr;
    QString target;
    QString written;
    FileIdentity id;
};

} // namespace Platform

namespace Platform
{

// Opens the existing folder at the absolute `path` from the root of its volume, one part at a
// time, nothing made; links and junctions as makeFolderPath() takes them. `missing` tells that
// a part is not there at all (rather than being a link, a file, or unreadable).
Folder openFolderPath(const QString& path, QString* error, bool* missing = nullptr,
    QString* unsafeLink = nullptr);

} // namespace Platform
