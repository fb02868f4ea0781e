/*
 * Reads one entry's stored bytes straight from the archive descriptor with Platform::readAt and
 * turns them into content in one of two ways. whole() inflates a small entry in one libdeflate
 * call into a reused output buffer and checks its CRC at once. begin(), read() and finish() stream
 * a large one through an ISA-L inflate state, refilling a fixed input buffer from the archive as
 * it drains. Stored entries skip inflating, and their CRC is taken with the same ISA-L routine.
 * The input and output buffers live across entries and only ever grow.
 */
#include "extract/inflater.h"

#include "platform/rawfile.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <algorithm>

namespace extraction
{

namespace
{

// Input is read from the archive in pieces of this size for a streamed entry.
constexpr quint64 inputChunk = 256 * 1024;

QString endsEarly(quint64 produced, quint64 size)
{
    return QStringLiteral("data ends after %1 of %2 bytes").arg(produced).arg(size);
}

QString tooLong()
{
    return QStringLiteral("data is longer than its declared size");
}

// Only grows, so a buffer sized for one large entry is reused by every later smaller one; the
// minimum of one keeps data() pointing into real storage even for an empty entry.
void grow(std::vector<char>* buffer, quint64 size)
{
    if (buffer->size() < std::max<quint64>(size, 1))
        buffer->resize(std::max<quint64>(size, 1));
}

} // namespace

// A null whole_ does not fail construction; whole() reports it later as out of memory.
Inflater::Inflater(int archive)
    : archive(archive)
    , whole_(libdeflate_alloc_decompressor())
    , stream(std::make_unique<inflate_state>())
{
}

Inflater::~Inflater()
{
    if (whole_)
        libdeflate_free_decompressor(whole_);
}

bool Inflater::readStored(quint64 position, char* into, quint64 size, QString* failure)
{
    if (Platform::readAt(archive, position, into, qint64(size)) == qint64(size))
        return true;
    *failure = QStringLiteral("cannot read the entry's data from the archive");
    return false;
}

const char* Inflater::whole(const EntryData& data, QString* failure)
{
    if (!whole_) {
        *failure = QStringLiteral("out of memory");
        return nullptr;
    }
    // A stored entry's bytes are its content, so too few of them cannot come out right:
    // compressedSize 10 with size 20 fails as 10 of 20 bytes before anything is read.
    if (!data.deflated && data.compressedSize < data.size) {
        *failure = endsEarly(data.compressedSize, data.size);
        return nullptr;
    }
    grow(&output, data.size);
    if (data.deflated) {
        grow(&input, data.compressedSize);
        if (!readStored(data.offset, input.data(), data.compressedSize, failure))
            return nullptr;
        size_t got = 0;
        // The output room is exactly the declared size. A stream that would produce more ends with
        // LIBDEFLATE_INSUFFICIENT_SPACE and is reported as too long; one that produces less
        // succeeds with got below size and is reported as ending early.
        const libdeflate_result result = libdeflate_deflate_decompress(
            whole_, input.data(), data.compressedSize, output.data(), data.size, &got);
        if (result == LIBDEFLATE_INSUFFICIENT_SPACE) {
            *failure = tooLong();
            return nullptr;
        }
        if (result != LIBDEFLATE_SUCCESS) {
            *failure = QStringLiteral("damaged data (error %1)").arg(int(result));
            return nullptr;
        }
        if (got != data.size) {
            *failure = endsEarly(got, data.size);
            return nullptr;
        }
    } else if (!readStored(data.offset, output.data(), data.size, failure)) {
        return nullptr;
    }
    // Both branches have filled exactly data.size bytes by now, so the CRC covers the declared
    // content.
    if (crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(output.data()), data.size)
        != data.crc) {
        *failure = QStringLiteral("CRC mismatch");
        return nullptr;
    }
    return output.data();
}

// Resets every per-entry counter and reinitialises the existing ISA-L state instead of allocating
// one; avail_in is cleared so the first read() refills from this entry's offset, not from
// leftovers of the previous entry.
void Inflater::begin(const EntryData& data)
{
    entry = data;
    inputLeft = data.compressedSize;
    produced = 0;
    crc = 0;
    ended = false;
    isal_inflate_init(stream.get());
    stream->crc_flag = ISAL_GZIP_NO_HDR; // raw deflate, with the CRC of what comes out
    stream->avail_in = 0;
    grow(&input, inputChunk);
    inputPosition = data.offset;
}

