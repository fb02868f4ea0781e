/*
 * Runs a fixed set of threads that inflate archive entries into FileTargets. submit() queues a job
 * twice: in `jobs` for the workers and in `handed` for the caller. submitDone() adds an already
 * finished placeholder to `handed` only. Workers take jobs in folders no other worker is in where
 * they can, and finish() marks each job done under the lock; takeResult() still hands results back
 * strictly in `handed` order. Once a job fails, later jobs in sequence are skipped. abandon() and
 * stop() cancel the rest. The destructor abandons, then wakes and joins every worker.
 */
#include "extract/inflatepool.h"

#include "platform/rawfile.h"

#include <QThread>

#include <algorithm>
#include <chrono>

namespace extraction
{

int defaultWorkerCount()
{
    bool ok = false;
    const int forced = qEnvironmentVariableIntValue("INSTALLER_EXTRACT_WORKERS", &ok);
    // A value from 1 to 64 in the variable wins. Otherwise the core count is clamped to 2..16: 1
    // core gives 2, 32 cores give 16.
    if (ok && forced >= 1 && forced <= 64)
        return forced;
    // Each worker holds about 2.5 MiB (its buffers and inflaters).
    constexpr int mostWorkers = 16;
    return std::clamp(QThread::idealThreadCount(), 2, mostWorkers);
}

InflatePool::InflatePool(const QString& archivePath, int workerCount)
    : archivePath(archivePath)
    , closeBehind(closesBehindByDefault() ? std::make_unique<CloseBehind>() : nullptr)
{
    // At least one worker, even for a count of 0 or less.
    for (int i = 0; i < std::max(1, workerCount); ++i)
        workers.emplace_back(&InflatePool::run, this);
}

InflatePool::~InflatePool()
{
    // Runs first so that jobs is empty and no worker is busy. A worker woken by `stopping` then
    // finds no job and returns.
    abandon();
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    queued.notify_all();
    for (std::thread& worker : workers)
        worker.join();
}

std::shared_ptr<InflatePool::Job> InflatePool::submit(
    const EntryData& data, std::unique_ptr<FileTarget> target, QFile::Permissions permissions)
{
    // Not make_shared: the caller keeps a weak reference to the last job of every name, and
    // with make_shared that would keep the whole job allocated, not just its count.
    std::shared_ptr<Job> job(new Job);
    job->data = data;
    job->target = std::move(target);
    job->folder = job->target->folderIdentity();
    job->permissions = permissions;
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        // One counter across submit() and submitDone() gives the archive order that firstFailure
        // is compared with.
        job->sequence = nextSequence++;
        jobs.push_back(job);
        handed.push_back(job);
        // A busy worker checks jobs under the lock before it waits again, so only an idle one
        // needs waking.
        wake = idleWorkers > 0;
    }
    if (wake)
        queued.notify_one();
    return job;
}

std::shared_ptr<InflatePool::Job> InflatePool::submitDone()
{
    // No worker ever sees this job; takeResult() returns its default Result in its place.
    std::shared_ptr<Job> job(new Job);
    job->done = true;
    std::lock_guard<std::mutex> guard(lock);
    job->sequence = nextSequence++;
    handed.push_back(job);
    return job;
}

template <typename Predicate>
void InflatePool::waitUntil(std::unique_lock<std::mutex>& guard, Predicate done)
{
    constexpr auto poll = std::chrono::milliseconds(50);
    // Polls every 50 ms, so an interruption request on the waiting thread is noticed even without
    // a notification. stop() then cancels streaming workers.
    while (!done()) {
        if (QThread::currentThread()->isInterruptionRequested())
            stop();
        ++waiters;
        progressed.wait_for(guard, poll);
        --waiters;
    }
}

QString InflatePool::cancelReason() const
{
    return stopped.load() ? QStringLiteral("stopped: the session is ending")
                          : QStringLiteral("abandoned");
}

void InflatePool::stop()
{
    stopped.store(true);
    cancelled.store(true);
}

bool InflatePool::takeResult(bool wait, Result* result)
{
    std::unique_lock<std::mutex> guard(lock);
    // Without wait, a front job that is not done yet blocks every later result, even finished
    // ones.
    if (handed.empty())
        return false;
    if (wait)
        waitUntil(guard, [this] { return handed.front()->done; });
    else if (!handed.front()->done)
        return false;
    *result = std::move(handed.front()->result);
    handed.pop_front();
    return true;
}

void InflatePool::waitFor(const Job& job)
{
    std::unique_lock<std::mutex> guard(lock);
    waitUntil(guard, [&job] { return job.done; });
}

bool InflatePool::anyFailed() const
{
    std::lock_guard<std::mutex> guard(lock);
    // firstFailure keeps UINT64_MAX until finish() records a failed sequence.
    return firstFailure != UINT64_MAX;
}

std::size_t InflatePool::handedCount() const
{
    std::lock_guard<std::mutex> guard(lock);
    return handed.size();
}

void InflatePool::abandon()
{
    std::unique_lock<std::mutex> guard(lock);
    abandoned = true;
    cancelled.store(true); // what a worker is writing now is taken back all the same
    waitUntil(guard, [this] { return jobs.empty() && busy == 0; });
    guard.unlock();
    QString ignored; // the files are removed
    closeWritten(&ignored);
}

bool InflatePool::closeWritten(QString* failure)
{
    // Without a CloseBehind, no descriptor is pending, so this succeeds.
    return !closeBehind || closeBehind->drain(failure);
}

std::set<Platform::FileIdentity> InflatePool::createdFiles() const
{
    std::lock_guard<std::mutex> guard(lock);
    return std::set<Platform::FileIdentity>(created.begin(), created.end());
}

