// The single-thread limit of unpacking: every entry of an archive inflated and its
// CRC checked, in archive order, with the inflaters the Installer uses (libdeflate for
// entries up to 1 MiB, ISA-L streaming beyond), into one buffer that is thrown away.
// Nothing is written. Builds for Linux and, with mingw-w64, for Windows (run under Wine).
// Prints key=value lines: entries, bytes, inflate_ms, mb_per_s.
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// Zip fields are little-endian, so bytes are assembled low byte first.
uint16_t le16(const unsigned char* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Returns 1 so that main can end with return failWith(...).
int failWith(const char* what)
{
    std::fprintf(stderr, "bench_inflate: %s\n", what);
    return 1;
}

} // namespace

// Offsets are 32 bits here (no zip64), which std::fseek takes on both systems.
bool readAt(std::FILE* file, uint64_t offset, unsigned char* into, size_t size)
{
    // Offsets over 2^31-1 are refused because long may be 32 bits. A size of 0 only seeks, and the
    // streaming path below relies on that.
    if (offset > 0x7FFFFFFFu || std::fseek(file, long(offset), SEEK_SET) != 0)
        return false;
    return std::fread(into, 1, size, file) == size;
}

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ARCHIVE\n", argv[0]);
        return 2;
    }
    // The measured time includes opening the archive and parsing its directory.
    const auto start = std::chrono::steady_clock::now();
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file || std::fseek(file, 0, SEEK_END) != 0)
        return failWith("cannot open the archive");
    const long length = std::ftell(file);
    const uint64_t size = length < 0 ? 0 : uint64_t(length);
    // 22 bytes is the smallest end record. A failed ftell gives size 0 and lands here.
    if (size < 22)
        return failWith("cannot open the archive");

    // End record: the last "PK\5\6" within the final 64 KiB + 22 bytes.
    const uint64_t tailSize = size < 0xFFFF + 22 ? size : 0xFFFF + 22;
    // For example, a 10,000-byte archive is read whole, while a 1 MiB archive reads its last
    // 65,557 bytes.
    std::vector<unsigned char> tail(tailSize);
    if (!readAt(file, size - tailSize, tail.data(), tailSize))
        return failWith("cannot read the archive");
    const unsigned char* end = nullptr;
    // The scan runs backward from the last position a 22-byte record can start. at is tested
    // before the decrement so the unsigned index cannot wrap below 0.
    for (size_t at = tailSize - 22;; --at) {
        if (std::memcmp(tail.data() + at, "PK\x05\x06", 4) == 0) {
            end = tail.data() + at;
            break;
        }
        if (at == 0)
            break;
    }
    if (!end)
        return failWith("no end record");
    // The count at offset 10 is 16 bits, so at most 65,535 entries are walked.
    const uint32_t count = le16(end + 10);
    const uint32_t directorySize = le32(end + 12);
    const uint32_t directoryOffset = le32(end + 16);
    // 0xFFFFFFFF in the offset field marks a zip64 archive.
    if (directoryOffset == 0xFFFFFFFFu)
        return failWith("zip64 archives are not handled");
    std::vector<unsigned char> directory(directorySize);
    if (!readAt(file, directoryOffset, directory.data(), directorySize))
        return failWith("cannot read the central directory");

    constexpr uint64_t wholeLimit = 256 * 1024; // as the Installer's inflater
    // Also used as the read chunk for streamed entries. The output buffer is exactly wholeLimit,
    // so any entry taken whole fits.
    std::vector<unsigned char> input(256 * 1024);
    std::vector<unsigned char> output(wholeLimit);
    libdeflate_decompressor* whole = libdeflate_alloc_decompressor();
    auto stream = std::make_unique<inflate_state>();

    const unsigned char* record = directory.data();
    const unsigned char* directoryEnd = record + directorySize;
    uint64_t total = 0;
    // Each central record is 46 fixed bytes followed by its name, extra and comment, whose lengths
    // sit at offsets 28, 30 and 32.
    for (uint32_t i = 0; i < count; ++i) {
        if (record + 46 > directoryEnd || le32(record) != 0x02014b50)
            return failWith("damaged central directory");
        const uint16_t method = le16(record + 10);
        const uint32_t crc = le32(record + 16);
        const uint32_t packed = le32(record + 20);
        const uint32_t unpacked = le32(record + 24);
        const uint32_t localOffset = le32(record + 42);
        record += 46 + le16(record + 28) + le16(record + 30) + le16(record + 32);
        unsigned char local[30];
        if (!readAt(file, localOffset, local, 30) || le32(local) != 0x04034b50)
            return failWith("damaged local header");
        // The local header's own name and extra lengths can differ from the central record's.
        // Offset 1000 with a 12-byte name and 4-byte extra puts the data at 1046.
        const uint64_t data = localOffset + 30ull + le16(local + 26) + le16(local + 28);

        uint32_t sum = 0;
        uint64_t out = 0;
        if (method == 8 && packed <= wholeLimit && unpacked <= wholeLimit) {
            size_t got = 0;
            if (input.size() < packed)
                input.resize(packed);
            if (!readAt(file, data, input.data(), packed)
                || libdeflate_deflate_decompress(whole, input.data(), packed, output.data(),
                       unpacked, &got) != LIBDEFLATE_SUCCESS)
                return failWith("damaged deflate stream");
            sum = crc32_gzip_refl(0, output.data(), got);
            out = got;
        } else if (method == 8) {
            // ISAL_GZIP_NO_HDR parses no header but keeps a running gzip CRC over the output,
            // which is read out after the loop.
            isal_inflate_init(stream.get());
            stream->crc_flag = ISAL_GZIP_NO_HDR;
            uint64_t left = packed;
            // Seeks to the entry's data; the freads below then continue from there in order.
            if (!readAt(file, data, input.data(), 0))
                return failWith("cannot read the archive");
            while (stream->block_state != ISAL_BLOCK_FINISH) {
                if (stream->avail_in == 0 && left > 0) {
                    const size_t piece = left < input.size() ? size_t(left) : input.size();
                    if (std::fread(input.data(), 1, piece, file) != piece)
                        return failWith("cannot read the archive");
                    stream->next_in = input.data();
                    stream->avail_in = uint32_t(piece);
                    left -= piece;
                }
                // The output is overwritten on every round; only its length is counted.
                stream->next_out = output.data();
                stream->avail_out = uint32_t(output.size());
                const uint32_t before = stream->avail_in;
                if (isal_inflate(stream.get()) < 0)
                    return failWith("damaged deflate stream");
                const size_t got = output.size() - stream->avail_out;
                out += got;
                // No output, no input left and no final block means the stream is cut short;
                // without this check the loop would spin forever.
                if (got == 0 && before == 0 && stream->block_state != ISAL_BLOCK_FINISH)
                    return failWith("deflate stream ends early");
            }
            sum = stream->crc;
        } else if (method == 0) {
            // Stored entries pass through the output buffer in pieces, with the CRC chained from
            // piece to piece.
            for (uint64_t done = 0; done < packed;) {
                const size_t piece
                    = packed - done < output.size() ? size_t(packed - done) : output.size();
                if (!readAt(file, data + done, output.data(), piece))
                    return failWith("cannot read the archive");
                sum = crc32_gzip_refl(sum, output.data(), piece);
                done += piece;
            }
            out = packed;
        } else {
            return failWith("unsupported method");
        }
        if (sum != crc || out != unpacked)
            return failWith("CRC or size mismatch");
        total += out;
    }
    libdeflate_free_decompressor(whole);
    std::fclose(file);
    const double ms
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
    // Bytes / 1e3 / ms gives decimal MB/s: 500,000,000 bytes in 1000 ms prints 500.
    std::printf("entries=%u\nbytes=%llu\ninflate_ms=%.3f\nmb_per_s=%.0f\n", count,
        static_cast<unsigned long long>(total), ms, total / 1e3 / ms);
    return 0;
}
