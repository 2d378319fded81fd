/*
 * Drives SimpleCommandRequest against a fake transport that holds the queued commands until the
 * test answers them. send() calls the builder with each command factory of the device, and the
 * request ends once the queued commands are all answered. The cases cover several factory and
 * command counts, a builder that yields nothing, an empty builder, and accepted or rejected
 * first-generation answers. A request that has ended goes away through a deferred delete, so the
 * tests drain those deletes.
 */
#include "fakecommunicator.h"
#include "requestspies.h"
#include "testdevice.h"

#include "comm/simplecommandrequest.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <functional>

namespace {
const ConnectionInfo SerialReach(SerialPortInfo::fromPath("/dev/ttyUSB4"));

struct Shape
{
    int nFactories;
    int nCmdsPerFactory;
};

class SimpleCommandRequestShapes : public ::testing::TestWithParam<Shape>
{
protected:
    // Runs after the test body has destroyed its device and transport, unlike the drains inside
    // the plain tests below.
    void TearDown() override { TestSupport::drainDeferredDeletes(); }
};
} // namespace

TEST_P(SimpleCommandRequestShapes, BuildsOncePerFactoryAndFinishesWithTheLastAnswer)
{
    const Shape shape = GetParam();
    FakeCommunicator transport;
    TestDevice device(&transport, SerialReach, shape.nFactories);
    QList<const AbstractDeviceCommandFactory *> calledWith;
    auto *request = new SimpleCommandRequest(&device, [&](const AbstractDeviceCommandFactory *factory) {
        calledWith.append(factory);
        QList<DeviceCommand> cmds;
        for (int i = 0; i < shape.nCmdsPerFactory; ++i)
            cmds.append(factory->liveModePulseCmd(3000, 10));
        return cmds;
    });
    RequestSpies spies(request);
    request->send();
    // The builder runs inside send(), not later. Comparing whole lists checks the factory order
    // and that no factory is visited twice.
    EXPECT_EQ(calledWith, device.cmdFactories());

    const int n = shape.nFactories * shape.nCmdsPerFactory;
    // Stops the test when commands are missing, since the indexing below needs n entries.
    ASSERT_TRUE(transport.waitForQueued(n));
    EXPECT_EQ(request->nCmdsSent(), n);
    // Answers in reverse order: only the count matters.
    for (int i = n - 1; i > 0; --i)
        transport.answer(transport.queued.at(i));
    // With Shape {2, 3}, n is 6: answers 5 down to 1 leave the request open and answer 0 ends it.
    // With {1, 1} the loop does not run, so this checks that nothing ends unanswered.
    EXPECT_EQ(spies.outcomes(), 0);
    transport.answer(transport.queued.at(0));
    EXPECT_EQ(spies.finished.count(), 1);
    EXPECT_EQ(spies.failed.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(SimpleCommandRequest, SimpleCommandRequestShapes,
                         ::testing::Values(Shape {1, 1}, Shape {1, 2}, Shape {3, 1}, Shape {2, 3}));

TEST(SimpleCommandRequest, BuilderWithoutCommandsFinishesOnTheNextTurnOfTheEventLoop)
{
    FakeCommunicator transport;
    TestDevice device(&transport, SerialReach, 2);
    // QPointer turns null when the request is deleted, which the last check relies on.
    QPointer<SimpleCommandRequest> request = new SimpleCommandRequest(
        &device, [](const AbstractDeviceCommandFactory *) { return QList<DeviceCommand>(); });
    request->send();
    // Connecting after send() still sees the end.
    RequestSpies spies(request);
    EXPECT_EQ(request->nCmdsSent(), 0);
    ASSERT_TRUE(spies.finished.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(spies.outcomes(), 1);
    EXPECT_TRUE(transport.queued.isEmpty());
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(request.isNull());
}

TEST(SimpleCommandRequest, EmptyBuilderIsAProgrammingError)
{
    FakeCommunicator transport;
    TestDevice device(&transport, SerialReach);
    // A default-constructed builder holds no callable. The test owns this request, because send()
    // throws instead of bringing it to an end.
    auto request = std::make_unique<SimpleCommandRequest>(&device, SimpleCommandRequest::CommandBuilder());
    EXPECT_THROW(request->send(), std::bad_function_call);
}

TEST(SimpleCommandRequest, FirstGenerationAnswers)
{
    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted ? "accepted" : "rejected");
        FakeCommunicator transport;
        TestDevice device(&transport, SerialReach, 1, AbstractHeader::V1);
        auto *request = new SimpleCommandRequest(&device, [](const AbstractDeviceCommandFactory *factory) {
            return QList<DeviceCommand> {factory->recallPresetCmd(2, true, false)};
        });
        RequestSpies spies(request);
        request->send();
        ASSERT_TRUE(transport.waitForQueued(1));
        const DeviceCommand cmd = transport.queued.first();
        transport.respond(cmd, FakeCommunicator::v1Answer(cmd, QByteArray(2, '\0'), accepted));
        EXPECT_EQ(spies.finished.count(), accepted ? 1 : 0);
        // Has to hold before reason() is read, which needs a recorded failure.
        ASSERT_EQ(spies.failed.count(), accepted ? 0 : 1);
        if (!accepted) {
            EXPECT_EQ(spies.reason(), BasicRequest::RejectedByDevice);
        }
        // Drained inside the loop, while the device and transport of this pass still exist.
        TestSupport::drainDeferredDeletes();
    }
}
