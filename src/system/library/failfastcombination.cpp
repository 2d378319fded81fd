/*
 * Counts finished futures against added ones and ends a shared promise at the first cancellation
 * or when the counts meet.
 */
#include "failfastcombination.h"

FailFastCombination::State::State()
{
    promise.reportStarted();
}

FailFastCombination::State::~State()
{
    // Ends a promise that was never settled, so that nobody waits on it forever.
    if (!promise.queryState(QFutureInterfaceBase::Finished)) {
        promise.reportCanceled();
        promise.reportFinished();
    }
}

void FailFastCombination::State::settle(bool cancelled)
{
    QMutexLocker lock(&mutex);
    ++finished;
    if (promise.queryState(QFutureInterfaceBase::Finished))
        return;
    if (cancelled) {
        promise.reportCanceled();
        promise.reportFinished();
        return;
    }
    endIfDone();
}

void FailFastCombination::State::endIfDone()
{
    // Before sealing, equal counts prove nothing, as more futures may still be added. The caller
    // must hold the mutex.
    if (!sealed || finished < added)
        return;
    if (added == 0)
        promise.reportCanceled();
    promise.reportFinished();
}

FailFastCombination::FailFastCombination()
    : m_state(std::make_shared<State>())
{
}

QFuture<void> FailFastCombination::seal()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->sealed = true;
    if (!m_state->promise.queryState(QFutureInterfaceBase::Finished))
        m_state->endIfDone();
    return m_state->promise.future();
}
