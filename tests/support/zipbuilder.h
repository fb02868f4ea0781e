#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>

#include <optional>

// Fixture archives for tests: well-formed ones written through QuaZip, and hostile ones
// assembled byte by byte, which QuaZip would refuse to write.
namespace ZipBuilder
{

// One entry of a well-formed archive. A name ending in "/" is a directory entry.
struct Entry {
    Entry() = default;
    Entry(const QString& name, const QByteArray& data = {}, QFile::Permissions permissions = {},
        bool deflate = true)
        : name(name)
        , data(data)
        , permissions(permissions)
        , deflate(deflate)
    {
    }

    QString name;
    QByteArray data;
    QFile::Permissions permissions = {}; // none stored when empty
    bool deflate = true;
};

// Writes a well-formed archive with UTF-8 names; false when QuaZip reports an error.
bool writeArchive(const QString& path, const QVector<Entry>& entries);

// One entry of a hand-made archive. By default it is well formed: local header, data and
// central record agree. Every field below can be bent to make it hostile.
struct RawEntry {
    QByteArray name; // stored bytes, anything: NUL, "..", backslashes, a drive letter
    QByteArray data; // the content as it should come out
    quint16 method = 8; // 0 stores, 8 deflates; any other number stores `data` unchanged
    quint16 flags = 0x0800; // general purpose: bit 0 encrypted, bit 3 data descriptor, bit 11 UTF-8
    quint16 madeBy = 0x0314; // Unix host, version 2.0
    quint32 externalAttr = 0; // Unix mode in the upper 16 bits
    std::optional<QByteArray> payload; // bytes stored in place of the encoded `data`
    std::optional<quint32> crc; // declared CRC instead of the true one
    std::optional<quint32> compressedSize; // declared sizes instead of the true ones
    std::optional<quint32> uncompressedSize;
};

RawEntry rawFile(const QByteArray& name, const QByteArray& data);
RawEntry rawDirectory(const QByteArray& name);
quint32 unixAttributes(quint32 mode); // e.g. 0100644 for a file, 0120777 for a link

struct RawArchive {
    RawArchive(const QVector<RawEntry>& entries = {}, const QByteArray& before = {},
        const QByteArray& after = {})
        : entries(entries)
        , before(before)
        , after(after)
    {
    }

    QVector<RawEntry> entries;
    QByteArray before; // junk ahead of the first local header
    QByteArray after; // junk behind the end record
};

QByteArray rawArchiveBytes(const RawArchive& archive);
bool writeRawArchive(const QString& path, const RawArchive& archive);

// Raw deflate (no zlib header), as ZIP stores it.
QByteArray deflateRaw(const QByteArray& data);

} // namespace ZipBuilder
