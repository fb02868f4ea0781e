#include "extract/filewriter.h"

#include "extract/filenode.h"
#include "platform/filemode.h"

#include <algorithm>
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

bool FileTarget::open(quint64 size)
{
    // A new file is created exclusively, so never through a link.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    QString error;
    bool existed = false;
    fileName = name;
    Platform::FileIdentity made;
    int fd = folder->createFile(name, &made, &error, &existed);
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
            fd = folder->createFile(fileName, &made, &error, &existed);
        }
    }
    if (fd < 0) {
        failed = error.isEmpty() ? QStringLiteral("cannot create ") + destination : error;
        return false;
    }
    identity = made;
    Platform::presizeFile(fd, size);
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        failed = QStringLiteral("cannot create ") + destination;
        return false;
    }
    return true;
}

bool FileTarget::write(const char* data, qint64 size)
{
    for (qint64 done = 0; done < size;) {
        const qint64 slice = std::min(size - done, copyBlockSize);
        if (file.write(data + done, slice) != slice) {
            failed = QStringLiteral("cannot write ") + destination + QStringLiteral(": ")
                + file.errorString();
            return false;
        }
        done += slice;
    }
    return true;
}

bool FileTarget::complete(const QString& failure, QFile::Permissions permissions)
{
    if (failed.isEmpty())
        failed = failure;
    if (!identity.isValid())
        return false; // nothing was created
    bool ok = failed.isEmpty();
    if (file.isOpen()) {
        // By descriptor: the file was opened by one and has no name Qt could set it by.
        if (ok && permissions)
            Platform::setFileMode(file.handle(), permissions);
        file.close();
        if (ok && file.error() != QFileDevice::NoError
            && file.error() != QFileDevice::PermissionsError) {
            failed = QStringLiteral("cannot write ") + destination + QStringLiteral(": ")
                + file.errorString();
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
    if (!ok && folder->remove(fileName, identity))
        identity = {};
    return ok;
}

} // namespace extraction
