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
    // The client: only a process whose executable `name` lies inside `folder` (the
    // registered installation's) counts, whatever other programs are called. False, and
    // nothing ended, for an empty folder.
    static bool runsInside(const QString& name, const QString& folder);
    // Ends those processes; false when one could not be ended.
    static bool endInside(const QString& name, const QString& folder);

    static constexpr int toolTimeoutMs = 10000;
};
