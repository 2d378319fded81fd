#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace TestSupport {

// Runs the deferred deletes (deleteLater) and other posted events queued so far.
inline void drainDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the event loop until the condition holds, waking on every event rather than polling; false once timeout_ms
// have passed without it.
inline bool waitUntil(const std::function<bool()> &condition, int timeout_ms)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(timeout_ms);
    while (!condition()) {
        if (!deadline.isActive())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace TestSupport
