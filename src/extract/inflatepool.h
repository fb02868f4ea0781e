#pragma once

#include "extract/closebehind.h"
#include "extract/filewriter.h"
#include "extract/inflater.h"
#include "extract/writebehind.h"
#include "platform/folder.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace extraction
{

// How many workers inflate and write: the machine's cores, at least two. Forced by the
// environment variable INSTALLER_EXTRACT_WORKERS (1 to 64), for measurements and tests.
int defaultWorkerCount();

// A pool of workers that inflate, check and write whole file entries, each reading the
// entry's stored data through its own handle on the archive. Entries are handed over in archive
// order with the folder to make them in (all names and folders are decided before); each finishes
// on its own, and the caller takes the results back in archive order.
class InflatePool
{
public:
    struct Result {
        bool ok = true;
        QString reason;
    };
    // One entry handed over. The caller keeps it until its result is taken.
    class Job
    {
        friend class InflatePool;
        std::uint64_t sequence = 0;
        EntryData data;
        std::unique_ptr<FileTarget> target; // none for a directory: done at once
        Platform::FileIdentity folder; // the target's
        QFile::Permissions permissions;
        bool done = false;
        Result result;
    };

    // Bounds the entries in flight, and with them the folder handles they hold: the caller
    // takes results back before handing more.
    static constexpr std::size_t maxHanded = 256;

    InflatePool(const QString& archivePath, int workerCount);
    ~InflatePool();
    InflatePool(const InflatePool&) = delete;
    InflatePool& operator=(const InflatePool&) = delete;

    // Hands over a file entry whose stored data is `data`.
    std::shared_ptr<Job> submit(
        const EntryData& data, std::unique_ptr<FileTarget> target, QFile::Permissions permissions);
    // A directory, made already: its result is ready, in its place in archive order.
    std::shared_ptr<Job> submitDone();
    // The oldest handed entry's result, when it is ready (or, with `wait`, once it is);
    // false when none is handed or, without `wait`, it is not ready yet.
    bool takeResult(bool wait, Result* result);
    void waitFor(const Job& job); // until that entry is done
    bool anyFailed() const;
    std::size_t handedCount() const;
    // What is still queued is dropped; returns once no worker holds an entry and every file
    // written is closed.
    void abandon();
    // Returns once every file written so far is closed; false with the reason when the
    // system reported, on closing one, that what was written did not reach it.
    bool closeWritten(QString* failure);
    // Every entry not yet finished fails as stopped, a worker's current one within a block.
    // The waits above call it themselves when the waiting thread is asked to stop
    // (QThread::requestInterruption), so a session that ends is never kept waiting.
    void stop();
    // Files the workers made; complete only once abandoned or every result was taken.
    std::set<Platform::FileIdentity> createdFiles() const;

private:
    void run();
    // The next job for a worker: the oldest in a folder no other worker is creating in.
    std::shared_ptr<Job> nextJob();
    // Waits on `progressed` until `done`, looking for a request to stop meanwhile.
    template <typename Predicate>
    void waitUntil(std::unique_lock<std::mutex>& guard, Predicate done);
    Result process(Inflater& inflater, Job& job, std::vector<char>& buffer);
    // A large entry, block by block, from `inflater` into `out`.
    void stream(Inflater& inflater, const EntryData& data, FileTarget& out,
        std::vector<char>& buffer, QString* failure);
    QString cancelReason() const; // why an entry did not finish once cancelled
    // Records what a worker made of `job` (the file `made`, when valid) and hands its result
    // to the caller; under the lock.
    void finish(Job& job, Result result, bool skipped, const Platform::FileIdentity& made);

    const QString archivePath;
    mutable std::mutex lock;
    std::condition_variable queued; // for workers: a job or the end
    std::condition_variable progressed; // for the caller: a job done
    std::deque<std::shared_ptr<Job>> jobs; // waiting for a worker, oldest first
    std::deque<std::shared_ptr<Job>> handed; // not yet taken back, in archive order
    std::uint64_t nextSequence = 0;
    std::uint64_t firstFailure = UINT64_MAX; // sequence of the earliest failed entry
    int busy = 0;
    // Threads blocked on `queued` and on `progressed`: a wake-up is a system call, and
    // most handoffs find nobody waiting.
    int idleWorkers = 0;
    int waiters = 0;
    bool stopping = false;
    bool abandoned = false;
    std::atomic<bool> stopped { false };
    std::atomic<bool> cancelled { false }; // stopped or abandoned: read between blocks
    std::vector<Platform::FileIdentity> created; // looked up only when taken back
    std::multiset<Platform::FileIdentity> busyFolders; // of the jobs workers hold
    WriteBehind writeBehind; // shared by the workers
    std::unique_ptr<CloseBehind> closeBehind; // where closing is costly
    std::vector<std::thread> workers;
};

} // namespace extraction
