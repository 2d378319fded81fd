#include "support/futurewait.h"
#include "system/library/futurewatch.h"

#include <QFutureInterface>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

QFutureInterface<int> runningPromise()
{
    QFutureInterface<int> promise;
    promise.reportStarted();
    return promise;
}

void finish(QFutureInterface<int> &promise, int value)
{
    promise.reportResult(value);
    promise.reportFinished();
}

void finishCancelled(QFutureInterface<int> &promise)
{
    promise.reportCanceled();
    promise.reportFinished();
}

TEST(CancelUnlessFinished, CancelsARunningComputationAndLeavesAFinishedOneItsResult)
{
    QFutureInterface<int> running = runningPromise();
    cancelUnlessFinished(running.future());
    EXPECT_TRUE(running.future().isCanceled());

    QFutureInterface<int> finished = runningPromise();
    finish(finished, 7);
    cancelUnlessFinished(finished.future());
    EXPECT_FALSE(finished.future().isCanceled());
    EXPECT_EQ(finished.future().result(), 7);
}

// The race a test plants when it waits for the first end after an update that cancels the computation in flight and
// starts the next one a turn of the event loop later (a debounce): the first end belongs to the cancelled computation.
class PlantedRace : public ::testing::Test
{
protected:
    // Cancels the first computation and, on the next turn, makes the watcher follow the second one, which ends with
    // its result on the turn after.
    void update()
    {
        finishCancelled(first);
        QTimer::singleShot(0, &watcher, [this] {
            watcher.setFuture(second.future());
            QTimer::singleShot(0, &watcher, [this] { finish(second, 42); });
        });
    }

    QFutureInterface<int> first = runningPromise();
    QFutureInterface<int> second = runningPromise();
    QFutureWatcher<int> watcher;
};

TEST_F(PlantedRace, TheFirstEndAfterTheCancelIsTheCancelledComputation)
{
    watcher.setFuture(first.future());
    int ends = 0;
    bool firstEndCancelled = false;
    int firstEndResults = -1;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, [&] {
        if (ends++ > 0)
            return;
        firstEndCancelled = watcher.future().isCanceled();
        firstEndResults = watcher.future().resultCount();
    });
    update();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return ends > 0; }));
    // What a test waiting for this signal would read: no result.
    EXPECT_TRUE(firstEndCancelled);
    EXPECT_EQ(firstEndResults, 0);
}

TEST_F(PlantedRace, WaitingForTheResultSurvivesIt)
{
    watcher.setFuture(first.future());
    TestSupport::ResultSpy<int> results(&watcher);
    update();
    ASSERT_TRUE(results.wait());
    EXPECT_EQ(results.count(), 1);
    EXPECT_EQ(results.last(), second.future());
    EXPECT_EQ(watcher.future().result(), 42);
}

TEST_F(PlantedRace, TheCancelledEndIsNoResult)
{
    watcher.setFuture(first.future());
    TestSupport::ResultSpy<int> results(&watcher);
    QSignalSpy ends(&watcher, &QFutureWatcherBase::finished);
    finishCancelled(first);
    ASSERT_TRUE(TestSupport::waitForSignals(ends));
    EXPECT_EQ(results.count(), 0);
}

TEST(ResultSpy, AResultBeforeTheSpyDoesNotCountAndTheWaitEndsWhenTheWatcherGoes)
{
    auto watcher = std::make_unique<QFutureWatcher<int>>();
    QFutureInterface<int> early = runningPromise();
    watcher->setFuture(early.future());
    QSignalSpy ends(watcher.get(), &QFutureWatcherBase::finished);
    finish(early, 1);
    ASSERT_TRUE(TestSupport::waitForSignals(ends));

    TestSupport::ResultSpy<int> results(watcher.get());
    EXPECT_EQ(results.count(), 0);
    QTimer::singleShot(0, [&] { watcher.reset(); });
    EXPECT_FALSE(results.wait());
    EXPECT_EQ(results.count(), 0);
}

TEST(WaitForSignals, CountsSignalsThatCameBeforeTheCall)
{
    QTimer timer;
    QSignalSpy timeouts(&timer, &QTimer::timeout);
    timer.setSingleShot(true);
    timer.start(0);
    ASSERT_TRUE(TestSupport::waitForSignals(timeouts));
    // Already there: no wait for another one, which would never come.
    EXPECT_TRUE(TestSupport::waitForSignals(timeouts));
    EXPECT_EQ(timeouts.count(), 1);
}

TEST(FireTimer, FiresARunningTimerAsItsTimeoutWouldAndLeavesAStoppedOneAlone)
{
    QTimer single;
    single.setSingleShot(true);
    QTimer repeating;
    QSignalSpy singleTimeouts(&single, &QTimer::timeout);
    QSignalSpy repeatingTimeouts(&repeating, &QTimer::timeout);
    EXPECT_FALSE(TestSupport::fireTimer(&single));
    EXPECT_EQ(singleTimeouts.count(), 0);

    single.start(3600000);
    repeating.start(3600000);
    EXPECT_TRUE(TestSupport::fireTimer(&single));
    EXPECT_TRUE(TestSupport::fireTimer(&repeating));
    EXPECT_EQ(singleTimeouts.count(), 1);
    EXPECT_EQ(repeatingTimeouts.count(), 1);
    EXPECT_FALSE(single.isActive());
    EXPECT_TRUE(repeating.isActive());
}

} // namespace
