// Folders, files and shortcuts a run makes outside its own versioned folder.
#include "engine/effects.h"

#include "engine/placefile.h"
#include "engine/stagedentry.h"
#include "platform/foldertree.h"

using Platform::FileIdentity;
using Platform::FolderAccess;
using Platform::NodeKind;

namespace Effects
{

// Announces the folder, makes it under its stage name, confirms its identity and only then moves
// it to `name`; a failure at any step returns a closed folder.
Folder makeFolder(InstallJournal* journal, const Folder& parent, const QString& name,
    FolderAccess access, bool withContents, QString* error, bool* existed)
{
    StagedEntry entry(
        journal, parent, name, withContents ? QStringLiteral("tree") : QStringLiteral("folder"));
    // Passes false here, where makeShortcut and setAside pass true for what is at the name.
    if (!entry.announce(false, error, existed))
        return Folder();
    Folder made = parent.makeFolder(entry.stageName(), access, error);
    if (!made.isOpen())
        return Folder();
    const FileIdentity identity = made.identity();
    made.close(); // Windows renames no folder held open
    // An unconfirmed stage folder is removed so that nothing unrecorded is left behind.
    if (!entry.confirm(identity, {}, error)) {
        entry.discardStage();
        return Folder();
    }
    if (!entry.place(error, existed))
        return Folder();
    // Reopening by name and comparing identity keeps a folder swapped in after the move from being
    // returned as the run's own.
    Folder placed = parent.openFolder(name, error);
    if (placed.isOpen() && placed.identity() != identity) {
        *error = QStringLiteral("replaced meanwhile: ") + parent.childPath(name);
        return Folder();
    }
    return placed;
}

Folder openOrMakeFolder(InstallJournal* journal, const Folder& parent, const QString& name,
    FolderAccess access, QString* error)
{
    // An existing folder is opened as it is and nothing is recorded for it.
    if (parent.kindOf(name) == NodeKind::Directory)
        return parent.openFolder(name, error);
    bool existed = false;
    Folder made = makeFolder(journal, parent, name, access, false, error, &existed);
    // When the make failed because something took the name meanwhile, whatever is there is opened
    // instead.
    return !made.isOpen() && existed ? parent.openFolder(name, error) : std::move(made);
}

Folder makeFoldersDown(InstallJournal* journal, const QString& path, FolderAccess access,
    QString* error, QString* unsafeLink)
{
    return Platform::makeFolderPath(path, error,
        [journal, access](const Folder& parent, const QString& name, QString* why, bool* existed) {
            // An existing folder is reported through `existed` with a closed folder, so nothing is
            // recorded for it.
            if (parent.kindOf(name) == NodeKind::Directory) {
                *existed = true;
                return Folder();
            }
            return makeFolder(journal, parent, name, access, false, why, existed);
        },
        unsafeLink);
}

bool placeNewFile(InstallJournal* journal, QFile* source, const Folder& folder,
    const QString& name, bool forUser, QString* error)
{
    StagedEntry entry(journal, folder, name, QStringLiteral("file"));
    bool existed = false;
    if (!entry.announce(false, error, &existed))
        return existed; // a file already there is kept, as asked
    FileIdentity identity;
    // The file is created under the stage name, and its identity is taken as it is created.
    const int fd = folder.createFile(entry.stageName(), &identity, error);
    if (fd < 0)
        return false;
    QFile out;
    // AutoCloseHandle makes `out` own the descriptor, so closing `out` closes the file.
    bool ok = out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)
        && copyFileData(source, &out, error);
    if (ok) {
        Platform::copyExecutable(source->handle(), out.handle());
        if (forUser)
            folder.giveOwnerTo(out.handle());
    }
    out.close();
    // Checked after close, since a write error may show only once the data is flushed.
    if (ok && out.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot write ") + folder.childPath(name);
        ok = false;
    }
    // The time of the last write tells the run's file from one the user has written since.
    const QJsonObject written { { QStringLiteral("written"),
        QString::number(folder.lastWritten(entry.stageName())) } };
    if (!ok || !entry.confirm(identity, written, error)) {
        entry.discardStage();
        return false;
    }
    // A name taken between confirm and place still counts as success, the same as a file that was
    // already there.
    return entry.place(error, &existed) || existed;
}

bool makeShortcut(InstallJournal* journal, const Folder& folder, const QString& name,
    const QString& target, QString* error)
{
    StagedEntry entry(journal, folder, name, QStringLiteral("link"));
    bool existed = false;
    if (!entry.announce(true, error, &existed))
        return false;
    FileIdentity identity;
    if (!folder.makeLink(entry.stageName(), target, error))
        return false;
    // The link's identity is read back by its stage name, since makeLink gives none.
    if (folder.kindOf(entry.stageName(), &identity) == NodeKind::Missing) {
        *error = QStringLiteral("cannot make ") + folder.childPath(name);
        return false;
    }
    if (!entry.confirm(identity, {}, error)) {
        entry.discardStage();
        return false;
    }
    return entry.place(error, &existed);
}

bool setAside(InstallJournal* journal, const Folder& folder, const QString& name, QString* error)
{
    const NodeKind kind = folder.kindOf(name);
    // Nothing at the name needs no journal entry at all.
    if (kind == NodeKind::Missing)
        return true;
    StagedEntry entry(journal, folder, name, QStringLiteral("aside"));
    bool existed = false;
    // Moves what is at the name to a recorded name and makes nothing in its place.
    return entry.announce(true, error, &existed) && entry.place(error, &existed);
}

} // namespace Effects
