#include "extract/inflatepool.h"

#include "extract/cachedfile.h"

#include <QThread>

#include <algorithm>
#include <chrono>

namespace extraction
{

int defaultWorkerCount()
{
    bool ok = false;
    const int forced = qEnvironmentVariableIntValue("INSTALLER_EXTRACT_WORKERS", &ok);
    if (ok && forced >= 1 && forced <= 64)
        return forced;
    // Each worker holds about 1.5 MiB (its archive cache, a block and an inflater).
    constexpr int mostWorkers = 16;
    return std::clamp(QThread::idealThreadCount(), 2, mostWorkers);
}

InflatePool::InflatePool(const QString& archivePath, int workerCount)
    : archivePath(archivePath)
{
    for (int i = 0; i < std::max(1, workerCount); ++i)
        workers.emplace_back(&InflatePool::run, this);
}

InflatePool::~InflatePool()
{
    abandon();
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    queued.notify_all();
    for (std::thread& worker : workers)
        worker.join();
}

std::shared_ptr<InflatePool::Job> InflatePool::submit(const unz64_file_pos& position, quint64 size,
    std::unique_ptr<FileTarget> target, QFile::Permissions permissions)
{
    auto job = std::make_shared<Job>();
    job->position = position;
    job->size = size;
    job->target = std::move(target);
    job->permissions = permissions;
    {
        std::lock_guard<std::mutex> guard(lock);
        job->sequence = nextSequence++;
        jobs.push_back(job);
        handed.push_back(job);
    }
    queued.notify_one();
    return job;
}

std::shared_ptr<InflatePool::Job> InflatePool::submitDone()
{
    auto job = std::make_shared<Job>();
    job->done = true;
    std::lock_guard<std::mutex> guard(lock);
    job->sequence = nextSequence++;
    handed.push_back(job);
    return job;
}

template<typename Predicate>
void InflatePool::waitUntil(std::unique_lock<std::mutex>& guard, Predicate done)
{
    constexpr auto poll = std::chrono::milliseconds(50);
    while (!progressed.wait_for(guard, poll, done)) {
        if (QThread::currentThread()->isInterruptionRequested())
            stop();
    }
}

void InflatePool::stop()
{
    stopped.store(true);
    cancelled.store(true);
}

bool InflatePool::takeResult(bool wait, Result* result)
{
    std::unique_lock<std::mutex> guard(lock);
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
}

std::set<Platform::FileIdentity> InflatePool::createdFiles() const
{
    std::lock_guard<std::mutex> guard(lock);
    return created;
}

void InflatePool::run()
{
    // The worker's own handle on the archive: minizip keeps a position per handle.
    CachedFile file(archivePath);
    unzFile zip = nullptr;
    if (file.open(QIODevice::ReadOnly)) {
        zlib_filefunc64_def functions = CachedFile::fileFunctions();
        zip = unzOpen2_64(&file, &functions);
    }
    const bool opened = zip != nullptr;
    std::vector<char> buffer(copyBlockSize);

    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        queued.wait(guard, [this] { return stopping || !jobs.empty(); });
        if (jobs.empty()) {
            if (zip)
                unzClose(zip);
            return;
        }
        const std::shared_ptr<Job> job = std::move(jobs.front());
        jobs.pop_front();
        // After a failure only what comes before it in the archive still matters.
        const bool skip = abandoned || stopped.load() || job->sequence > firstFailure;
        ++busy;
        guard.unlock();

        Result result;
        if (skip)
            result = { false,
                stopped.load() ? QStringLiteral("stopped: the session is ending")
                               : QStringLiteral("abandoned") };
        else if (!opened)
            result = { false, QStringLiteral("cannot open the archive ") + archivePath };
        else
            result = process(zip, *job, buffer);
        Platform::FileIdentity made;
        if (job->target && job->target->created())
            made = job->target->createdIdentity();
        job->target.reset(); // lets go of its folder at once

        guard.lock();
        --busy;
        if (made.isValid())
            created.insert(made);
        if (!result.ok && !skip)
            firstFailure = std::min(firstFailure, job->sequence);
        job->result = std::move(result);
        job->done = true;
        progressed.notify_all();
    }
}

InflatePool::Result InflatePool::process(unzFile zip, Job& job, std::vector<char>& buffer)
{
    FileTarget& out = *job.target;
    Result result;
    QString failure;
    int error = unzGoToFilePos64(zip, &job.position);
    if (error == UNZ_OK)
        error = unzOpenCurrentFile(zip);
    if (error != UNZ_OK) {
        failure = QStringLiteral("cannot open the entry's data (error %1)").arg(error);
    } else if (out.open(job.size)) {
        // A large file is written behind while the rest of it inflates.
        constexpr quint64 writtenBehind = 4 * 1024 * 1024;
        const bool behind = job.size >= writtenBehind;
        quint64 total = 0;
        for (;;) {
            if (cancelled.load(std::memory_order_relaxed)) {
                failure = stopped.load() ? QStringLiteral("stopped: the session is ending")
                                         : QStringLiteral("abandoned");
                break;
            }
            std::unique_ptr<WriteBehind::Block> block;
            char* into = buffer.data();
            if (behind) {
                block = writeBehind.takeBlock();
                into = block->bytes.data();
            }
            const int got = unzReadCurrentFile(zip, into, unsigned(buffer.size()));
            if (got <= 0) {
                writeBehind.giveBack(std::move(block));
                if (got < 0)
                    failure = QStringLiteral("damaged data (error %1)").arg(got);
                break;
            }
            if (behind) {
                block->size = got;
                if (!writeBehind.write(&out, std::move(block)))
                    break;
            } else if (!out.write(into, got)) {
                break;
            }
            total += quint64(got);
        }
        if (behind)
            writeBehind.drain(&out);
        // The CRC is only checked once all declared bytes were read, so a short entry
        // would otherwise pass; the verdict comes with the close.
        if (failure.isEmpty() && out.failure().isEmpty()) {
            if (total != job.size) {
                failure = QStringLiteral("data ends after %1 of %2 bytes").arg(total).arg(job.size);
            } else if ((error = unzCloseCurrentFile(zip)) != UNZ_OK) {
                failure = error == UNZ_CRCERROR
                    ? QStringLiteral("CRC mismatch")
                    : QStringLiteral("damaged entry (error %1)").arg(error);
            }
        }
    }
    unzCloseCurrentFile(zip);
    result.ok = out.complete(failure, job.permissions);
    result.reason = out.failure();
    return result;
}

} // namespace extraction
