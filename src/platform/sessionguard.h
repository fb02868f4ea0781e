#pragma once

// Work the session's end must let finish: a run's take-back. While a guard is held, the
// session-end handling on Windows (where the system may end the process as soon as
// WM_ENDSESSION is answered) does not answer, for at most sessionEndBoundMs.
namespace Platform
{

constexpr int sessionEndBoundMs = 20000;

class SessionEndGuard
{
public:
    SessionEndGuard();
    ~SessionEndGuard();
    SessionEndGuard(const SessionEndGuard&) = delete;
    SessionEndGuard& operator=(const SessionEndGuard&) = delete;
};

// Waits until no guard is held, at most `milliseconds`; false when one still is.
bool waitForSessionEndGuards(int milliseconds);

} // namespace Platform
