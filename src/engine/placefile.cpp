/*
 * Copies an already-open source file into a folder entry through Platform::FileBeside, which is
 * committed once the copy has succeeded and discarded when it fails. openSideFile opens a file
 * from the app folder as such a source and tells an absent file apart from one that cannot be
 * opened. placeFile copies in blocks and passes the executable setting on.
 */
#include "engine/placefile.h"

#include "platform/foldertree.h"

#include <vector>

using Platform::Folder;
using Platform::NodeKind;

// Loops until read() returns 0. Example: a 150 KiB source takes reads of 64, 64 and 22 KiB, then
// 0. A negative read or a short write stops with an error.
bool copyFileData(QFile* in, QFile* out, QString* error)
{
    constexpr qint64 blockSize = 64 * 1024;
    std::vector<char> block(blockSize);
    for (;;) {
        const qint64 got = in->read(block.data(), blockSize);
        if (got < 0) {
            *error = QStringLiteral("cannot read ") + in->fileName() + QStringLiteral(": ")
                + in->errorString();
            return false;
        }
        if (got == 0)
            return true;
        if (out->write(block.data(), got) != got) {
            *error = QStringLiteral("cannot write: ") + out->errorString();
            return false;
        }
    }
}

// Missing is decided before opening, so callers can tell an absent file from a Refused one. On
// success `file` owns the descriptor through AutoCloseHandle.
SideFile openSideFile(const Folder& appFolder, const QString& name, QFile* file, QString* error)
{
    if (appFolder.kindOf(name) == NodeKind::Missing) {
        *error = QStringLiteral("missing: ") + appFolder.childPath(name);
        return SideFile::Missing;
    }
    const int fd = appFolder.openFile(name, nullptr, error);
    if (fd < 0)
        return SideFile::Refused;
    file->setFileName(appFolder.childPath(name)); // for messages only; never opened by it
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *error = QStringLiteral("cannot read ") + appFolder.childPath(name);
        return SideFile::Refused;
    }
    return SideFile::Regular;
}

bool placeFile(
    QFile* source, const Folder& folder, const QString& name, bool replace, QString* error)
{
    // Without `replace`, an existing entry of any kind counts as done and the source is not read.
    if (!replace && folder.kindOf(name) != NodeKind::Missing)
        return true;
    Platform::FileBeside target;
    bool existed = false;
    const int fd = target.create(folder, name, replace, error, &existed);
    if (fd < 0)
        return !replace && existed; // made by someone else meanwhile: kept, as asked
    QFile out;
    bool ok = out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)
        && copyFileData(source, &out, error);
    if (ok)
        Platform::copyExecutable(source->handle(), out.handle());
    // Errors still pending when the file is closed are checked after close(), because a write can
    // first fail there.
    out.close();
    if (ok && out.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot write ") + folder.childPath(name) + QStringLiteral(": ")
            + out.errorString();
        ok = false;
    }
    if (!ok) {
        target.discard();
        return false;
    }
    return target.commit(error);
}
