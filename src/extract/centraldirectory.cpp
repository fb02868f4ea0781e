/*
 * Locates and walks a ZIP archive's central directory through a CachedFile, reading every
 * multi-byte field little-endian. open() scans the file's tail backwards for the end record. When
 * a zip64 locator sits right before it, open() takes counts and offsets from the zip64 end record
 * instead. From the gap between where the directory claims to end and where its end record
 * actually lies, open() derives `shift`, the bytes placed in front of the archive. next() then
 * walks records from `position`, filling saturated fields from the zip64 extra field and adding
 * `shift` to each local header offset, and dataStart() checks that header against its record.
 */
#include "extract/centraldirectory.h"

#include "extract/cachedfile.h"

#include <algorithm>
#include <cstring>

namespace extraction
{

namespace
{

// Fixed parts of each structure, without the variable name, extra, comment or archive comment that
// may follow them.
constexpr int endRecordSize = 22;
constexpr int zip64LocatorSize = 20;
constexpr int zip64EndSize = 56;
constexpr int recordSize = 46;
constexpr int localHeaderSize = 30;
// A comment length is a 16-bit field, so the end record lies at most this many bytes plus its own
// size before the file's end.
constexpr qint64 longestComment = 0xFFFF;
// A 32-bit field holding this value defers to the zip64 extra field.
constexpr quint32 saturated32 = 0xFFFFFFFF;
constexpr quint16 zip64ExtraId = 0x0001;

// Going through unsigned char keeps a byte of 0x80 or more from sign-extending into the upper
// bits.
quint16 u16(const char* at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    return quint16(b[0] | (b[1] << 8));
}

quint32 u32(const char* at)
{
    return quint32(u16(at)) | (quint32(u16(at + 2)) << 16);
}

quint64 u64(const char* at)
{
    return quint64(u32(at)) | (quint64(u32(at + 4)) << 32);
}

bool hasSignature(const char* at, char third, char fourth)
{
    return at[0] == 'P' && at[1] == 'K' && at[2] == third && at[3] == fourth;
}

QString damaged(const char* what)
{
    return QStringLiteral("damaged central directory: ") + QLatin1String(what);
}

// The 64-bit values of a record's zip64 extra field, each present only where the record's
// own field is saturated, in this order.
bool readZip64Extra(const char* extra, int size, CentralRecord* record)
{
    // Walks the extra field as id and length blocks; a block running past `size` fails, while 1 to
    // 3 leftover bytes too few for a block header are ignored.
    for (int at = 0; at + 4 <= size;) {
        const quint16 id = u16(extra + at);
        const int length = u16(extra + at + 2);
        at += 4;
        if (at + length > size)
            return false;
        if (id == zip64ExtraId) {
            const char* field = extra + at;
            const char* end = field + length;
            // Only saturated fields take 8 bytes, in this order: with only the offset saturated,
            // the first 8 bytes of the block are the offset.
            for (quint64* value :
                { &record->uncompressedSize, &record->compressedSize, &record->localHeader }) {
                if (*value != saturated32)
                    continue;
                if (end - field < 8)
                    return false;
                *value = u64(field);
                field += 8;
            }
            // The first zip64 block ends the search; later blocks are not looked at.
            return true;
        }
        at += length;
    }
    return true;
}

} // namespace

CentralDirectory::CentralDirectory(CachedFile* file)
    : file(file)
{
}

bool CentralDirectory::readAt(quint64 at, char* into, qint64 size)
{
    // Offsets above INT64_MAX, which a zip64 field can hold, fail here instead of turning negative
    // in the cast; a short read fails too.
    return at <= quint64(INT64_MAX) && file->readAt(qint64(at), into, size) == size;
}

// The last end record within reach of the file's end: a comment may follow it.
bool CentralDirectory::readEndRecord(qint64* found, QString* reason)
{
    const qint64 fileSize = file->size();
    const qint64 tailSize = std::min(fileSize, longestComment + endRecordSize);
    std::vector<char> tail(size_t(std::max<qint64>(tailSize, 0)));
    const qint64 tailStart = fileSize - tailSize;
    // Fewer than 4 bytes cannot hold a signature.
    if (tailSize < 4 || !readAt(quint64(tailStart), tail.data(), tailSize)) {
        *reason = QStringLiteral("no end record");
        return false;
    }
    // Scanning backwards makes the candidate closest to the file's end win.
    for (qint64 at = tailSize - 4; at >= 0; --at) {
        if (!hasSignature(tail.data() + at, 5, 6))
            continue;
        // A signature in the last 21 bytes cannot start a whole record; this fails at once instead
        // of trying an earlier match.
        if (at > tailSize - endRecordSize) {
            *reason = damaged("its end record is cut short");
            return false;
        }
        const char* end = tail.data() + at;
        // The disk numbers must be zero, and this disk's entry count must equal the total.
        if (u16(end + 4) != 0 || u16(end + 6) != 0 || u16(end + 8) != u16(end + 10)) {
            *reason = damaged("the archive spans several disks");
            return false;
        }
        entries = u16(end + 10);
        // When a zip64 end record follows, readZip64End() sets this back to false.
        countSaturated = entries == 0xFFFF;
        directoryEnd = u32(end + 12); // its size, until the start is known
        directoryStart = u32(end + 16);
        *found = tailStart + at;
        return true;
    }
    *reason = QStringLiteral("no end record");
    return false;
}

// The zip64 end record that `locator` points at; its values replace the plain record's.
bool CentralDirectory::readZip64End(const char* locator, QString* reason)
{
    char record[zip64EndSize];
    // The locator must name disk 0 and one disk in all; the zip64 end record's offset is used as
    // stored, without `shift`.
    if (u32(locator + 4) != 0 || u32(locator + 16) != 1
        || !readAt(u64(locator + 8), record, zip64EndSize) || !hasSignature(record, 6, 6)) {
        *reason = damaged("bad zip64 end record");
        return false;
    }
    if (u32(record + 16) != 0 || u32(record + 20) != 0 || u64(record + 24) != u64(record + 32)) {
        *reason = damaged("the archive spans several disks");
        return false;
    }
    entries = u64(record + 32);
    // The zip64 count is exact, so the walk counts entries again.
    countSaturated = false;
    directoryEnd = u64(record + 40);
    directoryStart = u64(record + 48);
    return true;
}

bool CentralDirectory::open(QString* reason)
{
    qint64 endRecord = 0;
    if (!readEndRecord(&endRecord, reason))
        return false;
    // Offsets count back from the record that ends the directory: the zip64 one when there
    // is one.
    quint64 anchor = quint64(endRecord);
    char locator[zip64LocatorSize];
    // A locator, when there is one, fills exactly the 20 bytes before the end record.
    if (endRecord >= zip64LocatorSize
        && readAt(quint64(endRecord - zip64LocatorSize), locator, zip64LocatorSize)
        && hasSignature(locator, 6, 7)) {
        if (!readZip64End(locator, reason))
            return false;
        anchor = u64(locator + 8);
    }
    const quint64 size = directoryEnd;
    const quint64 offset = directoryStart;
    // Written so that no sum can overflow: the directory must fit between its start and the
    // anchor.
    if (offset > anchor || size > anchor - offset) {
        *reason = damaged("it lies past its end record");
        return false;
    }
    // For example, a 1000-byte stub in front of an archive whose directory starts at 5000 with
    // size 300 puts the end record at 6300; shift = 6300 - 5300 = 1000, and the directory is read
    // from 6000 to 6300.
    shift = anchor - (offset + size);
    directoryStart = offset + shift;
    directoryEnd = directoryStart + size;
    position = directoryStart;
    walked = 0;
    return true;
}

bool CentralDirectory::next(CentralRecord* record, QString* reason)
{
    // Cleared first, so that the caller can tell a normal end (empty reason) from damage.
    reason->clear();
    if (countSaturated ? position >= directoryEnd : walked >= entries)
        return false;
    char fixed[recordSize];
    if (!readAt(position, fixed, recordSize) || !hasSignature(fixed, 1, 2)) {
        *reason = damaged("a record is missing");
        return false;
    }
    const int nameSize = u16(fixed + 28);
    const int extraSize = u16(fixed + 30);
    const int commentSize = u16(fixed + 32);
    const qint64 variableSize = qint64(nameSize) + extraSize + commentSize;
    // At least one byte, so that data() has storage even for a record with no name, extra field or
    // comment.
    variable.resize(size_t(std::max<qint64>(variableSize, 1)));
    if (!readAt(position + recordSize, variable.data(), variableSize)) {
        *reason = damaged("a record is cut short");
        return false;
    }
    // Points into `variable`, which the next call resizes and overwrites.
    record->name = variable.data();
    record->nameSize = nameSize;
    record->versionMadeBy = u16(fixed + 4);
    record->flags = u16(fixed + 8);
    record->method = u16(fixed + 10);
    record->crc = u32(fixed + 16);
    record->compressedSize = u32(fixed + 20);
    record->uncompressedSize = u32(fixed + 24);
    record->externalAttributes = u32(fixed + 38);
    record->localHeader = u32(fixed + 42);
    // The extra field follows the name in `variable`.
    if (!readZip64Extra(variable.data() + nameSize, extraSize, record)) {
        *reason = damaged("a zip64 extra field is cut short");
        return false;
    }
    // Keeps the addition of `shift` from wrapping past the largest 64-bit value.
    if (record->localHeader > ~quint64(0) - shift) {
        *reason = damaged("an entry lies past the end");
        return false;
    }
    record->localHeader += shift;
    // The next record follows this one's variable tail directly.
    position += recordSize + quint64(variableSize);
    ++walked;
    return true;
}

bool CentralDirectory::dataStart(const CentralRecord& record, quint64* start, QString* reason)
{
    char header[localHeaderSize];
    if (!readAt(record.localHeader, header, localHeaderSize) || !hasSignature(header, 3, 4)) {
        *reason = QStringLiteral("damaged entry: no local header");
        return false;
    }
    // Without a data descriptor the local header repeats what the directory says; a
    // saturated size stands for one in a zip64 field.
    const bool described = u16(header + 6) & dataDescriptorFlag;
    const quint32 compressed = u32(header + 18);
    const quint32 uncompressed = u32(header + 22);
    // A saturated local size is not compared, since its real value would be in the local extra
    // field, which is not read here.
    const bool sizesDiffer = (compressed != saturated32 && compressed != record.compressedSize)
        || (uncompressed != saturated32 && uncompressed != record.uncompressedSize);
    // Method and name length are always compared; the crc and sizes are compared only when no data
    // descriptor is flagged.
    if (u16(header + 8) != record.method || u16(header + 26) != record.nameSize
        || (!described && (u32(header + 14) != record.crc || sizesDiffer))) {
        *reason = QStringLiteral("damaged entry: its local header differs from the directory");
        return false;
    }
    *start = record.localHeader + localHeaderSize + u16(header + 26) + u16(header + 28);
    return true;
}

} // namespace extraction
