/*
 * Builds ZIP fixtures in two ways. writeArchive goes through QuaZip, one entry per
 * open/write/close cycle. rawArchiveBytes writes every local header, data and optional descriptor
 * in order while collecting central records in a separate buffer. After the last entry it appends
 * that buffer and the end record. The helpers supply default attributes, raw deflate and CRC, and
 * any declared field in RawEntry overrides the computed one.
 */
#include "support/zipbuilder.h"

#include <QDataStream>
#include <QDateTime>
#include <QSaveFile>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <zlib.h>

namespace ZipBuilder
{

bool writeArchive(const QString& path, const QVector<Entry>& entries)
{
    QuaZip zip(path);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    QuaZipFile file(&zip);
    for (const Entry& entry : entries) {
        QuaZipNewInfo info(entry.name);
        // Empty permissions leave QuaZip's own default attributes.
        if (entry.permissions)
            info.setPermissions(entry.permissions);
        const int method = entry.deflate ? Z_DEFLATED : 0;
        if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, method))
            return false;
        if (file.write(entry.data) != entry.data.size())
            return false;
        // The entry's error is checked only after close, which finishes the entry.
        file.close();
        if (file.getZipError() != ZIP_OK)
            return false;
    }
    zip.close();
    return zip.getZipError() == ZIP_OK;
}

RawEntry rawFile(const QByteArray& name, const QByteArray& data)
{
    RawEntry entry;
    entry.name = name;
    entry.data = data;
    // 0100644 becomes 0x81A40000, a regular file with rw-r--r--.
    entry.externalAttr = unixAttributes(0100644);
    return entry;
}

RawEntry rawDirectory(const QByteArray& name)
{
    RawEntry entry;
    entry.name = name;
    // Stored, and with empty data, so the entry has no content.
    entry.method = 0;
    entry.externalAttr = unixAttributes(040755) | 0x10; // with the DOS directory bit
    return entry;
}

quint32 unixAttributes(quint32 mode)
{
    // An example is 0120777 (a link), which gives 0xA1FF0000.
    return mode << 16;
}

QByteArray deflateRaw(const QByteArray& data)
{
    z_stream stream = {};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is large enough for a single Z_FINISH call to finish the stream.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // Trims the buffer to the bytes actually produced.
    out.truncate(int(stream.total_out));
    deflateEnd(&stream);
    return out;
}

namespace
{

    // 1 January 2020, 12:00, in DOS form.
    constexpr quint16 dosTime = 12 << 11;
    // (40 << 9) | (1 << 5) | 1 = 20513. dosTime puts hour 12 in the top five bits, with minutes
    // and seconds zero.
    constexpr quint16 dosDate = ((2020 - 1980) << 9) | (1 << 5) | 1;

    QByteArray storedBytes(const RawEntry& entry)
    {
        // Order: payload first, then deflate for method 8; every other method stores `data` as it
        // is.
        if (entry.payload)
            return *entry.payload;
        if (entry.method == 8)
            return deflateRaw(entry.data);
        return entry.data;
    }

    quint32 crcOf(const QByteArray& data)
    {
        // crc32(0, nullptr, 0) yields zlib's initial CRC value.
        return quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.constData()),
            uInt(data.size())));
    }

} // namespace

QByteArray rawArchiveBytes(const RawArchive& archive)
{
    QByteArray bytes = archive.before;
    QByteArray central;
    QDataStream out(&bytes, QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    // Central records collect here and are appended only after all local entries.
    QDataStream dir(&central, QIODevice::WriteOnly);
    dir.setByteOrder(QDataStream::LittleEndian);

    for (const RawEntry& entry : archive.entries) {
        const QByteArray stored = storedBytes(entry);
        // CRC and uncompressed size come from `data`, while compressed size comes from the stored
        // bytes, payload included.
        const quint32 crc = entry.crc.value_or(crcOf(entry.data));
        const quint32 compressed = entry.compressedSize.value_or(quint32(stored.size()));
        const quint32 uncompressed = entry.uncompressedSize.value_or(quint32(entry.data.size()));
        // With bit 3 set, the local header carries zeros and the real values follow the data in a
        // descriptor.
        const bool descriptor = entry.flags & 0x0008;
        // Offsets count from the first local header, as a self-extracting stub expects.
        const quint32 offset = quint32(bytes.size() - archive.before.size());

        out << quint32(0x04034b50) << quint16(20) << entry.flags << entry.method << dosTime
            << dosDate << (descriptor ? 0u : crc) << (descriptor ? 0u : compressed)
            << (descriptor ? 0u : uncompressed) << quint16(entry.name.size()) << quint16(0);
        out.writeRawData(entry.name.constData(), entry.name.size());
        out.writeRawData(stored.constData(), stored.size());
        if (descriptor)
            out << quint32(0x08074b50) << crc << compressed << uncompressed;

        // Unlike the local header, the central record always carries the real CRC and sizes. Its
        // comment, disk and internal attributes are zero.
        dir << quint32(0x02014b50) << entry.madeBy << quint16(20) << entry.flags << entry.method
            << dosTime << dosDate << crc << compressed << uncompressed << quint16(entry.name.size())
            << quint16(0) << quint16(0) << quint16(0) << quint16(0) << entry.externalAttr << offset;
        dir.writeRawData(entry.name.constData(), entry.name.size());
    }

    // Measured past `before` as well, like each entry offset.
    const quint32 centralOffset = quint32(bytes.size() - archive.before.size());
    out.writeRawData(central.constData(), central.size());
    const quint16 count = quint16(archive.entries.size());
    // Disk numbers are zero, and the entry count appears twice: on this disk and in total.
    out << quint32(0x06054b50) << quint16(0) << quint16(0) << count << count
        << quint32(central.size()) << centralOffset << quint16(0);
    out.writeRawData(archive.after.constData(), archive.after.size());
    return bytes;
}

bool writeRawArchive(const QString& path, const RawArchive& archive)
{
    // QSaveFile replaces the target only on commit, so a failed write leaves no partial archive.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(rawArchiveBytes(archive));
    return file.commit();
}

} // namespace ZipBuilder
