// The single-thread limit of unpacking: every entry of an archive inflated and its
// CRC checked, in archive order, from a memory-mapped archive into one buffer that is
// thrown away. Nothing is written. Prints key=value lines: entries, bytes, inflate_ms.
#include <zlib.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

uint16_t le16(const unsigned char* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

int failWith(const char* what)
{
    std::fprintf(stderr, "bench_inflate: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ARCHIVE\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const int fd = open(argv[1], O_RDONLY);
    struct stat info {
    };
    if (fd < 0 || fstat(fd, &info) != 0 || info.st_size < 22)
        return failWith("cannot open the archive");
    const size_t size = size_t(info.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED)
        return failWith("cannot map the archive");
    madvise(mapped, size, MADV_SEQUENTIAL);
    const auto* base = static_cast<const unsigned char*>(mapped);

    // End record: the last "PK\5\6" within the final 64 KiB + 22 bytes.
    const unsigned char* end = nullptr;
    for (size_t at = size - 22;; --at) {
        if (std::memcmp(base + at, "PK\x05\x06", 4) == 0) {
            end = base + at;
            break;
        }
        if (at == 0 || size - at > 0xFFFF + 22)
            break;
    }
    if (!end)
        return failWith("no end record");
    const uint32_t count = le16(end + 10);
    const uint32_t directoryOffset = le32(end + 16);
    if (directoryOffset == 0xFFFFFFFFu)
        return failWith("zip64 archives are not handled");

    std::vector<unsigned char> buffer(256 * 1024);
    z_stream stream {};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return failWith("inflateInit2");

    const unsigned char* record = base + directoryOffset;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (record + 46 > base + size || le32(record) != 0x02014b50)
            return failWith("damaged central directory");
        const uint16_t method = le16(record + 10);
        const uint32_t crc = le32(record + 16);
        const uint32_t packed = le32(record + 20);
        const uint32_t unpacked = le32(record + 24);
        const unsigned char* local = base + le32(record + 42);
        record += 46 + le16(record + 28) + le16(record + 30) + le16(record + 32);
        if (local + 30 > base + size || le32(local) != 0x04034b50)
            return failWith("damaged local header");
        const unsigned char* data = local + 30 + le16(local + 26) + le16(local + 28);
        if (data + packed > base + size)
            return failWith("entry data beyond the archive");

        uLong sum = crc32(0, nullptr, 0);
        uint64_t out = 0;
        if (method == 0) {
            sum = crc32_z(sum, data, packed);
            out = packed;
        } else if (method == 8) {
            inflateReset(&stream);
            stream.next_in = const_cast<unsigned char*>(data);
            stream.avail_in = packed;
            int status = Z_OK;
            while (status == Z_OK) {
                stream.next_out = buffer.data();
                stream.avail_out = uInt(buffer.size());
                status = inflate(&stream, Z_NO_FLUSH);
                if (status != Z_OK && status != Z_STREAM_END)
                    return failWith("damaged deflate stream");
                const size_t got = buffer.size() - stream.avail_out;
                sum = crc32_z(sum, buffer.data(), got);
                out += got;
                if (got == 0 && status == Z_OK && stream.avail_in == 0)
                    return failWith("deflate stream ends early");
            }
        } else {
            return failWith("unsupported method");
        }
        if (sum != crc || out != unpacked)
            return failWith("CRC or size mismatch");
        total += out;
    }
    inflateEnd(&stream);
    munmap(mapped, size);
    close(fd);
    const double ms
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
    std::printf("entries=%u\nbytes=%llu\ninflate_ms=%.3f\n", count,
        static_cast<unsigned long long>(total), ms);
    return 0;
}
