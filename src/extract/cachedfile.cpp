/*
 * A read-only QIODevice over a file that keeps a few fixed-size regions of it in memory. readAt
 * serves each read from a cached region, from a region loaded in place of the least recently used
 * one, or, for large reads, straight from the file. open checks the mode, opens the file without
 * following a link and sizes the buffers; close frees them.
 */
#include "extract/cachedfile.h"

#include "platform/folder.h"

#include <QFileInfo>

#include <cstring>

namespace
{

// 262144 bytes: the size of each cached region and the read size from which an uncached read skips
// the cache.
constexpr qint64 regionSize = 256 * 1024;

} // namespace

CachedFile::CachedFile(const QString& path)
    : file(path)
{
}

// The archive lies where anyone may have put something else in its place: a link is never
// followed (it could name a file only an administrator may read), a pipe never waited on.
bool CachedFile::openAsItself()
{
    const QFileInfo info(file.fileName());
    QString error;
    const Platform::Folder folder = Platform::Folder::open(info.absolutePath(), &error);
    const int fd = folder.isOpen() ? folder.openFile(info.fileName(), nullptr, &error) : -1;
    // With AutoCloseHandle the descriptor is closed when `file` is closed.
    if (fd < 0 || !file.open(fd, ReadOnly | Unbuffered, QFileDevice::AutoCloseHandle)) {
        setErrorString(fd < 0 ? error : file.errorString());
        return false;
    }
    return true;
}

CachedFile::~CachedFile()
{
    close();
}

bool CachedFile::open(OpenMode mode)
{
    if ((mode & ReadWrite) != ReadOnly) {
        setErrorString(QStringLiteral("read-only"));
        return false;
    }
    if (!openAsItself())
        return false;
    fileSize = file.size();
    for (Region& region : regions) {
        region.start = -1;
        // Each region is marked empty, so nothing from before a reopen is served.
        region.bytes.resize(regionSize);
    }
    // Unbuffered, so every read reaches readData rather than a second copy in QIODevice's buffer.
    return QIODevice::open(ReadOnly | Unbuffered);
}

void CachedFile::close()
{
    if (!isOpen())
        return;
    QIODevice::close();
    file.close();
    for (Region& region : regions)
        std::vector<char>().swap(region.bytes);
}

qint64 CachedFile::size() const
{
    return fileSize;
}

CachedFile::Region* CachedFile::regionAt(qint64 position)
{
    for (Region& region : regions) {
        if (region.start >= 0 && position >= region.start
            && position < region.start + region.length)
            return &region;
    }
    return nullptr;
}

CachedFile::Region* CachedFile::load(qint64 position)
{
    Region* oldest = &regions.front();
    for (Region& region : regions) {
        if (region.lastUse < oldest->lastUse)
            oldest = &region;
    }
    // Marked empty before reading, so a failed seek or read leaves no region claiming stale bytes.
    oldest->start = -1;
    if (!file.seek(position))
        return nullptr;
    // Near the end of the file fewer bytes come back; length records how many are valid.
    const qint64 got = file.read(oldest->bytes.data(), regionSize);
    if (got <= 0)
        return nullptr;
    oldest->start = position;
    oldest->length = got;
    return oldest;
}

qint64 CachedFile::readData(char* data, qint64 maxSize)
{
    return readAt(pos(), data, maxSize);
}

qint64 CachedFile::readAt(qint64 position, char* data, qint64 maxSize)
{
    qint64 done = 0;
    while (done < maxSize && position < fileSize) {
        const qint64 wanted = maxSize - done;
        Region* region = regionAt(position);
        if (!region && wanted >= regionSize) {
            // Large reads go straight to the caller's buffer.
            if (!file.seek(position))
                return done > 0 ? done : -1;
            const qint64 got = file.read(data + done, wanted);
            if (got <= 0)
                return done > 0 ? done : got;
            done += got;
            position += got;
            continue;
        }
        if (!region && !(region = load(position)))
            return done > 0 ? done : -1;
        // The rising clock marks this region as the most recently used, keeping it from load's
        // eviction.
        region->lastUse = ++clock;
        const qint64 offset = position - region->start;
        // A region starting at 262144 with 262144 bytes, read at 300000 for 100000 bytes, gives
        // offset 37856 and copies min(100000, 224288) = 100000.
        const qint64 count = qMin(wanted, region->length - offset);
        std::memcpy(data + done, region->bytes.data() + offset, size_t(count));
        done += count;
        position += count;
    }
    return done;
}

// Any write fails, since the device only reads.
qint64 CachedFile::writeData(const char*, qint64)
{
    return -1;
}