qint64 Inflater::read(char* into, qint64 capacity, QString* failure)
{
    if (!entry.deflated)
        return readStoredEntry(into, capacity, failure);
    if (ended)
        return 0;
    // Never room for more than one byte past the declared size: a stream that would
    // inflate far beyond it stops at once.
    const quint64 room = std::min<quint64>(quint64(capacity), entry.size - produced + 1);
    stream->next_out = reinterpret_cast<uint8_t*>(into);
    stream->avail_out = uint32_t(room);
    if (!inflateInto(failure))
        return -1;
    const quint64 got = room - stream->avail_out;
    produced += got;
    // Room allows at most one byte past the size: with size 1000 and 1000 produced, room is 1, and
    // a stream with more data makes produced 1001 here.
    if (produced > entry.size) {
        *failure = tooLong();
        return -1;
    }
    // The counter only bounds how far back a match may reach, and it is 32 bits wide;
    // past 2 GiB any value beyond the window says the same.
    if (stream->total_out > (1u << 31))
        stream->total_out = 1u << 30;
    if (got == 0)
        ended = true; // finished, or out of input: finish() tells which
    return qint64(got);
}

qint64 Inflater::readStoredEntry(char* into, qint64 capacity, QString* failure)
{
    // The count is capped by the caller's room, the declared content left and the stored bytes
    // left; whichever runs out first ends the entry, and finish() then sees any shortfall.
    const quint64 count = std::min({ quint64(capacity), entry.size - produced, inputLeft });
    if (count == 0)
        return 0;
    if (!readStored(inputPosition, into, count, failure))
        return -1;
    inputPosition += count;
    // Stored data never passes through the ISA-L state, so its CRC is carried here from call to
    // call.
    crc = crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(into), count);
    inputLeft -= count;
    produced += count;
    return qint64(count);
}

bool Inflater::inflateInto(QString* failure)
{
    while (stream->avail_out > 0 && stream->block_state != ISAL_BLOCK_FINISH) {
        // Out of input, the inflater may still hold output of its own: asked once more.
        if (stream->avail_in == 0 && inputLeft > 0) {
            // Reads at most 256 KiB at a time: 600 KiB of stored data arrives as 256, 256 and 88
            // KiB.
            const quint64 count = std::min(inputChunk, inputLeft);
            if (!readStored(inputPosition, input.data(), count, failure))
                return false;
            inputPosition += count;
            stream->next_in = reinterpret_cast<uint8_t*>(input.data());
            stream->avail_in = uint32_t(count);
            inputLeft -= count;
        }
        const uint32_t inBefore = stream->avail_in;
        const uint32_t outBefore = stream->avail_out;
        const int error = isal_inflate(stream.get());
        if (error < 0) {
            *failure = QStringLiteral("damaged data (error %1)").arg(error);
            return false;
        }
        // Nothing consumed and nothing produced. With input still given, the stream can go no
        // further, which is damage. With none, the data ran out: read() turns the zero output into
        // the end, and finish() reports the shortfall.
        if (stream->avail_in == inBefore && stream->avail_out == outBefore
            && stream->block_state != ISAL_BLOCK_FINISH) {
            if (inBefore == 0)
                return true; // all input given and nothing more came out
            *failure = QStringLiteral("damaged data (no progress)");
            return false;
        }
    }
    return true;
}

bool Inflater::finish(QString* failure)
{
    // Sizes are checked before the CRC, so a stream that stopped early is reported with its counts
    // rather than as a CRC mismatch.
    if (produced != entry.size) {
        *failure = endsEarly(produced, entry.size);
        return false;
    }
    // Deflated entries use the CRC that ISA-L kept while inflating in no-header gzip mode; stored
    // ones use the one readStoredEntry() built up.
    if ((entry.deflated ? stream->crc : crc) != entry.crc) {
        *failure = QStringLiteral("CRC mismatch");
        return false;
    }
    return true;
}

} // namespace extraction
