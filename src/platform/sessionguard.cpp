/*
 * Counts the live SessionEndGuard objects under one mutex. The destructor that brings the count to
 * zero wakes all waiters. The waiter's predicate returns at once when no guard is held and checks
 * the count again after every wake-up.
 */
#include "platform/sessionguard.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Platform
{

namespace
{

    std::mutex lock;
    std::condition_variable released;
    int held = 0;

} // namespace

SessionEndGuard::SessionEndGuard()
{
    const std::lock_guard<std::mutex> locked(lock);
    ++held;
}

SessionEndGuard::~SessionEndGuard()
{
    const std::lock_guard<std::mutex> locked(lock);
    if (--held == 0)
        released.notify_all();
}

bool waitForSessionEndGuards(int milliseconds)
{
    std::unique_lock<std::mutex> locked(lock);
    return released.wait_for(
        locked, std::chrono::milliseconds(milliseconds), [] { return held == 0; });
}

} // namespace Platform
