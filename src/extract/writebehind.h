#pragma once

#include "extract/filewriter.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace extraction
{

// Writes the blocks of large files on a thread of its own, so that the worker inflating
// such a file goes on inflating meanwhile: one entry's deflate stream cannot be split, and
// a single large entry would otherwise inflate and write in turn. Started on first use.
class WriteBehind
{
public:
    struct Block {
        std::vector<char> bytes = std::vector<char>(inflateBlockSize);
        int size = 0;
    };

    WriteBehind() = default;
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Waits for a free block; none once `cancelled` is set, which is looked at every few
    // milliseconds while waiting.
    std::unique_ptr<Block> takeBlock(const std::atomic<bool>& cancelled);
    // Returns a block that was taken but not queued: blocks are only ever made once.
    void giveBack(std::unique_ptr<Block> block);
    // Queues the block for `target`; false once a write to `target` has failed.
    bool write(FileTarget* target, std::unique_ptr<Block> block);
    // Waits until every block queued for `target` is written; its failure() is then final.
    // Once `cancelled` is set, what is still queued for it is dropped instead, so the wait
    // lasts one write at most; false when anything was dropped.
    bool drain(FileTarget* target, const std::atomic<bool>& cancelled);

private:
    void run();
    // Puts a block back where takeBlock() finds it, and wakes whoever waits for one.
    void release(std::unique_ptr<Block> block, std::unique_lock<std::mutex>& guard);

    // Bounds the memory in flight: 2 MiB.
    static constexpr int blockCount = 8;

    std::mutex lock;
    std::condition_variable queued; // for the writer: a block or the end
    std::condition_variable progressed; // for workers: a block written
    std::deque<std::pair<FileTarget*, std::unique_ptr<Block>>> blocks;
    std::vector<std::unique_ptr<Block>> freeBlocks;
    int made = 0;
    struct Pending {
        int blocks = 0;
        bool failed = false;
    };
    std::map<FileTarget*, Pending> pending;
    // Who sleeps on which: a wake-up is a system call, and most handoffs find nobody waiting.
    bool writerIdle = false;
    int waiters = 0; // on `progressed`
    bool stopping = false;
    std::thread thread;
};

} // namespace extraction
