#pragma once

#include "system/library/futurewatch.h"

#include <QException>
#include <QFuture>
#include <QFutureInterface>

#include <exception>
#include <memory>

// Reports on the promise and finishes it, unless it has finished already.
template<typename T, typename Report> void endFutureOnce(QFutureInterface<T> &promise, Report report)
{
    if (promise.queryState(QFutureInterfaceBase::Finished))
        return;
    report(promise);
    promise.reportFinished();
}

// A result that is completed later: with a value, with a stored error (which ends it cancelled), by cancelling it,
// or by following another future. It ends exactly once; later attempts are ignored. When the last copy goes before
// it has ended, it ends cancelled. Copies share the result; they may be used from any thread.
template<typename T> class PendingResult
{
public:
    PendingResult()
        : m_state(std::make_shared<State>())
    {
    }

    QFuture<T> future() const { return m_state->promise.future(); }

    void complete(const T &value)
    {
        end([&](QFutureInterface<T> &p) { p.reportResult(value); });
    }

    void cancel()
    {
        end([](QFutureInterface<T> &p) { p.reportCanceled(); });
    }

    // Stores a copy of the error; the result ends cancelled.
    void fail(const QException &error)
    {
        end([&](QFutureInterface<T> &p) { p.reportException(error); });
    }

    // Completes with what compute returns, or fails with what it throws.
    template<typename Compute> void completeWith(Compute compute)
    {
        try {
            complete(compute());
        } catch (const QException &e) {
            fail(e);
        } catch (...) {
            fail(QUnhandledException());
        }
    }

    // Takes the source's result, or its cancellation, when the source ends; in the main thread's event loop, so the
    // result is not finished before that loop has run.
    void follow(const QFuture<T> &source)
    {
        whenFinished(source, nullptr, [self = *this](const QFuture<T> &done) mutable {
            if (done.isCanceled() || done.resultCount() == 0)
                self.cancel();
            else
                self.complete(done.result());
        });
    }

private:
    template<typename Report> void end(Report report) { endFutureOnce(m_state->promise, report); }

    struct State
    {
        State() { promise.reportStarted(); }
        ~State()
        {
            endFutureOnce(promise, [](QFutureInterface<T> &p) { p.reportCanceled(); });
        }
        QFutureInterface<T> promise;
    };

    std::shared_ptr<State> m_state;
};
