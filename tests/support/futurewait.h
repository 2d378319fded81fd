#pragma once

#include "support/eventloop.h"

#include <QFuture>
#include <QFutureWatcher>

namespace TestSupport {

// Runs the event loop until the future has finished (with a result or cancelled); false after timeout_ms. Unlike
// QFuture::waitForFinished it lets continuations that run in this thread's event loop go on.
template<typename T> bool waitForFuture(const QFuture<T> &future, int timeout_ms = 20000)
{
    QFutureWatcher<T> watcher;
    bool done = false;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, [&] { done = true; });
    watcher.setFuture(future);
    return waitUntil([&] { return done; }, timeout_ms);
}

} // namespace TestSupport
