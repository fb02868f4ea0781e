/*
 * Writes extracted files on a background thread while the caller keeps inflating. Each entry is
 * handed over as create, then its chunks, then finish. One job is held back so that these pieces
 * merge, and jobs pass through a locked queue that run drains in order. Chunks move between a free
 * pool and the queue, which caps memory, so takeChunk blocks when every chunk is in flight. On
 * finish the writer closes the file, sets its permissions, swaps a replacement into place or
 * removes what it wrote, then queues a Result for takeResult in archive order.
 */
#include "install/filewriter.h"

#include "install/filenode.h"

#include <utility>

namespace extraction
{

FileWriter::FileWriter()
{
    for (int i = 0; i < chunkCount; ++i)
        freeChunks.push_back(std::make_unique<Chunk>());
    thread = std::thread(&FileWriter::run, this);
}

FileWriter::~FileWriter()
{
    // Abandon first, so queued jobs are skipped and the writer is idle before stopping is set. run
    // returns only on an empty queue.
    abandon();
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    queued.notify_one();
    thread.join();
}

std::unique_ptr<FileWriter::Chunk> FileWriter::takeChunk()
{
    std::unique_lock<std::mutex> guard(lock);
    // Jobs may still sit below the wake thresholds, and a sleeping writer would never free a
    // chunk, so the caller would wait forever.
    if (freeChunks.empty())
        queued.notify_one();
    progressed.wait(guard, [this] { return !freeChunks.empty(); });
    std::unique_ptr<Chunk> chunk = std::move(freeChunks.back());
    freeChunks.pop_back();
    return chunk;
}

void FileWriter::push(Job job)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        queuedBytes += job.chunk ? job.chunk->size : 0;
        jobs.push_back(std::move(job));
        // For example, four full 64 KiB chunks reach wakeBytes (256 KiB), and eight tiny jobs
        // reach wakeBatch.
        wake = queuedBytes >= wakeBytes || jobs.size() >= wakeBatch;
    }
    if (wake)
        queued.notify_one();
}

void FileWriter::create(Target* target)
{
    held.target = target;
    held.create = true;
}

void FileWriter::write(Target* target, std::unique_ptr<Chunk> chunk)
{
    // Only a second chunk pushes the held job. So create and the first chunk, or a one-chunk file
    // with its finish, travel as one job.
    if (held.chunk)
        push(std::exchange(held, Job()));
    held.target = target;
    held.chunk = std::move(chunk);
}

void FileWriter::finish(FileWriter::Finish finish)
{
    held.finishes = true;
    held.finish = std::move(finish);
    // finish always pushes, even a held create with no chunk (an empty file) or a directory with
    // no target.
    push(std::exchange(held, Job()));
}

bool FileWriter::takeResult(Result* result)
{
    std::lock_guard<std::mutex> guard(lock);
    if (results.empty())
        return false;
    *result = std::move(results.front());
    results.pop_front();
    return true;
}

void FileWriter::waitUntilIdle()
{
    std::unique_lock<std::mutex> guard(lock);
    queued.notify_one();
    // Wake the writer first, or jobs below the thresholds would never run and this wait would
    // never end.
    progressed.wait(guard, [this] { return jobs.empty() && !busy; });
}

void FileWriter::abandon()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        abandoned = true;
    }
    waitUntilIdle();
}

void FileWriter::run()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        queued.wait(guard, [this] { return stopping || !jobs.empty(); });
        // Reached only when stopping and the queue is drained, so no queued job is lost at
        // shutdown.
        if (jobs.empty())
            return;
        Job job = std::move(jobs.front());
        jobs.pop_front();
        queuedBytes -= job.chunk ? job.chunk->size : 0;
        busy = true;
        // Read once per job under the lock. Skipped jobs still return their chunk and reach
        // complete, which removes any file they created.
        const bool skip = abandoned;
        guard.unlock();

        Target* target = job.target;
        if (job.create && !skip)
            open(target);
        // After the first failure later chunks are dropped, so the first reason is the one kept.
        if (job.chunk && !skip && target->failure.isEmpty()
            && target->file.write(job.chunk->bytes.data(), job.chunk->size) != job.chunk->size)
            target->failure = QStringLiteral("cannot write ") + target->destination
                + QStringLiteral(": ") + target->file.errorString();
        Result result;
        if (job.finishes)
            result = complete(job.finish, skip);

        guard.lock();
        busy = false;
        if (job.chunk)
            freeChunks.push_back(std::move(job.chunk));
        // Abandoned entries post no result, so takeResult never sees them.
        if (job.finishes && !skip)
            results.push_back(std::move(result));
        // notify_all, because both takeChunk and waitUntilIdle wait on progressed.
        progressed.notify_all();
    }
}

void FileWriter::open(Target* target)
{
    // A new file is created exclusively, so never through a link. A file already there is
    // written beside it and swapped in at the end, so a failed entry leaves it as it was.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    const Platform::Folder& folder = *target->folder;
    QString error;
    bool existed = false;
    target->fileName = target->name;
    int fd = folder.createFile(target->name, &target->identity, &error, &existed);
    if (fd < 0 && existed) {
        const NodeKind node = folder.kindOf(target->name);
        // Only a regular file is replaced. A directory, link or device fails the entry and is left
        // untouched.
        if (node != NodeKind::File) {
            target->failure = inTheWay(node, target->destination);
            return;
        }
        target->replacing = true;
        // Short, so that it fits wherever the name it replaces fit.
        for (int attempt = 0; fd < 0 && existed && attempt < 100; ++attempt) {
            target->fileName = QStringLiteral(".~tsi%1").arg(attempt);
            fd = folder.createFile(target->fileName, &target->identity, &error, &existed);
        }
    }
    if (fd < 0 || !target->file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        target->failure
            = error.isEmpty() ? QStringLiteral("cannot create ") + target->destination : error;
        return;
    }
    created.insert(target->identity);
}

FileWriter::Result FileWriter::complete(FileWriter::Finish& finish, bool abandoned)
{
    Result result;
    Target* target = finish.target.get();
    if (!target)
        return result;
    // A failure while writing came first; one found while reading the rest is only later.
    result.reason = target->failure.isEmpty() ? finish.failure : target->failure;
    // An abandoned entry is never ok, so its file is removed.
    result.ok = result.reason.isEmpty() && !abandoned;
    QFile& out = target->file;
    if (!out.isOpen())
        return result; // nothing was created
    if (result.ok && finish.permissions)
        out.setPermissions(finish.permissions);
    out.close();
    // A PermissionsError is ignored, so a failed setPermissions does not fail the entry.
    if (result.ok && out.error() != QFileDevice::NoError
        && out.error() != QFileDevice::PermissionsError) {
        result.reason = QStringLiteral("cannot write ") + target->destination + QStringLiteral(": ")
            + out.errorString();
        result.ok = false;
    }
    const Platform::Folder& folder = *target->folder;
    if (result.ok && target->replacing) {
        QString error;
        if (!folder.rename(target->fileName, target->name, &error)) {
            result.reason = QStringLiteral("cannot replace ") + target->destination;
            result.ok = false;
        }
    }
    if (!result.ok)
        folder.remove(target->fileName, target->identity);
    return result;
}

} // namespace extraction
