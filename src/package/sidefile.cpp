/*
 * Reads a small side file through a Folder handle so that its last name is never followed as a
 * link, and caps how many bytes it will take.
 */
#include "package/sidefile.h"

#include "platform/folder.h"

#include <QFile>
#include <QFileInfo>

namespace SideFileText
{

Outcome read(const QString& path, qint64 limit, QByteArray* bytes, QString* error)
{
    const QFileInfo info(path);
    // A parent folder that cannot be opened counts as Missing, with the error that Folder::open
    // gave.
    const Platform::Folder folder = Platform::Folder::open(info.absolutePath(), error);
    if (!folder.isOpen())
        return Outcome::Missing;
    const QString name = info.fileName();
    if (folder.kindOf(name) == Platform::NodeKind::Missing) {
        *error = QStringLiteral("missing: ") + folder.childPath(name);
        return Outcome::Missing;
    }
    const int fd = folder.openFile(name, nullptr, error);
    QFile file;
    // QFile takes over the descriptor with AutoCloseHandle; when openFile itself failed, its own
    // reason is kept.
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            *error = QStringLiteral("cannot read ") + folder.childPath(name);
        return Outcome::Refused;
    }
    // One byte past the limit tells a file that is too large from one that just fits.
    *bytes = file.read(limit + 1);
    // Example: with limit 4096, a 4097-byte file reads 4097 bytes and is Refused, and the partial
    // bytes are cleared.
    if (bytes->size() > limit || file.error() != QFileDevice::NoError) {
        *error = bytes->size() > limit
            ? QStringLiteral("larger than %1 bytes: ").arg(limit) + folder.childPath(name)
            : QStringLiteral("cannot read ") + folder.childPath(name);
        bytes->clear();
        return Outcome::Refused;
    }
    return Outcome::Read;
}

} // namespace SideFileText
