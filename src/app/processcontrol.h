#pragma once

#include <QString>

// Other programs, through the system's own process lister and terminator, each asked
// within a bound.
class ProcessControl
{
public:
    // Unknown: the lister did not answer in time. Whoever asks decides what that means.
    enum class State { NotRunning, Running, Unknown };

    // Whether a process of the image `name` runs (".exe" added when missing). A lister that
    // cannot be started at all says nothing runs, as under Wine.
    static State state(QString name);
    // Ends every process of the image `name`, forcibly. False when the terminator did not
    // finish in time.
    static bool kill(const QString& name);

    static constexpr int toolTimeoutMs = 10000;
};
