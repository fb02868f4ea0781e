#include "extract/cachedfile.h"

#include <cstring>

namespace
{

constexpr qint64 regionSize = 256 * 1024;

} // namespace

CachedFile::CachedFile(const QString& path)
    : file(path)
{
}

CachedFile::~CachedFile()
{
    close();
}

bool CachedFile::open(OpenMode mode)
{
    if ((mode & ReadWrite) != ReadOnly || !file.open(ReadOnly | Unbuffered)) {
        setErrorString(file.errorString());
        return false;
    }
    fileSize = file.size();
    for (Region& region : regions) {
        region.start = -1;
        region.bytes.resize(regionSize);
    }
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
    oldest->start = -1;
    if (!file.seek(position))
        return nullptr;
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
        region->lastUse = ++clock;
        const qint64 offset = position - region->start;
        const qint64 count = qMin(wanted, region->length - offset);
        std::memcpy(data + done, region->bytes.data() + offset, size_t(count));
        done += count;
        position += count;
    }
    return done;
}

qint64 CachedFile::writeData(const char*, qint64)
{
    return -1;
}

zlib_filefunc64_def CachedFile::fileFunctions()
{
    zlib_filefunc64_def functions {};
    functions.zopen64_file = [](voidpf, voidpf file, int mode) -> voidpf {
        auto* self = static_cast<CachedFile*>(file);
        if (!self || !self->isOpen() || (mode & ZLIB_FILEFUNC_MODE_WRITE))
            return nullptr;
        self->cursor = 0;
        return self;
    };
    functions.zread_file = [](voidpf, voidpf stream, void* buffer, uLong size) -> uLong {
        auto* self = static_cast<CachedFile*>(stream);
        const qint64 got = self->readAt(self->cursor, static_cast<char*>(buffer), qint64(size));
        if (got <= 0)
            return 0;
        self->cursor += got;
        return uLong(got);
    };
    functions.zwrite_file = [](voidpf, voidpf, const void*, uLong) -> uLong { return 0; };
    functions.ztell64_file
        = [](voidpf, voidpf stream) { return ZPOS64_T(static_cast<CachedFile*>(stream)->cursor); };
    functions.zseek64_file = [](voidpf, voidpf stream, ZPOS64_T offset, int origin) -> int {
        auto* self = static_cast<CachedFile*>(stream);
        qint64 from = 0;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR)
            from = self->cursor;
        else if (origin == ZLIB_FILEFUNC_SEEK_END)
            from = self->fileSize;
        else if (origin != ZLIB_FILEFUNC_SEEK_SET)
            return -1;
        if (offset > ZPOS64_T(INT64_MAX - from))
            return -1;
        self->cursor = from + qint64(offset);
        return 0;
    };
    functions.zclose_file = [](voidpf, voidpf) { return 0; };
    functions.zerror_file = [](voidpf, voidpf) { return 0; };
    functions.zfakeclose_file = [](voidpf, voidpf) { return 0; };
    return functions;
}
