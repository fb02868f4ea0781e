/*
 * Runs one background thread that closes handed-over file descriptors in queue order, and keeps
 * the first failed close for drain() to report. hand() queues a descriptor and starts the thread
 * on first use. The thread closes outside the lock and sets `closing` meanwhile, so drain() cannot
 * return while a descriptor has left the queue but is still being closed.
 */
#include "extract/closebehind.h"

#include "platform/rawfile.h"

namespace extraction
{

bool closesBehindByDefault()
{
    bool ok = false;
    // A set variable wins: nonzero forces closing behind and zero turns it off; unset or
    // unparsable falls back to the platform's answer.
    const int forced = qEnvironmentVariableIntValue("INSTALLER_CLOSE_BEHIND", &ok);
    return ok ? forced != 0 : Platform::closingIsCostly();
}

CloseBehind::~CloseBehind()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        ending = true;
    }
    wake.notify_one();
    if (thread.joinable())
        thread.join();
}

void CloseBehind::hand(int fd, const QString& destination)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        queue.push_back({ fd, destination });
        if (!thread.joinable())
            thread = std::thread(&CloseBehind::run, this);
    }
    wake.notify_one();
}

bool CloseBehind::drain(QString* failure)
{
    // Waits on close calls alone, as a worker closing the file itself would.
    std::unique_lock<std::mutex> guard(lock);
    closed.wait(guard, [this] { return queue.empty() && !closing; });
    if (firstFailure.isEmpty())
        return true;
    *failure = firstFailure;
    firstFailure.clear();
    return false;
}

void CloseBehind::run()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        wake.wait(guard, [this] { return ending || !queue.empty(); });
        // Woken with `ending` set, it still empties the queue before returning, so the
        // destructor's join waits for every remaining close.
        if (queue.empty())
            return; // ending, and everything closed
        const Handed next = std::move(queue.front());
        queue.pop_front();
        closing = true;
        guard.unlock();
        QString why;
        const bool ok = Platform::closeFile(next.fd, &why);
        guard.lock();
        closing = false;
        if (!ok && firstFailure.isEmpty())
            firstFailure
                = QStringLiteral("cannot write ") + next.destination + QStringLiteral(": ") + why;
        if (queue.empty())
            closed.notify_all();
    }
}

} // namespace extraction
