#pragma once

#include "system/library/futurewatch.h"

#include <QFuture>
#include <QFutureInterface>
#include <QMutex>

#include <memory>

// Combines futures into one that ends cancelled as soon as one of them ends cancelled, without waiting for the
// others, and finishes when all of them have finished. The futures are watched in the main thread's event loop.
// Copies share the combination.
class FailFastCombination
{
public:
    FailFastCombination();

    template<typename T> void add(const QFuture<T> &future)
    {
        {
            QMutexLocker lock(&m_state->mutex);
            ++m_state->added;
        }
        whenFinished(future, nullptr, [state = m_state](const QFuture<T> &done) { state->settle(done.isCanceled()); });
    }

    // Takes no more futures. The combination of none ends cancelled.
    QFuture<void> seal();

private:
    struct State
    {
        State();
        ~State();
        void settle(bool cancelled);
        void endIfDone();

        QMutex mutex;
        QFutureInterface<void> promise;
        int added = 0;
        int finished = 0;
        bool sealed = false;
    };

    std::shared_ptr<State> m_state;
};
