#include "engine/freespace.h"

#include "extract/cachedfile.h"
#include "extract/centraldirectory.h"
#include "platform/platform.h"

#include <QFileInfo>
#include <QStorageInfo>


namespace
{

// A cluster of a default NTFS volume: every file and folder takes whole ones.
constexpr qint64 blockSize = 4096;

// The target does not exist yet: its volume is that of the nearest existing folder above it.
QString existingAncestor(QString path)
{
    while (!path.isEmpty() && !QFileInfo::exists(path)) {
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path)
            break;
        path = parent;
    }
    return path;
}

} // namespace

PayloadSize payloadSize(const QString& archivePath)
{
    // Beyond any disk; keeps the sums clear of overflow whatever the archive claims.
    constexpr quint64 ceiling = quint64(1) << 60;
    PayloadSize size;
    CachedFile file(Platform::fsPath(archivePath));
    extraction::CentralDirectory directory(&file);
    QString reason;
    if (!file.open(QIODevice::ReadOnly) || !directory.open(&reason))
        return size;
    quint64 bytes = 0;
    quint64 onDisk = 0;
    extraction::CentralRecord record;
    while (directory.next(&record, &reason)) {
        // The archive's word for the size, held against the data while unpacking.
        const quint64 entry = qMin(record.uncompressedSize, ceiling);
        bytes = qMin(bytes + entry, ceiling);
        onDisk = qMin(onDisk + (entry / blockSize + 1) * blockSize, ceiling);
    }
    if (!reason.isEmpty())
        return size;
    size.bytes = qint64(bytes);
    size.onDisk = qint64(onDisk);
    return size;
}

qint64 sideFilesOnDisk(const QString& folder, const QStringList& names)
{
    qint64 total = 0;
    for (const QString& name : names) {
        const QFileInfo file(Platform::fsPath(folder + QLatin1Char('/') + name));
        if (file.isSymLink() || !file.isFile())
            continue;
        total += (file.size() / blockSize + 1) * blockSize;
    }
    return total;
}

SpaceCheck checkFreeSpace(
    const QString& archivePath, const QString& targetDir, qint64 sideFileBytes)
{
    SpaceCheck check;
    const PayloadSize payload = payloadSize(archivePath);
    check.needed = payload.onDisk < 0 ? payload.onDisk : payload.onDisk + sideFileBytes;
    check.payloadBytes = payload.bytes;
    const QStorageInfo volume(existingAncestor(Platform::fsPath(targetDir)));
    if (check.needed < 0 || !volume.isValid())
        return check;
    check.available = volume.bytesAvailable();
    check.known = check.available >= 0;
    return check;
}
