#include "engine/placefile.h"

#include "platform/filemode.h"

#include <QFile>

#include <vector>

using Platform::FileIdentity;
using Platform::Folder;
using Platform::NodeKind;

namespace
{

bool copyData(QFile* in, QFile* out, QString* error)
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

} // namespace

bool placeFile(
    const QString& source, const Folder& folder, const QString& name, bool replace, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + source + QStringLiteral(": ") + in.errorString();
        return false;
    }
    if (!replace && folder.kindOf(name) != NodeKind::Missing)
        return true;

    FileIdentity identity;
    QString written = name;
    bool existed = false;
    int fd = folder.createFile(written, &identity, error, &existed);
    // Short, so that it fits wherever `name` fits.
    for (int attempt = 0; replace && fd < 0 && existed && attempt < 100; ++attempt) {
        written = QStringLiteral(".~tsp%1").arg(attempt);
        fd = folder.createFile(written, &identity, error, &existed);
    }
    if (fd < 0)
        return !replace && existed; // made by someone else meanwhile: kept, as asked
    QFile out;
    bool ok = out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)
        && copyData(&in, &out, error);
    // By descriptor: a file opened by one has no name Qt could set its mode by.
    if (ok)
        Platform::setFileMode(out.handle(), in.permissions());
    out.close();
    if (ok && out.error() != QFileDevice::NoError && out.error() != QFileDevice::PermissionsError) {
        *error = QStringLiteral("cannot write ") + folder.childPath(name) + QStringLiteral(": ")
            + out.errorString();
        ok = false;
    }
    if (ok && written != name)
        ok = folder.rename(written, name, error);
    if (!ok)
        folder.remove(written, identity);
    return ok;
}

Folder openOrMakeFolder(const Folder& parent, const QString& name, QString* error)
{
    bool existed = false;
    Folder folder = parent.makeFolder(name, false, error, &existed);
    if (!folder.isOpen() && existed)
        folder = parent.openFolder(name, error);
    return folder;
}

namespace
{

bool removeContents(const Folder& folder, int depth, QString* error)
{
    constexpr int maxDepth = 512;
    bool ok = depth <= maxDepth;
    if (!ok)
        *error = QStringLiteral("too deep to remove: ") + folder.path();
    for (const QString& name : folder.entryNames()) {
        if (!ok)
            break;
        FileIdentity identity;
        const NodeKind node = folder.kindOf(name, &identity);
        if (node == NodeKind::Directory) {
            const Folder below = folder.openFolder(name, error);
            ok = below.isOpen() && below.identity() == identity
                && removeContents(below, depth + 1, error);
        }
        if (ok && node != NodeKind::Missing && !folder.remove(name, identity)) {
            *error = QStringLiteral("cannot remove ") + folder.childPath(name);
            ok = false;
        }
    }
    return ok;
}

} // namespace

bool removeFolderTree(
    const Folder& parent, const QString& name, const FileIdentity& identity, QString* error)
{
    Folder folder = parent.openFolder(name, error);
    if (!folder.isOpen())
        return parent.kindOf(name) == NodeKind::Missing;
    if (identity.isValid() && folder.identity() != identity) {
        *error = QStringLiteral("not the folder this run made: ") + folder.path();
        return false;
    }
    const FileIdentity found = folder.identity();
    if (!removeContents(folder, 0, error))
        return false;
    folder.close(); // Windows removes no folder that is still open
    if (!parent.remove(name, found)) {
        *error = QStringLiteral("cannot remove ") + parent.childPath(name);
        return false;
    }
    return true;
}
