#pragma once

#include <QFile>
#include <QIODevice>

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

    bool open(OpenMode mode) override; // read-only; never through a link, never a pipe
    void close() override;
    qint64 size() const override;
    bool isSequential() const override { return false; }

    // Reads at `position` without moving the device's own position: the central directory
    // is read a few fields at a time, and QIODevice's bookkeeping for each would cost more
    // than the reading itself.
    qint64 readAt(qint64 position, char* data, qint64 maxSize);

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
    bool openAsItself();
    Region* regionAt(qint64 position);
    Region* load(qint64 position);

    QFile file;
    qint64 fileSize = 0;
    std::array<Region, 4> regions;
    quint64 clock = 0;
};
