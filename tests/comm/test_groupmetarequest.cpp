/*
 * Checks how a request that bundles child requests reaches its own end. The stub children note in
 * a shared log when they are sent and end only when told to, so a test can pick the order of
 * outcomes. Spies count the bundle's finished and failed signals, and draining the deferred
 * deletes between steps shows when the bundle is destroyed.
 */
#include "requestspies.h"

#include "comm/groupmetarequest.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace {

// A child whose outcome the test decides; it records when it was sent.
class StubRequest : public BasicRequest
{
public:
    explicit StubRequest(QList<StubRequest *> *sendLog)
        : BasicRequest(nullptr)
        , m_sendLog(sendLog)
    {
    }

    // Only logs the call, so the request stays open until the test calls succeed() or failWith().
    void send() override { m_sendLog->append(this); }
    void succeed() { finish(); }
    void failWith(FailureReason reason) { fail(reason); }

protected:
    void processResponse(const AbstractHeaderPtr &, const QByteArray &) override { }

private:
    QList<StubRequest *> *m_sendLog;
};

class GroupMetaRequestTest : public ::testing::Test
{
protected:
    // Runs before the fixture's members are destroyed, so requests deleted here can still refer to
    // sendLog.
    void TearDown() override { TestSupport::drainDeferredDeletes(); }

    StubRequest *child() { return new StubRequest(&sendLog); }

    QList<StubRequest *> sendLog;
};

} // namespace

TEST_F(GroupMetaRequestTest, SendsEveryChildInOrderAndFinishesOnceAfterTheLast)
{
    StubRequest *first = child();
    StubRequest *second = child();
    // The null entry is dropped, which leaves two children.
    QPointer<GroupMetaRequest> meta = new GroupMetaRequest({first, nullptr, second});
    RequestSpies spies(meta);
    EXPECT_EQ(meta->nChildren(), 2);
    meta->send();
    EXPECT_EQ(sendLog, (QList<StubRequest *> {first, second}));

    // The order of the children's ends does not matter.
    second->succeed();
    EXPECT_EQ(spies.outcomes(), 0);
    // One child is still open, so this drain must not destroy the bundle.
    TestSupport::drainDeferredDeletes();
    first->succeed();
    EXPECT_EQ(spies.finished.count(), 1);
    EXPECT_EQ(spies.failed.count(), 0);
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(meta.isNull());
}

TEST_F(GroupMetaRequestTest, FirstChildFailureEndsItWithThatReasonAndLaterOutcomesAreIgnored)
{
    StubRequest *first = child();
    StubRequest *second = child();
    StubRequest *third = child();
    QPointer<GroupMetaRequest> meta = new GroupMetaRequest({first, second, third});
    RequestSpies spies(meta);
    meta->send();
    second->succeed();
    first->failWith(BasicRequest::TimedOut);
    ASSERT_EQ(spies.failed.count(), 1);
    EXPECT_EQ(spies.reason(), BasicRequest::TimedOut);
    // No deferred deletes have run since the failure, so third can still be used here.
    third->succeed();
    EXPECT_EQ(spies.finished.count(), 0);
    EXPECT_EQ(spies.failed.count(), 1);
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(meta.isNull());
}

TEST_F(GroupMetaRequestTest, WithoutChildrenItFinishesOnTheNextTurnOfTheEventLoop)
{
    QPointer<GroupMetaRequest> meta = new GroupMetaRequest({nullptr});
    // Connecting after construction still sees the end.
    RequestSpies spies(meta);
    meta->send();
    // send() itself signals nothing; the end arrives while wait() runs the event loop.
    EXPECT_EQ(spies.outcomes(), 0);
    ASSERT_TRUE(spies.finished.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(spies.outcomes(), 1);
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(meta.isNull());
}

TEST_F(GroupMetaRequestTest, AChildListedTwiceCountsOnce)
{
    StubRequest *only = child();
    GroupMetaRequest *meta = new GroupMetaRequest({only, only});
    RequestSpies spies(meta);
    meta->send();
    EXPECT_EQ(sendLog.size(), 1);
    only->succeed();
    EXPECT_EQ(spies.finished.count(), 1);
}
