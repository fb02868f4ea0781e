#include "extract/writebehind.h"

namespace extraction
{

WriteBehind::~WriteBehind()
{
    if (!thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    queued.notify_one();
    thread.join();
}

std::unique_ptr<WriteBehind::Block> WriteBehind::takeBlock()
{
    std::unique_lock<std::mutex> guard(lock);
    if (!thread.joinable())
        thread = std::thread(&WriteBehind::run, this);
    if (freeBlocks.empty() && made < blockCount) {
        ++made;
        return std::make_unique<Block>();
    }
    progressed.wait(guard, [this] { return !freeBlocks.empty(); });
    std::unique_ptr<Block> block = std::move(freeBlocks.back());
    freeBlocks.pop_back();
    return block;
}

void WriteBehind::giveBack(std::unique_ptr<Block> block)
{
    if (!block)
        return;
    {
        std::lock_guard<std::mutex> guard(lock);
        freeBlocks.push_back(std::move(block));
    }
    progressed.notify_all();
}

bool WriteBehind::write(FileTarget* target, std::unique_ptr<Block> block)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        Pending& state = pending[target];
        if (state.failed) {
            freeBlocks.push_back(std::move(block));
            return false;
        }
        ++state.blocks;
        blocks.emplace_back(target, std::move(block));
    }
    queued.notify_one();
    return true;
}

void WriteBehind::drain(FileTarget* target)
{
    std::unique_lock<std::mutex> guard(lock);
    progressed.wait(guard, [&] { return pending[target].blocks == 0; });
    pending.erase(target);
}

void WriteBehind::run()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        queued.wait(guard, [this] { return stopping || !blocks.empty(); });
        if (blocks.empty())
            return;
        auto [target, block] = std::move(blocks.front());
        blocks.pop_front();
        const bool skip = pending[target].failed;
        guard.unlock();
        const bool ok = skip || target->write(block->bytes.data(), block->size);
        guard.lock();
        Pending& state = pending[target];
        state.failed = state.failed || !ok;
        --state.blocks;
        freeBlocks.push_back(std::move(block));
        progressed.notify_all();
    }
}

} // namespace extraction
