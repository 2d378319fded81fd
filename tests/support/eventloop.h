#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <QTimerEvent>

#include <functional>

namespace TestSupport {

// The one limit of a wait for something that will happen: far beyond what the behaviour needs also when every core
// is busy, so only a broken behaviour reaches it. A timing itself (a debounce, a batch, a deferred save) is not
// asserted against it: tests drive those timers.
constexpr int WillHappenMs = 60000;

// Runs the deferred deletes (deleteLater) and other posted events queued so far.
inline void drainDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the event loop until the condition holds, waking on every event rather than polling; false once timeout_ms
// have passed without it.
inline bool waitUntil(const std::function<bool()> &condition, int timeout_ms = WillHappenMs)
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

// Runs the event loop until the spy has recorded count signals in all, those recorded already included. Unlike
// QSignalSpy::wait, a signal that came before the call counts, and a later one does not end the wait early.
inline bool waitForSignals(const QSignalSpy &spy, int count = 1, int timeout_ms = WillHappenMs)
{
    return waitUntil([&] { return spy.count() >= count; }, timeout_ms);
}

// Fires a running timer now, as its own timer event would (a single-shot one stops), instead of waiting its interval
// out. False when the timer was not running.
inline bool fireTimer(QTimer *timer)
{
    if (!timer || !timer->isActive())
        return false;
    QTimerEvent event(timer->timerId());
    QCoreApplication::sendEvent(timer, &event);
    return true;
}

} // namespace TestSupport
