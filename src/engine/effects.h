#pragma once

#include "engine/journal.h"
#include "platform/folder.h"
#include "platform/registryvalue.h"

#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

// The installation's changes to the machine, one function per kind of change; the steps
// change the machine only through these. Outside the run's own versioned folder each one
// writes its intent into the journal before it acts and confirms it with the identity of
// what it made after; the take-back (effectundo.h) then acts only on what provably came
// from the run: what carries the recorded identity, or a name of the run's own making.
//
// What is made is first made under a name of its own (".~<random>~<name>"), recorded with
// its identity and only then moved to its name, without replacing anything. What it
// replaces is moved aside under a recorded name, never deleted until the run commits, and
// a take-back moves it back as it was, byte for byte.
namespace Effects
{

using Platform::Folder;

// Makes the folder `name` in `parent`. `withContents`: a take-back removes it with
// everything in it (the versioned folder); otherwise only while nothing is left in it.
// `existed` when something was at `name`: then nothing is made.
Folder makeFolder(InstallJournal* journal, const Folder& parent, const QString& name,
    Platform::FolderAccess access, bool withContents, QString* error, bool* existed);

// Opens `name` in `parent`, making it (recorded, not withContents) when missing.
Folder openOrMakeFolder(InstallJournal* journal, const Folder& parent, const QString& name,
    Platform::FolderAccess access, QString* error);

// Opens the folder at the absolute `path` from its volume's root, making each missing part
// with makeFolder. A link is followed only where an administrator made it; one another user
// could have made is refused and named in `unsafeLink`.
Folder makeFoldersDown(InstallJournal* journal, const QString& path, Platform::FolderAccess access,
    QString* error, QString* unsafeLink = nullptr);

// Copies `source` into `folder` as `name` unless something is there already (then kept, and
// true). In a user's own folder (`forUser`) the file is the folder owner's.
bool placeNewFile(InstallJournal* journal, QFile* source, const Folder& folder,
    const QString& name, bool forUser, QString* error);

// Makes `name` in `folder` a shortcut to `target`; a file or link at `name` is set aside.
bool makeShortcut(InstallJournal* journal, const Folder& folder, const QString& name,
    const QString& target, QString* error);

// Sets aside the file or link `name` in `folder`; nothing there is no error.
bool setAside(InstallJournal* journal, const Folder& folder, const QString& name, QString* error);

// Writes each value, with its type, to the key at `keyPath` (made when missing); what each
// held before, with its type, is recorded first.
using RegistryValues = QList<QPair<QString, Platform::RegistryValue>>;
bool setRegistryValues(
    InstallJournal* journal, const QString& keyPath, const RegistryValues& values, QString* error);

// Full control for Everyone on `folder` itself, its access before recorded.
bool grantEveryone(InstallJournal* journal, const Folder& folder, QString* error);

// Inside the run's own versioned folder, which a take-back removes whole: nothing to record.
// A file copied in (replacing one only once the copy is whole, with `replace`), a rename,
// and full control for Everyone on the whole tree.
bool placeInOwnTree(
    QFile* source, const Folder& folder, const QString& name, bool replace, QString* error);
bool renameInOwnTree(const Folder& folder, const QString& from, const QString& to, QString* error);
bool grantOwnTree(const Folder& folder, QString* error);

} // namespace Effects
