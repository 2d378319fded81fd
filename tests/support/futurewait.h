#pragma once

#include "support/eventloop.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>

namespace TestSupport {

// Runs the event loop until the future has finished (with a result or cancelled); false after timeout_ms. Unlike
// QFuture::waitForFinished it lets continuations that run in this thread's event loop go on.
template<typename T> bool waitForFuture(const QFuture<T> &future, int timeout_ms = WillHappenMs)
{
    QFutureWatcher<T> watcher;
    bool done = false;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, [&] { done = true; });
    watcher.setFuture(future);
    return waitUntil([&] { return done; }, timeout_ms);
}

// Records the ends a watcher reports of computations that were not cancelled: the results its owner takes. The end
// of a computation that an update cancelled or overtook is not one of them, so a test that waits on this spy waits
// for the result of the work it started, not for whatever ends first. Create it before starting the work.
template<typename T> class ResultSpy
{
public:
    explicit ResultSpy(QFutureWatcher<T> *watcher)
        : m_watcher(watcher)
    {
        // Connected after the owner's handlers, so those have run when a result is counted.
        m_connection = QObject::connect(watcher, &QFutureWatcherBase::finished, [this] {
            const QFuture<T> done = m_watcher->future();
            if (!done.isCanceled()) {
                m_last = done;
                ++m_results;
            }
        });
    }
    ~ResultSpy() { QObject::disconnect(m_connection); }
    ResultSpy(const ResultSpy &) = delete;
    ResultSpy &operator=(const ResultSpy &) = delete;

    int count() const { return m_results; }
    // The computation of the last result; a default future before the first.
    QFuture<T> last() const { return m_last; }
    // Runs the event loop until count results in all have been reported since the spy was made; false after
    // timeout_ms or when the watcher is gone.
    bool wait(int count = 1, int timeout_ms = WillHappenMs)
    {
        return waitUntil([&] { return m_results >= count || !m_watcher; }, timeout_ms) && m_results >= count;
    }

private:
    QPointer<QFutureWatcher<T>> m_watcher;
    QMetaObject::Connection m_connection;
    QFuture<T> m_last;
    int m_results = 0;
};

// Runs the event loop until the watcher reports the result of a computation that ends from now on and was not
// cancelled; see ResultSpy.
template<typename T> bool waitForResult(QFutureWatcher<T> *watcher, int timeout_ms = WillHappenMs)
{
    ResultSpy<T> results(watcher);
    return results.wait(1, timeout_ms);
}

} // namespace TestSupport
