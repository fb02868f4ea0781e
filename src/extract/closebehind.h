#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace extraction
{

// Whether unpacked files are closed on a thread of their own: on Windows, where a scanner
// looks at a file as it is closed and the close waits for it. Forced by the environment
// variable INSTALLER_CLOSE_BEHIND (0 or 1), for measurements and tests.
bool closesBehindByDefault();

// Files written whole, closed one after another on a thread of its own, so that the
// workers go on to the next entry meanwhile. A close that reports a failure (what was
// written did not reach the file) fails the extraction all the same, once it is asked.
class CloseBehind
{
public:
    CloseBehind() = default;
    ~CloseBehind(); // closes what is left first
    CloseBehind(const CloseBehind&) = delete;
    CloseBehind& operator=(const CloseBehind&) = delete;

    // Takes over the descriptor of the file unpacked to `destination`.
    void hand(int fd, const QString& destination);
    // Returns once every file handed so far is closed; false with "cannot write <destination>:
    // <why>" for the first whose close failed since the last call.
    bool drain(QString* failure);

private:
    void run();

    struct Handed {
        int fd;
        QString destination;
    };
    std::mutex lock;
    std::condition_variable wake; // the thread: a file or the end
    std::condition_variable closed; // drain(): the queue went empty
    std::deque<Handed> queue;
    bool closing = false; // the thread holds one it took from the queue
    bool ending = false;
    QString firstFailure;
    std::thread thread; // started with the first file
};

} // namespace extraction
