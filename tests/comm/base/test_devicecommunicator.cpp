/*
 * Checks that a DeviceCommunicator works through Qt's meta-object system: slots called by name,
 * interface casts and signals over queued connections. ScriptedDevice is the concrete transport;
 * the first test attaches a V2DataExchangerProtocol engine to it so that a queued command comes
 * out as a packet. Queued calls take effect only once the event loop runs, so the tests that use
 * them spin it before looking at results.
 */
#include "scripteddevice.h"

#include "comm/base/v2dataexchangerprotocol.h"
#include "comm/base/v2devicecommandfactory.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {
const ConnectionInfo Reach(SerialPortInfo::fromPath("/dev/ttyUSB7"));
} // namespace

TEST(DeviceCommunicator, QueuedInvocationByNameReachesTheTransport)
{
    ScriptedDevice transport;
    auto *engine = new V2DataExchangerProtocol(&transport, &transport);
    transport.attach(engine);
    const V2DeviceCommandFactory factory(Reach, 1, 0x42);
    const DeviceCommand cmd = factory.activePresetIdCmd();

    QSignalSpy sent(&transport, &ScriptedDevice::packetSent);
    // The slot is looked up by name at run time and the argument is copied into an event, so
    // DeviceCommand must be known to the meta-type system. The returned bool is the only sign of a
    // failed lookup.
    ASSERT_TRUE(QMetaObject::invokeMethod(&transport, "queueCmd", Qt::QueuedConnection, Q_ARG(DeviceCommand, cmd)));
    // Queued: nothing runs inside the caller.
    EXPECT_EQ(sent.count(), 0);
    ASSERT_TRUE(sent.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(sent.constFirst().constFirst().toByteArray(), cmd.header->data());

    ASSERT_TRUE(QMetaObject::invokeMethod(&transport, "cancelCmd", Qt::QueuedConnection, Q_ARG(DeviceCommand, cmd)));
    QCoreApplication::processEvents();
    // A cancelled command ends silently, without being reported as timed out.
    EXPECT_TRUE(transport.timedOut.isEmpty());
}

TEST(DeviceCommunicator, MetaObjectCastsFindBothInterfaces)
{
    ScriptedDevice transport;
    QObject *object = &transport;
    // The interface may sit at another address within the object than the QObject part. Comparing
    // with static_cast shows that the run-time cast returns the adjusted pointer.
    EXPECT_EQ(qobject_cast<AbstractDataExchanger *>(object), static_cast<AbstractDataExchanger *>(&transport));
    EXPECT_EQ(object->qt_metacast("AbstractDataExchanger"), static_cast<AbstractDataExchanger *>(&transport));
    EXPECT_EQ(object->qt_metacast("DeviceCommunicator"), static_cast<void *>(&transport));
    QObject plain;
    EXPECT_EQ(qobject_cast<AbstractDataExchanger *>(&plain), nullptr);
}

TEST(DeviceCommunicator, SignalsCrossQueuedConnections)
{
    ScriptedDevice transport;
    const V2DeviceCommandFactory factory(Reach, 1, 7);
    const DeviceCommand cmd = factory.retrievePresetCmd(1, 0, false);

    DeviceCommand received;
    AbstractHeaderPtr header;
    QByteArray data;
    BasicHeader unsolicited;
    // Declared after the variables that the lambdas capture, so it is destroyed first and its
    // connections end before those variables go.
    QObject receiver;
    QObject::connect(
        &transport, &DeviceCommunicator::receivedResponse, &receiver,
        [&](const DeviceCommand &c, AbstractHeaderPtr h, QByteArray d) {
            received = c;
            header = h;
            data = d;
        },
        Qt::QueuedConnection);
    QObject::connect(
        &transport, &DeviceCommunicator::receivedNonResponse, &receiver, [&](BasicHeader h) { unsolicited = h; },
        Qt::QueuedConnection);

    emit transport.receivedResponse(cmd, cmd.header, "image");
    BasicHeader monitoring;
    monitoring.setMsgType(BasicHeader::MsgMonitoring);
    emit transport.receivedNonResponse(monitoring);
    QCoreApplication::processEvents();
    EXPECT_EQ(received, cmd);
    // The shared pointer crosses the event queue and still refers to the header object that was
    // sent, not to a copy of it.
    EXPECT_EQ(header, cmd.header);
    EXPECT_EQ(data, QByteArray("image"));
    EXPECT_EQ(unsolicited.msgType(), BasicHeader::MsgMonitoring);
}
