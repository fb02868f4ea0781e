#include "install/filewriter.h"

#include "install/filenode.h"

#include <filesystem>
#include <system_error>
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
    if (held.chunk)
        push(std::exchange(held, Job()));
    held.target = target;
    held.chunk = std::move(chunk);
}

void FileWriter::finish(FileWriter::Finish finish)
{
    held.finishes = true;
    held.finish = std::move(finish);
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
        if (jobs.empty())
            return;
        Job job = std::move(jobs.front());
        jobs.pop_front();
        queuedBytes -= job.chunk ? job.chunk->size : 0;
        busy = true;
        const bool skip = abandoned;
        guard.unlock();

        Target* target = job.target;
        if (job.create && !skip)
            open(target);
        if (job.chunk && !skip && target->failure.isEmpty()
            && target->file.write(job.chunk->bytes.data(), job.chunk->size) != job.chunk->size)
            target->failure = QStringLiteral("cannot write ") + target->file.fileName()
                + QStringLiteral(": ") + target->file.errorString();
        Result result;
        if (job.finishes)
            result = complete(job.finish, skip);

        guard.lock();
        busy = false;
        if (job.chunk)
            freeChunks.push_back(std::move(job.chunk));
        if (job.finishes && !skip)
            results.push_back(std::move(result));
        progressed.notify_all();
    }
}

void FileWriter::open(Target* target)
{
    // A new file is created exclusively, so never through a link. A file already there is
    // written beside it and swapped in at the end, so a failed entry leaves it as it was.
    const QIODevice::OpenMode mode
        = QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered;
    const QString& destination = target->destination;
    QFile& out = target->file;
    out.setFileName(destination);
    if (out.open(mode)) {
        if (!createdSet.contains(destination)) {
            createdSet.insert(destination);
            created.append(destination);
        }
        return;
    }
    const Node existing = nodeAt(destination);
    if (existing != Node::Missing && existing != Node::File) {
        target->failure = inTheWay(existing, destination);
        return;
    }
    target->replacing = existing == Node::File;
    for (int attempt = 0; target->replacing && attempt < 100 && !out.isOpen(); ++attempt) {
        out.setFileName(destination + QStringLiteral(".extracting")
            + (attempt ? QString::number(attempt) : QString()));
        if (!out.open(mode) && nodeAt(out.fileName()) == Node::Missing)
            break;
    }
    if (!out.isOpen())
        target->failure = QStringLiteral("cannot create ") + out.fileName() + QStringLiteral(": ")
            + out.errorString();
}

FileWriter::Result FileWriter::complete(FileWriter::Finish& finish, bool abandoned)
{
    Result result;
    Target* target = finish.target.get();
    if (!target)
        return result;
    // A failure while writing came first; one found while reading the rest is only later.
    result.reason = target->failure.isEmpty() ? finish.failure : target->failure;
    result.ok = result.reason.isEmpty() && !abandoned;
    QFile& out = target->file;
    if (!out.isOpen())
        return result; // nothing was created
    if (result.ok && finish.permissions)
        out.setPermissions(finish.permissions);
    out.close();
    if (result.ok && out.error() != QFileDevice::NoError
        && out.error() != QFileDevice::PermissionsError) {
        result.reason = QStringLiteral("cannot write ") + out.fileName() + QStringLiteral(": ")
            + out.errorString();
        result.ok = false;
    }
    const QString& destination = target->destination;
    if (result.ok && target->replacing) {
        std::error_code error;
        std::filesystem::rename(nativePath(out.fileName()), nativePath(destination), error);
        if (error && !(QFile::remove(destination) && QFile::rename(out.fileName(), destination))) {
            result.reason = QStringLiteral("cannot replace ") + destination;
            result.ok = false;
        }
    }
    if (!result.ok)
        QFile::remove(out.fileName());
    return result;
}

} // namespace extraction
