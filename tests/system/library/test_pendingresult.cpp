/*
 * Checks when the futures behind PendingResult and FailFastCombination end, and with what. A
 * result is ended directly, by a function that may throw, or by following another future, which
 * needs a running event loop. A combination collects futures with add() and hands out its own at
 * seal(). The tests tell what has ended at once from what ends after the loop has turned.
 */
#include "preset/qelexception.h"
#include "support/eventloop.h"
#include "system/library/failfastcombination.h"
#include "system/library/pendingresult.h"

#include <QThreadPool>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <optional>

namespace {

template<typename T> bool finishes(const QFuture<T> &future)
{
    return TestSupport::waitUntil([&] { return future.isFinished(); }, TestSupport::WillHappenMs);
}

TEST(PendingResult, EndsOnceWithValueErrorOrCancellation)
{
    PendingResult<int> completed;
    completed.complete(3);
    // The first end wins: the later cancel() and complete(4) change nothing, so the value stays 3.
    completed.cancel();
    completed.complete(4);
    ASSERT_TRUE(completed.future().isFinished());
    EXPECT_FALSE(completed.future().isCanceled());
    EXPECT_EQ(completed.future().result(), 3);

    PendingResult<int> failed;
    failed.completeWith([]() -> int { throw ConfigurationError(QStringLiteral("k"), QStringLiteral("r")); });
    failed.complete(1);
    // A stored exception counts as cancelled too, so isCanceled() alone does not tell an error
    // from a cancellation; waiting raises the error.
    EXPECT_TRUE(failed.future().isCanceled());
    try {
        failed.future().waitForFinished();
        ADD_FAILURE() << "the stored error was not raised";
    } catch (const QelException &e) {
        EXPECT_EQ(e.message(), ConfigurationError(QStringLiteral("k"), QStringLiteral("r")).message());
    }

    QFuture<int> dropped;
    {
        // Goes out of scope without a value, which ends the future as cancelled, so a waiter is
        // not left hanging.
        PendingResult<int> result;
        dropped = result.future();
        EXPECT_FALSE(dropped.isFinished());
    }
    EXPECT_TRUE(dropped.isFinished());
    EXPECT_TRUE(dropped.isCanceled());
}

TEST(PendingResult, FollowsAnotherFutureInTheEventLoop)
{
    PendingResult<int> source;
    PendingResult<int> follower;
    follower.follow(source.future());
    source.complete(7);
    // Finished only once the main thread's event loop has handled the source's end.
    EXPECT_FALSE(follower.future().isFinished());
    ASSERT_TRUE(finishes(follower.future()));
    EXPECT_EQ(follower.future().result(), 7);

    PendingResult<int> worker;
    worker.follow(QtConcurrent::run(QThreadPool::globalInstance(), []() -> int { throw QelException("x"); }));
    ASSERT_TRUE(finishes(worker.future()));
    EXPECT_TRUE(worker.future().isCanceled());

    // A follower set up on another thread still ends in the main thread's event loop.
    PendingResult<int> fromThread;
    // The lambda follows through a copy, and the future of the original still ends with 5: copies
    // share one computation.
    QtConcurrent::run(QThreadPool::globalInstance(), [fromThread]() mutable {
        PendingResult<int> done;
        done.complete(5);
        fromThread.follow(done.future());
    }).waitForFinished();
    ASSERT_TRUE(finishes(fromThread.future()));
    EXPECT_EQ(fromThread.future().result(), 5);
}

TEST(FailFastCombination, CancelsAtTheFirstCancelledAndFinishesWithTheLast)
{
    PendingResult<int> first;
    PendingResult<int> second;
    FailFastCombination all;
    all.add(first.future());
    all.add(second.future());
    const QFuture<void> combined = all.seal();
    first.complete(1);
    TestSupport::drainDeferredDeletes();
    EXPECT_FALSE(combined.isFinished());
    second.complete(2);
    ASSERT_TRUE(finishes(combined));
    EXPECT_FALSE(combined.isCanceled());

    PendingResult<int> slow;
    PendingResult<int> failing;
    FailFastCombination failFast;
    failFast.add(slow.future());
    failFast.add(failing.future());
    const QFuture<void> cancelled = failFast.seal();
    failing.cancel();
    ASSERT_TRUE(finishes(cancelled));
    EXPECT_TRUE(cancelled.isCanceled());
    // One cancelled member ends the combination without waiting for the slow one, which is itself
    // left running.
    EXPECT_FALSE(slow.future().isFinished());

    FailFastCombination none;
    const QFuture<void> empty = none.seal();
    // With nothing added, seal() gives a future that is finished and cancelled, so an empty
    // combination does not pass for a success.
    EXPECT_TRUE(empty.isFinished());
    EXPECT_TRUE(empty.isCanceled());

    // Futures that finished before the combination was sealed count when it is.
    PendingResult<int> early;
    early.complete(1);
    FailFastCombination sealedLate;
    sealedLate.add(early.future());
    TestSupport::drainDeferredDeletes();
    const QFuture<void> late = sealedLate.seal();
    ASSERT_TRUE(finishes(late));
    EXPECT_FALSE(late.isCanceled());
}

TEST(WhenFinished, IsDroppedWithItsContext)
{
    PendingResult<int> source;
    std::optional<int> seen;
    auto context = std::make_unique<QObject>();
    whenFinished(source.future(), context.get(), [&](const QFuture<int> &f) { seen = f.result(); });
    // The context goes before the source ends, so the callback, which writes to the local "seen",
    // must not run.
    context.reset();
    source.complete(1);
    TestSupport::drainDeferredDeletes();
    EXPECT_FALSE(seen.has_value());
}

} // namespace
