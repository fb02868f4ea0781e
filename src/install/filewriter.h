#pragma once

#include "platform/folder.h"

#include <QFile>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace extraction
{

// Measured: writes of 128 KiB and more cost the kernel several times the system time
// per byte that 64 KiB writes do.
constexpr qint64 copyBlockSize = 64 * 1024;

// Creates, writes and closes files on a second thread while the worker inflates what comes
// next. Jobs run in archive order and each entry's result comes back in that order, so an
// entry counts as written only once its file is whole and closed, and the first failure
// found is still the first in the archive.
class FileWriter
{
public:
    struct Chunk {
        std::vector<char> bytes = std::vector<char>(copyBlockSize);
        int size = 0;
    };
    // A file entry on its way to the disk; the writer thread keeps the first failure on it.
    // The file is made in `folder` by `name`, never through a path that could hold a link.
    struct Target {
        Target(std::shared_ptr<const Platform::Folder> folder, const QString& name,
            const QString& destination)
            : folder(std::move(folder))
            , name(name)
            , destination(destination)
        {
        }
        std::shared_ptr<const Platform::Folder> folder;
        QString name;
        QString destination; // for messages
        QFile file; // the destination, or a file beside it that replaces it once whole
        QString fileName; // of `file` in `folder`
        Platform::FileIdentity identity; // of `file`
        bool replacing = false;
        QString failure;
    };
    struct Finish {
        std::unique_ptr<Target> target; // none for a directory
        QString failure; // found while reading the entry: what was written is removed
        QFile::Permissions permissions; // set when not empty
    };
    struct Result {
        bool ok = true;
        QString reason;
    };

    FileWriter();
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // A file entry is handed over as create, its chunks in order, then finish. Each job is
    // held back until the next one comes, so a small file travels as one job.
    void create(Target* target);
    std::unique_ptr<Chunk> takeChunk(); // waits for a free one
    void write(Target* target, std::unique_ptr<Chunk> chunk);
    void finish(Finish finish); // also a directory's, so that it is reported in order
    bool takeResult(Result* result); // the next entry's, if it is ready
    void waitUntilIdle();
    void abandon(); // what is still queued is closed and removed, not written
    // Files this writer made; read only while idle.
    const std::set<Platform::FileIdentity>& createdFiles() const { return created; }

private:
    struct Job {
        Target* target = nullptr;
        bool create = false;
        std::unique_ptr<Chunk> chunk;
        bool finishes = false;
        FileWriter::Finish finish;
    };
    void push(Job job);
    void run();
    void open(Target* target);
    static Result complete(FileWriter::Finish& finish, bool abandoned);

    // Bounds the memory in flight: the worker waits when all chunks are queued.
    static constexpr int chunkCount = 32;
    // Jobs gather a little before the writer is woken for them: waking a thread is dear.
    static constexpr size_t wakeBatch = 8;
    static constexpr qint64 wakeBytes = 4 * copyBlockSize;

    Job held; // the worker's, not yet queued

    std::mutex lock;
    std::condition_variable queued; // for the writer: a job or the end
    std::condition_variable progressed; // for the worker: a chunk freed, a job done
    std::deque<Job> jobs;
    std::vector<std::unique_ptr<Chunk>> freeChunks;
    std::deque<Result> results;
    qint64 queuedBytes = 0;
    bool busy = false;
    bool stopping = false;
    bool abandoned = false;
    std::set<Platform::FileIdentity> created;
    std::thread thread;
};

} // namespace extraction