void InflatePool::run()
{
    // The worker's own handle on the archive.
    const int archive = Platform::openForReading(archivePath);
    // Closes the worker's archive handle on every return from run().
    const std::unique_ptr<const int, void (*)(const int*)> closer(&archive, [](const int* fd) {
        QString ignored;
        if (*fd >= 0)
            Platform::closeFile(*fd, &ignored);
    });
    Inflater inflater(archive);
    std::vector<char> buffer(inflateBlockSize);

    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        ++idleWorkers;
        // A worker returns only when stopping is set and no job is left.
        queued.wait(guard, [this] { return stopping || !jobs.empty(); });
        --idleWorkers;
        if (jobs.empty())
            return;
        const std::shared_ptr<Job> job = nextJob();
        // After a failure only what comes before it in the archive still matters.
        const bool skip = abandoned || stopped.load() || job->sequence > firstFailure;
        // Counted before unlocking, so abandon() waits for this job too.
        ++busy;
        guard.unlock();

        Result result;
        if (skip)
            result = { false, cancelReason() };
        else if (archive < 0)
            result = { false, QStringLiteral("cannot open the archive ") + archivePath };
        else
            result = process(inflater, *job, buffer);
        Platform::FileIdentity made;
        if (job->target && job->target->created())
            made = job->target->createdIdentity();
        job->target.reset(); // lets go of its folder at once, outside the lock

        guard.lock();
        finish(*job, std::move(result), skip, made);
    }
}

void InflatePool::finish(Job& job, Result result, bool skipped, const Platform::FileIdentity& made)
{
    if (made.isValid())
        created.push_back(made);
    --busy;
    // Removes the one entry nextJob() inserted for this job's folder.
    busyFolders.erase(busyFolders.find(job.folder));
    // A skipped job does not move firstFailure, so cancellations never count as the failure.
    if (!result.ok && !skipped)
        firstFailure = std::min(firstFailure, job.sequence);
    job.result = std::move(result);
    job.done = true;
    // waiters counts threads in waitUntil(); with none, the notification is skipped.
    if (waiters > 0)
        progressed.notify_all();
}

std::shared_ptr<InflatePool::Job> InflatePool::nextJob()
{
    // Measured on ext4 with 20,000 small files in 200 folders, as archives list them, folder
    // by folder: two workers in one folder spend their time waiting for its lock. Jobs still
    // finish in any order; results are taken back in archive order all the same.
    constexpr int lookAhead = 256;
    // The front is taken when no folder is busy. Otherwise the first of up to 256 queued jobs
    // whose folder is free is taken, or the front if none is free.
    auto pick = jobs.begin();
    if (!busyFolders.empty()) {
        int looked = 0;
        for (auto it = jobs.begin(); it != jobs.end() && looked < lookAhead; ++it, ++looked) {
            if (busyFolders.count((*it)->folder) == 0) {
                pick = it;
                break;
            }
        }
    }
    std::shared_ptr<Job> job = std::move(*pick);
    jobs.erase(pick);
    busyFolders.insert(job->folder);
    return job;
}

InflatePool::Result InflatePool::process(Inflater& inflater, Job& job, std::vector<char>& buffer)
{
    FileTarget& out = *job.target;
    const EntryData& data = job.data;
    QString failure;
    // On a failed open, `failure` stays empty and complete() reports the target's reason.
    if (!out.open(data.size, job.permissions)) {
        // The reason is the target's own.
    } else if (Inflater::comesOutWhole(data)) {
        // write() records its own failure in `out`, which complete() returns.
        if (const char* content = inflater.whole(data, &failure))
            out.write(content, qint64(data.size));
    } else {
        stream(inflater, data, out, buffer, &failure);
        // The inflater is finished only after all of the data streamed without error.
        if (failure.isEmpty() && out.failure().isEmpty())
            inflater.finish(&failure);
    }
    Result result;
    // complete() keeps whichever reason came first, and failure() returns it.
    result.ok = out.complete(failure, closeBehind.get());
    result.reason = out.failure();
    return result;
}

void InflatePool::stream(Inflater& inflater, const EntryData& data, FileTarget& out,
    std::vector<char>& buffer, QString* failure)
{
    // A large file is written behind while the rest of it inflates.
    constexpr quint64 writtenBehind = 4 * 1024 * 1024;
    // Example: a 10 MiB entry goes through 256 KiB write-behind blocks, while a 1 MiB entry goes
    // through the worker's own buffer.
    const bool behind = data.size >= writtenBehind;
    inflater.begin(data);
    for (;;) {
        std::unique_ptr<WriteBehind::Block> block;
        if (behind && !cancelled.load(std::memory_order_relaxed))
            block = writeBehind.takeBlock(cancelled);
        // A block missing when one is needed is treated as a cancellation.
        if (cancelled.load(std::memory_order_relaxed) || (behind && !block)) {
            writeBehind.giveBack(std::move(block));
            *failure = cancelReason();
            break;
        }
        char* into = behind ? block->bytes.data() : buffer.data();
        const qint64 got = inflater.read(into, inflateBlockSize, failure);
        // 0 ends the data, and a negative count comes with `failure` set. Either way, the unused
        // block goes back.
        if (got <= 0) {
            writeBehind.giveBack(std::move(block));
            break;
        }
        if (behind) {
            block->size = int(got);
            // Inflating stops once the write-behind reports a failed write.
            if (!writeBehind.write(&out, std::move(block)))
                break;
        } else if (!out.write(into, got)) {
            break;
        }
    }
    // Waits for the queued blocks to reach the file. Its failure becomes the cancel reason only
    // when no reason is set yet.
    if (behind && !writeBehind.drain(&out, cancelled) && failure->isEmpty())
        *failure = cancelReason();
}

} // namespace extraction
