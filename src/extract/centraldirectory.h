#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class CachedFile;

namespace extraction
{

// One record of an archive's central directory, as unpacking needs it. The name is the
// stored bytes, valid until the next record is read.
struct CentralRecord {
    const char* name = nullptr;
    int nameSize = 0;
    quint16 versionMadeBy = 0;
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc = 0;
    quint32 externalAttributes = 0;
    quint64 compressedSize = 0;
    quint64 uncompressedSize = 0;
    quint64 localHeader = 0; // where the entry's local header starts in the file
};

// Walks an archive's central directory once, record by record, and checks an entry's local
// header against its record. Everything is read through the cached file, so the walk costs
// a system call per region, not per field. Data put before the archive (a self-extracting
// stub) shifts every offset, and is allowed for.
class CentralDirectory
{
public:
    static constexpr quint16 utf8NamesFlag = 0x0800;
    static constexpr quint16 dataDescriptorFlag = 0x0008;

    explicit CentralDirectory(CachedFile* file); // open, read-only

    // Finds the end records; false with the reason when there are none or they are damaged.
    bool open(QString* reason);
    quint64 entryCount() const { return entries; }

    // The next record; false at the end of the directory (with `reason` left empty) or when
    // the directory is damaged (with the reason).
    bool next(CentralRecord* record, QString* reason);

    // Checks the local header of `record` as it stands in the file, and gives where the
    // entry's stored data starts.
    bool dataStart(const CentralRecord& record, quint64* start, QString* reason);

private:
    bool readEndRecord(qint64* position, QString* reason);
    bool readZip64End(const char* locator, QString* reason);
    bool readAt(quint64 position, char* into, qint64 size);

    CachedFile* file;
    quint64 entries = 0;
    quint64 directoryStart = 0; // of the first record, with the shift applied
    quint64 directoryEnd = 0;
    quint64 shift = 0; // bytes in front of the archive
    bool countSaturated = false; // 0xFFFF in a plain end record: walk to the directory's end
    quint64 position = 0; // of the next record
    quint64 walked = 0;
    std::vector<char> variable; // name, extra field and comment of the current record
};

} // namespace extraction
