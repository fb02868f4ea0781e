/*
 * Runs a flush function on a detached thread and lets callers wait for its result, bounded by a
 * timeout and a stop predicate. The thread and the object share State through a shared_ptr, so the
 * thread can still store its result after the object is gone. wait sleeps on the condition
 * variable in slices of at most 50 ms and checks the deadline and `stop` between slices.
 */
#include "engine/backgroundflush.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
constexpr std::chrono::milliseconds stopPoll(50);
} // namespace

struct BackgroundFlush::State {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    Result result = Result::NotAsked;
};

BackgroundFlush::BackgroundFlush(std::function<Result()> flush)
    : state(std::make_shared<State>())
{
    std::thread([state = state, flush = std::move(flush)] {
        const Result result = flush();
        const std::lock_guard<std::mutex> locked(state->lock);
        state->result = result;
        state->done = true;
        state->ended.notify_all();
    }).detach();
}

BackgroundFlush::Result BackgroundFlush::wait(
    int milliseconds, const std::function<bool()>& stop) const
{
    const auto deadline
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    std::unique_lock<std::mutex> locked(state->lock);
    while (!state->done) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || (stop && stop()))
            return Result::StillRunning;
        // Slicing keeps `stop` polled; a notify ends a slice early. For example, wait(120) with no
        // answer checks at about 0, 50 and 100 ms, then returns StillRunning at 120 ms.
        state->ended.wait_for(
            locked, std::min<std::chrono::steady_clock::duration>(deadline - now, stopPoll));
    }
    return state->result;
}
