// Windows ends a session by sending WM_QUERYENDSESSION and then WM_ENDSESSION to every
// top-level window; the process may be ended as soon as WM_ENDSESSION has been answered,
// so the handler runs to its end inside it, and then the run it stopped gets until its
// take-back is done (or its bound has passed) before the message is answered.
#include "platform/platform.h"
#include "platform/sessionguard.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>

namespace
{

class SessionEndFilter : public QAbstractNativeEventFilter
{
public:
    explicit SessionEndFilter(std::function<void()> handler)
        : handler(std::move(handler))
    {
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_ENDSESSION && msg->wParam && !done) {
            done = true;
            handler();
            Platform::waitForSessionEndGuards(Platform::sessionEndBoundMs);
            *result = 0;
            return true;
        }
        return false;
    }

private:
    std::function<void()> handler;
    bool done = false;
};

} // namespace

namespace Platform
{

void onSessionEnd(std::function<void()> handler)
{
    static SessionEndFilter* filter = nullptr;
    if (filter)
        return;
    filter = new SessionEndFilter(std::move(handler));
    QCoreApplication::instance()->installNativeEventFilter(filter);
}

} // namespace Platform
