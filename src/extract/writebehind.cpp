/*
 * Runs one writer thread, started by the first takeBlock(), that takes queued blocks in order and
 * writes each to its target outside the lock. Workers take a block (made on demand up to
 * blockCount, then reused), fill it, queue it with write() and finally drain() their target. Each
 * target's Pending record counts its queued blocks and remembers a failed write, after which its
 * remaining blocks are skipped. Every written or skipped block goes back to freeBlocks, and waits
 * on either side look at `cancelled` every 20 ms.
 */
#include "extract/writebehind.h"

#include <chrono>

namespace extraction
{

namespace
{

// How often a waiting worker looks whether the extraction was stopped.
constexpr auto pollInterval = std::chrono::milliseconds(20);

} // namespace

WriteBehind::~WriteBehind()
{
    if (!thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(lock);
        // run() returns only when stopping is set and the queue is empty, so blocks still queued
        // are written before join() returns.
        stopping = true;
    }
    queued.notify_one();
    thread.join();
}

std::unique_ptr<WriteBehind::Block> WriteBehind::takeBlock(const std::atomic<bool>& cancelled)
{
    std::unique_lock<std::mutex> guard(lock);
    if (!thread.joinable())
        thread = std::thread(&WriteBehind::run, this);
    // Blocks are made lazily: the first eight requests allocate, so memory stays at what was
    // actually needed.
    if (freeBlocks.empty() && made < blockCount) {
        ++made;
        return std::make_unique<Block>();
    }
    while (freeBlocks.empty()) {
        if (cancelled.load())
            return nullptr;
        ++waiters;
        progressed.wait_for(guard, pollInterval);
        --waiters;
    }
    std::unique_ptr<Block> block = std::move(freeBlocks.back());
    freeBlocks.pop_back();
    return block;
}

void WriteBehind::release(std::unique_ptr<Block> block, std::unique_lock<std::mutex>& guard)
{
    freeBlocks.push_back(std::move(block));
    const bool wake = waiters > 0;
    guard.unlock();
    if (wake)
        progressed.notify_all();
}

void WriteBehind::giveBack(std::unique_ptr<Block> block)
{
    if (!block)
        return;
    std::unique_lock<std::mutex> guard(lock);
    release(std::move(block), guard);
}

bool WriteBehind::write(FileTarget* target, std::unique_ptr<Block> block)
{
    std::unique_lock<std::mutex> guard(lock);
    Pending& state = pending[target];
    if (state.failed) {
        // Another worker may be waiting for exactly this block.
        release(std::move(block), guard);
        return false;
    }
    ++state.blocks;
    blocks.emplace_back(target, std::move(block));
    const bool wake = writerIdle;
    guard.unlock();
    if (wake)
        queued.notify_one();
    return true;
}

bool WriteBehind::drain(FileTarget* target, const std::atomic<bool>& cancelled)
{
    std::unique_lock<std::mutex> guard(lock);
    Pending& state = pending[target]; // stays where it is while other targets come and go
    bool dropped = false;
    while (state.blocks > 0) {
        if (cancelled.load() && !state.failed) {
            state.failed = true; // the writer skips what is left
            dropped = true;
        }
        ++waiters;
        progressed.wait_for(guard, pollInterval);
        --waiters;
    }
    pending.erase(target);
    return !dropped;
}

void WriteBehind::run()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        writerIdle = true;
        queued.wait(guard, [this] { return stopping || !blocks.empty(); });
        writerIdle = false;
        if (blocks.empty())
            return;
        auto [target, block] = std::move(blocks.front());
        blocks.pop_front();
        // Read under the lock, so a block of a target that failed or that drain() gave up on after
        // queuing is skipped here, yet still counted down below.
        const bool skip = pending[target].failed;
        guard.unlock();
        const bool ok = skip || target->write(block->bytes.data(), block->size);
        guard.lock();
        Pending& state = pending[target];
        state.failed = state.failed || !ok;
        --state.blocks;
        freeBlocks.push_back(std::move(block));
        if (waiters > 0)
            progressed.notify_all();
    }
}

} // namespace extraction
