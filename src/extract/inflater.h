#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct inflate_state;
struct libdeflate_decompressor;

namespace extraction
{

// Where an entry's stored data lies in the archive and what it must come out as, all
// taken from the central directory and its local header, which were checked before.
struct EntryData {
    quint64 offset = 0; // of the first stored byte
    quint64 compressedSize = 0;
    quint64 size = 0; // uncompressed
    quint32 crc = 0;
    bool deflated = true; // otherwise stored
};

// Turns one entry's stored data into its content, read straight from the archive at its
// offset, checking its size and CRC. One per worker, reused for every entry it takes:
// nothing is set up or allocated per entry once the buffers have grown.
class Inflater
{
public:
    // Entries up to this size come out whole, into one buffer; larger ones are streamed.
    static constexpr quint64 wholeLimit = 256 * 1024;
    static bool comesOutWhole(const EntryData& entry)
    {
        return entry.size <= wholeLimit && entry.compressedSize <= wholeLimit;
    }

    explicit Inflater(int archive); // a descriptor open for reading
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // The whole content of a small entry, checked; null with the reason in `failure`.
    // Valid until the next call.
    const char* whole(const EntryData& entry, QString* failure);

    // A large entry, piece by piece: begin(), then read() until it returns 0, then
    // finish() checks what came out.
    void begin(const EntryData& entry);
    // Fills `into` with up to `capacity` bytes of content; 0 at the end, -1 on damage.
    qint64 read(char* into, qint64 capacity, QString* failure);
    bool finish(QString* failure);

private:
    // Reads `size` stored bytes at `position` of the archive.
    bool readStored(quint64 position, char* into, quint64 size, QString* failure);
    qint64 readStoredEntry(char* into, qint64 capacity, QString* failure);
    // Inflates until the output room is full, the stream ends or the input runs out.
    bool inflateInto(QString* failure);

    int archive;
    libdeflate_decompressor* whole_ = nullptr;
    std::unique_ptr<inflate_state> stream;
    std::vector<char> input;
    std::vector<char> output;
    EntryData entry;
    quint64 inputLeft = 0; // stored bytes not yet read from the archive
    quint64 inputPosition = 0; // of the next of them
    quint64 produced = 0;
    quint32 crc = 0; // of what a stored entry gave so far
    bool ended = false;
};

} // namespace extraction
