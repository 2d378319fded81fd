#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QThread>

// Calls handler(future) in the main thread's event loop once the future has finished, whether with a result or
// cancelled. With a context object the call is dropped when the context is gone by then. The watcher is moved to the
// main thread before it watches and deletes itself after the call. The handler must not throw.
template<typename T, typename Handler>
void whenFinished(const QFuture<T> &future, const QObject *context, Handler handler)
{
    auto *watcher = new QFutureWatcher<T>();
    QThread *mainThread = QCoreApplication::instance()->thread();
    if (QThread::currentThread() != mainThread)
        watcher->moveToThread(mainThread);
    if (context)
        QObject::connect(context, &QObject::destroyed, watcher, &QObject::deleteLater);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context ? context : watcher, [watcher, handler]() mutable {
        watcher->disconnect();
        watcher->deleteLater();
        handler(watcher->future());
    });
    watcher->setFuture(future);
}

// How long a view that goes away waits for its cancelled computation to stop.
constexpr int ComputationCancelWaitMs = 10000;

// Cancels the future and waits, at most limitMs, until it has stopped; true when it did. Meant for the main thread
// (destructors): the work of the designer's computations ends through the main thread's future call-outs, which are
// delivered here while waiting, so a plain waitForFinished would never return.
template<typename T> bool cancelAndWait(QFuture<T> future, int limitMs)
{
    future.cancel();
    QElapsedTimer waited;
    waited.start();
    while (future.isRunning() && waited.elapsed() < limitMs) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::FutureCallOut);
        QThread::msleep(1);
    }
    return !future.isRunning();
}

// Cancels the computation unless it has ended. Cancelling a future that has already finished marks it cancelled too,
// so whoever receives its end afterwards would drop a valid result.
template<typename T> void cancelUnlessFinished(QFuture<T> future)
{
    if (!future.isFinished())
        future.cancel();
}
