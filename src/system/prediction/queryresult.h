#pragma once

#include "system/library/pendingresult.h"

#include <QCoreApplication>
#include <QException>
#include <QFuture>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QObject>
#include <QThread>

#include <memory>

// The future a prediction query hands out at once, before the computation it will follow exists. It runs from the
// start but reports started only when the computation does; from then on it repeats the computation's progress and
// pause state, and takes its results (all at once) when it finishes. Cancelling the query's future cancels the
// computation, also one started later, so it takes no further work; a cancelled computation cancels the query.
// Main thread only; the watchers live there.
template<typename T> class QueryResult
{
public:
    QueryResult()
        : m_state(std::make_shared<State>())
    {
        // Watching the query's own future is how a caller's cancel reaches the computation.
        auto *self = new QFutureWatcher<T>();
        moveToMainThread(self);
        std::weak_ptr<State> weak = m_state;
        QObject::connect(self, &QFutureWatcherBase::canceled, self, [weak] {
            if (auto state = weak.lock())
                state->computation.cancel();
        });
        QObject::connect(self, &QFutureWatcherBase::finished, self, &QObject::deleteLater);
        self->setFuture(m_state->promise.future());
    }

    QFuture<T> future() const { return m_state->promise.future(); }

    void cancel() { end([](QFutureInterface<T> &p) { p.reportCanceled(); }); }

    // Ends cancelled with a copy of the error stored.
    void fail(const QException &error)
    {
        end([&](QFutureInterface<T> &p) { p.reportException(error); });
    }

    // Follows the computation: its progress, its start and pauses, then its results or its cancellation. A query
    // cancelled already cancels it at once.
    void follow(const QFuture<T> &computation)
    {
        m_state->computation = computation;
        if (m_state->promise.isCanceled()) {
            m_state->computation.cancel();
        }
        auto *watcher = new QFutureWatcher<T>();
        moveToMainThread(watcher);
        const std::shared_ptr<State> state = m_state;
        QFutureInterface<T> &p = state->promise;
        QObject::connect(watcher, &QFutureWatcherBase::progressRangeChanged, watcher,
                         [state](int min, int max) { state->promise.setProgressRange(min, max); });
        QObject::connect(watcher, &QFutureWatcherBase::progressValueChanged, watcher,
                         [state](int value) { state->promise.setProgressValue(value); });
        QObject::connect(watcher, &QFutureWatcherBase::started, watcher,
                         [state] { state->promise.reportStarted(); });
        QObject::connect(watcher, &QFutureWatcherBase::paused, watcher, [state] { state->promise.setPaused(true); });
        QObject::connect(watcher, &QFutureWatcherBase::resumed, watcher,
                         [state] { state->promise.setPaused(false); });
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [state, watcher] {
            watcher->disconnect();
            watcher->deleteLater();
            const QFuture<T> done = watcher->future();
            QueryResult<T> self(state);
            if (done.isCanceled()) {
                self.cancel();
                return;
            }
            // A map over no points has no results and still finishes.
            self.end([&](QFutureInterface<T> &promise) {
                promise.setProgressValue(done.progressValue());
                if (done.resultCount() == 1)
                    promise.reportResult(done.result());
                else if (done.resultCount() > 1)
                    promise.reportResults(done.results().toVector(), 0);
            });
        });
        // What the computation has reported so far; the watcher repeats the rest.
        if (computation.progressMaximum() > computation.progressMinimum() || computation.isStarted()) {
            p.setProgressRange(computation.progressMinimum(), computation.progressMaximum());
            p.setProgressValue(computation.progressValue());
        }
        watcher->setFuture(computation);
    }

private:
    struct State
    {
        // Running but not started until the computation starts.
        State()
            : promise(QFutureInterfaceBase::Running)
        {
        }
        ~State()
        {
            endFutureOnce(promise, [](QFutureInterface<T> &p) { p.reportCanceled(); });
        }
        QFutureInterface<T> promise;
        QFuture<T> computation;
    };

    explicit QueryResult(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }

    static void moveToMainThread(QObject *object)
    {
        QThread *mainThread = QCoreApplication::instance()->thread();
        if (QThread::currentThread() != mainThread)
            object->moveToThread(mainThread);
    }

    template<typename Report> void end(Report report) { endFutureOnce(m_state->promise, report); }

    std::shared_ptr<State> m_state;
};
