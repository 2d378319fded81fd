/*
 * Checks a future that is handed out before the computation behind it exists. Progress and results
 * pass from the followed computation to the query's future, with later changes awaited through the
 * event loop, while cancellation passes the other way. A failure, or a query destroyed before it
 * follows anything, ends the future as cancelled, so nobody waits on it forever.
 */
#include "support/futurewait.h"
#include "system/prediction/queryresult.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A computation whose end the test decides.
struct Manual
{
    // Started at once, so its future counts as running until the test reports the finish.
    Manual() { promise.reportStarted(); }
    QFutureInterface<int> promise;
};

TEST(QueryResultTest, RunsUnstartedUntilItsComputationStartsThenRepeatsItsProgressAndResults)
{
    QueryResult<int> query;
    const QFuture<int> future = query.future();
    EXPECT_TRUE(future.isRunning());
    EXPECT_FALSE(future.isStarted());
    EXPECT_EQ(future.progressMaximum(), 0);

    Manual computation;
    computation.promise.setProgressRange(0, 3);
    computation.promise.setProgressValue(1);
    // Followed midway: the range and the value already reached, 1 of 3, are readable right after
    // the call, while the start is waited for.
    query.follow(computation.promise.future());
    EXPECT_EQ(future.progressMaximum(), 3);
    EXPECT_EQ(future.progressValue(), 1);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return future.isStarted(); }, TestSupport::WillHappenMs));
    // Futures announce at most 25 progress steps a second.
    QThread::msleep(45);
    computation.promise.setProgressValue(2);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return future.progressValue() == 2; }, TestSupport::WillHappenMs));
    // Results arrive together, at the end.
    computation.promise.reportResult(10, 0);
    computation.promise.reportResult(20, 1);
    computation.promise.reportResult(30, 2);
    TestSupport::drainDeferredDeletes();
    EXPECT_EQ(future.resultCount(), 0);
    // Needs no pause before it, as the step that reaches the maximum is announced however soon it
    // comes. It has to precede the finish, after which progress is ignored.
    computation.promise.setProgressValue(3);
    computation.promise.reportFinished();
    ASSERT_TRUE(TestSupport::waitForFuture(future));
    EXPECT_FALSE(future.isCanceled());
    EXPECT_EQ(future.results(), QList<int>({10, 20, 30}));
    EXPECT_EQ(future.progressValue(), 3);
}

TEST(QueryResultTest, CancellingTheQueryStopsItsComputationWhenEverItStarts)
{
    const struct
    {
        const char *name;
        bool cancelBeforeFollow;
    } cases[] = {{"before the computation exists", true}, {"while it runs", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> evaluated {0};
        // At 20 microseconds or more each, the items take at least 4 s of thread time, about 0.5 s
        // on eight threads, so an early cancel leaves many unevaluated.
        QVector<int> items(200000);
        QueryResult<int> query;
        QFuture<int> future = query.future();
        if (c.cancelBeforeFollow)
            future.cancel();
        const QFuture<int> computation = QtConcurrent::mapped(items, std::function<int(const int &)>([&](const int &) {
                                                                  ++evaluated;
                                                                  QThread::usleep(20);
                                                                  return 1;
                                                              }));
        query.follow(computation);
        if (!c.cancelBeforeFollow) {
            // Progress above 0 shows that items are being evaluated, so this cancel meets a
            // running computation.
            ASSERT_TRUE(TestSupport::waitUntil([&] { return future.progressValue() > 0; }, TestSupport::WillHappenMs));
            future.cancel();
        }
        ASSERT_TRUE(TestSupport::waitForFuture(future));
        EXPECT_TRUE(future.isCanceled());
        EXPECT_EQ(future.resultCount(), 0);
        EXPECT_TRUE(computation.isCanceled());
        // Cancelling does not interrupt an item in evaluation. The pool must be idle before the
        // count is read and before this round ends, as the lambda refers to its local counter.
        QThreadPool::globalInstance()->waitForDone();
        EXPECT_LT(evaluated.load(), items.size());
    }
}

TEST(QueryResultTest, ACancelledOrFailedComputationCancelsTheQuery)
{
    QueryResult<int> cancelled;
    Manual computation;
    cancelled.follow(computation.promise.future());
    computation.promise.reportCanceled();
    // A cancelled future is not yet finished; the end has to be reported as well.
    computation.promise.reportFinished();
    ASSERT_TRUE(TestSupport::waitForFuture(cancelled.future()));
    EXPECT_TRUE(cancelled.future().isCanceled());

    QueryResult<int> failed;
    failed.fail(QUnhandledException());
    // Finished as soon as fail returns, without a turn of the event loop; the stored exception is
    // thrown again to whoever waits.
    EXPECT_TRUE(failed.future().isFinished());
    EXPECT_TRUE(failed.future().isCanceled());
    EXPECT_THROW(failed.future().waitForFinished(), QUnhandledException);

    // Dropped before it has a computation.
    QFuture<int> orphan;
    {
        // The inner scope destroys the query while its future lives on, so the destruction itself
        // has to end that future.
        QueryResult<int> dropped;
        orphan = dropped.future();
    }
    EXPECT_TRUE(orphan.isFinished());
    EXPECT_TRUE(orphan.isCanceled());
}

} // namespace
