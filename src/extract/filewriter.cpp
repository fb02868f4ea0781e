/*
 * Writes one archive entry to the disk as a file of a Platform::Folder. open() creates the file
 * exclusively; when a regular file already holds the name, it creates a temporary file beside it
 * instead. write() appends through Platform::writeAll. complete() closes the file, or hands it to
 * a CloseBehind, then renames a replacement over the old file, or removes what this target created
 * when anything failed. `failed` is the single place a reason is kept, so failure() reports
 * whatever stopped the entry.
 */
#include "extract/filewriter.h"

#include "extract/closebehind.h"
#include "extract/filenode.h"
#include "platform/rawfile.h"

#include <utility>

namespace extraction
{

FileTarget::FileTarget(
    std::shared_ptr<const Platform::Folder> folder, const QString& name, const QString& destination)
    : folder(std::move(folder))
    , name(name)
    , destination(destination)
{
}

FileTarget::~FileTarget()
{
    if (fd >= 0) {
        QString ignored;
        Platform::closeFile(fd, &ignored);
    }
}

bool FileTarget::open(quint64 size, QFile::Permissions permissions)
{
    // A new file is created exclusively, so never through a link.
    QString error;
    bool existed = false;
    fileName = name;
    Platform::FileIdentity made;
    fd = folder->createFile(name, &made, &error, &existed, permissions);
    // The name exists. Only a regular file may be replaced; a directory, link or special node
    // fails the entry with inTheWay().
    if (fd < 0 && existed) {
        const NodeKind node = folder->kindOf(name);
        if (node != NodeKind::File) {
            failed = inTheWay(node, destination);
            return false;
        }
        replacing = true;
        // Short, so that it fits wherever the name it replaces fit.
        for (int attempt = 0; fd < 0 && existed && attempt < 100; ++attempt) {
            fileName = QStringLiteral(".~tsi%1").arg(attempt);
            fd = folder->createFile(fileName, &made, &error, &existed, permissions);
        }
    }
    if (fd < 0) {
        failed = error.isEmpty() ? QStringLiteral("cannot create ") + destination : error;
        return false;
    }
    identity = made;
    // The outcome of presizing plays no part in open's result.
    Platform::presizeFile(fd, size);
    return true;
}

bool FileTarget::write(const char* data, qint64 size)
{
    QString why;
    if (Platform::writeAll(fd, data, size, &why))
        return true;
    failed = QStringLiteral("cannot write ") + destination + QStringLiteral(": ") + why;
    return false;
}

bool FileTarget::complete(const QString& failure, CloseBehind* closer)
{
    // A failure already recorded by write() wins over the caller's.
    if (failed.isEmpty())
        failed = failure;
    // When open() made nothing, there is nothing to close, rename or remove.
    if (!identity.isValid())
        return false; // nothing was created
    bool ok = failed.isEmpty();
    // Only a new file written whole leaves here still open. A replacement must be closed here
    // first, so the rename happens only after a successful close.
    if (ok && fd >= 0 && closer && !replacing) {
        closer->hand(fd, destination);
        fd = -1;
        return true;
    }
    if (fd >= 0) {
        QString why;
        const bool closed = Platform::closeFile(fd, &why);
        fd = -1;
        // A close error counts only when everything before it succeeded, so an earlier reason is
        // not overwritten.
        if (ok && !closed) {
            failed = QStringLiteral("cannot write ") + destination + QStringLiteral(": ") + why;
            ok = false;
        }
    }
    if (ok && replacing) {
        QString error;
        if (!folder->rename(fileName, name, &error)) {
            failed = QStringLiteral("cannot replace ") + destination;
            ok = false;
        }
    }
    // Removal is by identity, so only the file made here goes. Clearing identity makes created()
    // false; if removal fails, created() stays true.
    if (!ok && folder->remove(fileName, identity))
        identity = {};
    return ok;
}

} // namespace extraction
