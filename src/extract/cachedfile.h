#pragma once

#include <QFile>
#include <QIODevice>

#include <quazip/ioapi.h>

#include <array>
#include <vector>

// A read-only file that keeps a few recently read regions in memory. Unpacking seeks
// between the central directory and each entry's data for every entry; served from these
// regions, a small entry costs no system call, and a read error stays an ordinary error.
class CachedFile : public QIODevice
{
public:
    explicit CachedFile(const QString& path);
    ~CachedFile() override;

    bool open(OpenMode mode) override; // read-only
    void close() override;
    qint64 size() const override;
    bool isSequential() const override { return false; }

    // minizip's file functions straight over this file, for unzOpen2_64 with the file as
    // its stream: minizip reads each header a few bytes at a time, and going through
    // QIODevice's bookkeeping for every one of them costs more than the reading itself.
    // The file must be open; minizip never closes it.
    static zlib_filefunc64_def fileFunctions();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    struct Region {
        qint64 start = -1;
        qint64 length = 0;
        quint64 lastUse = 0;
        std::vector<char> bytes;
    };
    Region* regionAt(qint64 position);
    Region* load(qint64 position);
    qint64 readAt(qint64 position, char* data, qint64 maxSize);

    QFile file;
    qint64 fileSize = 0;
    std::array<Region, 4> regions;
    quint64 clock = 0;
    qint64 cursor = 0; // minizip's position, apart from QIODevice's
};
