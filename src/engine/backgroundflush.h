#pragma once

#include <functional>
#include <memory>

// A flush of a whole volume, which can take a while after a large payload, run on a thread
// of its own so that the installation goes on meanwhile. The object may go before the flush
// ends: its thread then ends on its own.
class BackgroundFlush
{
public:
    enum class Result {
        Done,
        NotAsked, // the system could not be asked (a share, say): nothing more to wait for
        Failed, // the system was asked and could not write everything: an I/O error
        StillRunning, // the wait ended first
    };

    // Starts `flush`, which answers Done, NotAsked or Failed.
    explicit BackgroundFlush(std::function<Result()> flush);

    // Waits at most `milliseconds` for the flush to end, or until `stop` answers true; it is
    // asked every few milliseconds.
    Result wait(int milliseconds, const std::function<bool()>& stop = {}) const;

private:
    struct State;
    std::shared_ptr<State> state;
};
