/*
 * Feeds hand-driven futures to a progress indicator on an empty canvas and reads back its
 * visibility, bar value and place. A Task pairs a promise with the watcher given to the indicator,
 * so the test decides when a computation starts, steps and ends. Starting, stepping and finishing
 * also run the event loop, because the watcher's signals arrive there. Watchers are added before
 * their Task starts, so that the start itself shows the indicator.
 */
#include "support/eventloop.h"
#include "system/prediction/mappingprogressindicator.h"

#include <QElapsedTimer>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QProgressBar>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// A computation the test drives, with its watcher.
struct Task
{
    explicit Task(int max)
    {
        promise.setProgressRange(0, max);
        watcher.setFuture(promise.future());
    }
    void start()
    {
        promise.reportStarted();
        settle();
    }
    // 25 steps a second means 40 ms between two; 45 keeps a margin. A step 10 ms after the last
    // sleeps 35 ms; after more than 45 ms the negative rest becomes 0. The first step finds the
    // timer invalid and does not wait.
    void progress(int value)
    {
        // Futures announce at most 25 progress steps a second (the last always): leave room for this one.
        if (sinceLastStep.isValid())
            QThread::msleep(std::max<qint64>(0, 45 - sinceLastStep.elapsed()));
        promise.setProgressValue(value);
        sinceLastStep.start();
        settle();
    }
    void finish()
    {
        // Set before the finish is reported, as a finished future takes no more progress. With a
        // maximum of 0 the value stays 0.
        promise.setProgressValue(promise.progressMaximum());
        promise.reportFinished();
        settle();
    }
    // The watcher reports through the event loop.
    static void settle() { TestSupport::drainDeferredDeletes(); }

    QFutureInterface<void> promise;
    QFutureWatcher<void> watcher;
    QElapsedTimer sinceLastStep;
};

class MappingProgressIndicatorTest : public ::testing::Test
{
protected:
    // Declared before the indicator, whose initialiser takes its address: members are initialised
    // in declaration order.
    QWidget canvas;
    MappingProgressIndicator *indicator = new MappingProgressIndicator(&canvas);
};

TEST_F(MappingProgressIndicatorTest, ShowsWhileAnyComputationRunsWithTheirMeanProgress)
{
    EXPECT_TRUE(indicator->isHidden());
    EXPECT_EQ(indicator->progressBar()->value(), 0);
    EXPECT_EQ(indicator->progressBar()->maximum(), 100);

    Task a(200);
    Task b(50);
    indicator->addWatcher(&a.watcher);
    indicator->addWatcher(&b.watcher);
    Task::settle();
    EXPECT_TRUE(indicator->isHidden());
    a.start();
    EXPECT_FALSE(indicator->isHidden());
    b.start();
    a.progress(50);
    b.progress(25);
    // trunc(100 * (50/200/2 + 25/50/2))
    EXPECT_EQ(indicator->progressBar()->value(), 37);
    a.finish();
    EXPECT_FALSE(indicator->isHidden());
    // A finished computation keeps its full share: 100 * (200/200/2 + 25/50/2) = 75.
    EXPECT_EQ(indicator->progressBar()->value(), 75);
    b.finish();
    EXPECT_TRUE(indicator->isHidden());
    EXPECT_EQ(indicator->progressBar()->value(), 100);
}

TEST_F(MappingProgressIndicatorTest, AComputationWithoutProgressCountsNothingUntilItFinishes)
{
    Task map(100);
    Task silent(0);
    indicator->addWatcher(&map.watcher);
    indicator->addWatcher(&silent.watcher);
    map.start();
    silent.start();
    map.progress(50);
    // The silent one adds 0 but still halves the other's share: 100 * 50/100/2 = 25. Its finish
    // later adds 50 to the 40 reached by then.
    EXPECT_EQ(indicator->progressBar()->value(), 25);
    map.progress(80);
    EXPECT_EQ(indicator->progressBar()->value(), 40);
    silent.finish();
    EXPECT_EQ(indicator->progressBar()->value(), 90);
    EXPECT_FALSE(indicator->isHidden());
    map.finish();
    EXPECT_EQ(indicator->progressBar()->value(), 100);
    EXPECT_TRUE(indicator->isHidden());
}

TEST_F(MappingProgressIndicatorTest, ADestroyedWatcherLeavesTheSum)
{
    Task kept(100);
    auto gone = std::make_unique<Task>(100);
    indicator->addWatcher(&kept.watcher);
    indicator->addWatcher(&gone->watcher);
    kept.start();
    gone->start();
    gone->progress(100);
    kept.progress(20);
    EXPECT_EQ(indicator->progressBar()->value(), 60);
    gone.reset();
    // Nothing changes until the next report.
    EXPECT_EQ(indicator->progressBar()->value(), 60);
    kept.progress(30);
    // With one watcher left the divisor is 1, so 30 of 100 gives 30 and not 15.
    EXPECT_EQ(indicator->progressBar()->value(), 30);
    kept.finish();
    EXPECT_TRUE(indicator->isHidden());
}

TEST_F(MappingProgressIndicatorTest, DestroyingTheLastRunningWatcherHidesIt)
{
    // An auto EQ or area removed while its curve is computed takes its watcher along; no finish will come from it.
    Task idle(100);
    auto gone = std::make_unique<Task>(100);
    indicator->addWatcher(&idle.watcher);
    indicator->addWatcher(&gone->watcher);
    gone->start();
    gone->progress(40);
    ASSERT_FALSE(indicator->isHidden());
    gone.reset();
    // Read without settling: the hiding has to happen during the destruction itself. The idle
    // watcher, never started, must not keep the indicator visible.
    EXPECT_TRUE(indicator->isHidden());
}

TEST_F(MappingProgressIndicatorTest, SitsInTheTopRightCornerOfItsCanvas)
{
    canvas.resize(600, 400);
    // Shown before the second resize, since Qt holds back a hidden widget's resize event until it
    // is shown.
    canvas.show();
    Task task(10);
    indicator->addWatcher(&task.watcher);
    task.start();
    EXPECT_EQ(indicator->x() + indicator->width(), 600 - 5);
    EXPECT_EQ(indicator->y(), 5);
    EXPECT_EQ(indicator->progressBar()->height(), 28);
    canvas.resize(800, 400);
    Task::settle();
    EXPECT_EQ(indicator->x() + indicator->width(), 800 - 5);
}

} // namespace
