#include "scripteddevice.h"
#include "support/eventloop.h"
#include "support/logcapture.h"
#include "support/slipptyfixture.h"

#include "comm/base/slipdataexchanger.h"
#include "comm/base/slipport.h"
#include "comm/base/slipudpport.h"
#include "comm/base/v1devicecommandfactory.h"
#include "comm/base/v2dataexchangerprotocol.h"
#include "comm/base/v2devicecommandfactory.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <new>

namespace test_slipdataexchanger {

namespace {
using B = BasicHeader;

QByteArray bytesOf(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 256) & 0xFF);
    return bytes;
}

// A device message of the exchange of cmd with another type and the given flags.
QByteArray messageLike(const DeviceCommand &cmd, B::MsgType type, std::initializer_list<B::StatusBit> flags,
                       quint32 uniqueId = FakeV2Device::UniqueId)
{
    B header(cmd.header->data().left(B::HeaderSize));
    header.setMsgType(type);
    return devicePacket(header, flags, QByteArray(4, '\0'), uniqueId);
}

class SlipDataExchangerTest : public SlipPtyFixture
{
protected:
    void SetUp() override
    {
        SlipPtyFixture::SetUp();
        if (HasFatalFailure())
            return;
        device->script = fake.script();
        // Commands that wait on a silent device must not time out on a busy machine; tests of time-outs shorten it.
        transport.setAnswerTimeout(10000);

        QObject::connect(&transport, &DeviceCommunicator::cmdTimedOut, &transport,
                         [this](const DeviceCommand &cmd) { events << QStringLiteral("timeout %1").arg(cmd.seqNo()); });
        QObject::connect(&transport, &SlipDataExchanger::portBusyChanged, &transport,
                         [this](const SerialPortInfo &port) {
                             events << QStringLiteral("busy %1 %2")
                                           .arg(port.systemLocation())
                                           .arg(transport.isProtocolBusyOnPort(port) ? "on" : "off");
                         });
    }

    // Everything posted so far has run, deferred deletes included.
    int linkCount()
    {
        TestSupport::drainDeferredDeletes();
        return transport.findChildren<SlipUdpPort *>().size();
    }

    int engineCount()
    {
        TestSupport::drainDeferredDeletes();
        return transport.findChildren<V2DataExchangerProtocol *>().size();
    }

    bool waitForDevicePayloads(int n)
    {
        return QTest::qWaitFor([&] { return device->received.size() >= n; }, TestSupport::WillHappenMs);
    }

    // Waits until the transport saw a message that the device sends after everything sent before it.
    bool sync()
    {
        const int before = nonResponses.size();
        device->sendPayload(messageLike(factory.activePresetIdCmd(), B::MsgMonitoring, {}));
        return QTest::qWaitFor([&] { return nonResponses.size() > before; }, TestSupport::WillHappenMs);
    }

    QString busy(const char *state) const { return QStringLiteral("busy %1 %2").arg(pty.pathA(), state); }

    FakeV2Device fake;
    SlipDataExchanger transport;
    V2DeviceCommandFactory factory {ConnectionInfo(pty.portA()), 1, 0x100};
    QStringList events;
    QSignalSpy responses {&transport, &DeviceCommunicator::receivedResponse};
    QSignalSpy timeouts {&transport, &DeviceCommunicator::cmdTimedOut};
    QSignalSpy progress {&transport, &DeviceCommunicator::cmdProgressed};
    QSignalSpy nonResponses {&transport, &DeviceCommunicator::receivedNonResponse};
    QSignalSpy busyChanges {&transport, &SlipDataExchanger::portBusyChanged};
    QSignalSpy linesLost {&transport, &SlipDataExchanger::lineLost};
};
} // namespace

TEST(SlipDataExchanger, IsBothKindsOfTransport)
{
    SlipDataExchanger transport;
    QObject *object = &transport;
    EXPECT_EQ(qobject_cast<AbstractDataExchanger *>(object), static_cast<AbstractDataExchanger *>(&transport));
    EXPECT_EQ(qobject_cast<DeviceCommunicator *>(object), &transport);
    EXPECT_EQ(transport.answerTimeout(), 500);
    EXPECT_EQ(transport.maxResends(), 3);
}

TEST_F(SlipDataExchangerTest, FirstCommandBuildsOneLinkAndEngineAndAnswersComeBack)
{
    LogCapture log;
    fake.answerData = QByteArray::fromHex("05000000");
    const DeviceCommand first = factory.activePresetIdCmd();
    const DeviceCommand second = factory.activePresetIdCmd();
    // As requests do: by name, queued.
    ASSERT_TRUE(QMetaObject::invokeMethod(&transport, "queueCmd", Qt::QueuedConnection, Q_ARG(DeviceCommand, first)));
    ASSERT_TRUE(QMetaObject::invokeMethod(&transport, "queueCmd", Qt::QueuedConnection, Q_ARG(DeviceCommand, second)));
    EXPECT_TRUE(events.isEmpty());

    ASSERT_TRUE(QTest::qWaitFor([&] { return responses.size() == 2; }, TestSupport::WillHappenMs));
    EXPECT_EQ(responses[0][0].value<DeviceCommand>(), first);
    EXPECT_EQ(responses[1][0].value<DeviceCommand>(), second);
    EXPECT_EQ(responses[1][1].value<AbstractHeaderPtr>()->msgData(), fake.answerData);
    // Busy once when the first goes out; the second waits in the queue and goes on after the first answer;
    // idle after the last answer.
    EXPECT_EQ(events, (QStringList {busy("on"), busy("off")}));
    EXPECT_FALSE(transport.isProtocolBusyOnPort(pty.portA()));
    EXPECT_TRUE(timeouts.isEmpty());

    EXPECT_EQ(linkCount(), 1);
    ASSERT_EQ(engineCount(), 1);
    // The line reports its own loss; an idle device is never given up.
    EXPECT_FALSE(transport.findChild<V2DataExchangerProtocol *>()->isConnectionTimeoutEnabled());
    EXPECT_EQ(log.texts().filter(QStringLiteral("Creating protocol for port")).size(), 1);
    EXPECT_EQ(device->sourcePorts, (QList<quint16> {5002, 5002}));
    EXPECT_EQ(device->received.size(), 2);
}

TEST_F(SlipDataExchangerTest, MovesBlocksBothWays)
{
    const QByteArray image = bytesOf(3000);
    const DeviceCommand write = factory.sendPresetCmd(3, image, 0, false);
    transport.queueCmd(write);
    ASSERT_TRUE(responses.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(responses[0][0].value<DeviceCommand>(), write);
    EXPECT_EQ(fake.written, image);
    EXPECT_EQ(fake.writeBlocks, 6);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(progress.last().at(1).toDouble(), 1.0);

    fake.readData = bytesOf(5000);
    const DeviceCommand read = factory.retrievePresetCmd(4, 0, true);
    progress.clear();
    transport.queueCmd(read);
    ASSERT_TRUE(responses.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(responses[1][0].value<DeviceCommand>(), read);
    EXPECT_EQ(responses[1][2].toByteArray(), fake.readData);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().at(0).value<DeviceCommand>(), read);
    EXPECT_DOUBLE_EQ(progress.last().at(1).toDouble(), 1.0);

    EXPECT_TRUE(timeouts.isEmpty());
    EXPECT_EQ(events, (QStringList {busy("on"), busy("off"), busy("on"), busy("off")}));
}

TEST_F(SlipDataExchangerTest, PingAnswerOnlyTellsTheEngineTheDeviceIsThere)
{
    device->script = nullptr;
    const DeviceCommand cmd = factory.activePresetIdCmd();
    transport.queueCmd(cmd);
    ASSERT_TRUE(waitForDevicePayloads(1));

    // A ping answer that carries the sequence number of the command in flight does not complete it.
    device->sendPayload(messageLike(cmd, B::MsgPing, {B::RES}));
    ASSERT_TRUE(sync());
    EXPECT_TRUE(responses.isEmpty());
    EXPECT_TRUE(transport.isProtocolBusyOnPort(pty.portA()));
    EXPECT_EQ(events, QStringList {busy("on")});

    device->sendPayload(devicePacket(B(cmd.header->data()), {B::RES}, fake.answerData));
    ASSERT_TRUE(responses.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(events, (QStringList {busy("on"), busy("off")}));
}

TEST_F(SlipDataExchangerTest, UnsolicitedMessagesArePassedOnEvenWhileBusy)
{
    device->script = nullptr;
    const DeviceCommand cmd = factory.activePresetIdCmd();
    transport.queueCmd(cmd);
    ASSERT_TRUE(waitForDevicePayloads(1));

    const QByteArray monitoring = messageLike(cmd, B::MsgMonitoring, {});
    device->sendPayload(monitoring);
    ASSERT_TRUE(nonResponses.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(nonResponses[0][0].value<BasicHeader>().data(), monitoring);
    EXPECT_TRUE(responses.isEmpty());
    EXPECT_TRUE(transport.isProtocolBusyOnPort(pty.portA()));
    EXPECT_EQ(events, QStringList {busy("on")});
}

TEST_F(SlipDataExchangerTest, PayloadsWithoutSecondGenerationHeaderAreIgnored)
{
    transport.queueCmd(factory.activePresetIdCmd());
    ASSERT_TRUE(responses.wait(TestSupport::WillHappenMs));

    QByteArray wrongVersion = messageLike(factory.activePresetIdCmd(), B::MsgMonitoring, {});
    wrongVersion[1] = 2; // the version byte
    const struct
    {
        const char *name;
        QByteArray payload;
    } cases[] = {{"empty", QByteArray()}, {"short", QByteArray(11, '\x01')}, {"otherVersion", wrongVersion}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        device->sendPayload(c.payload);
        ASSERT_TRUE(sync());
        EXPECT_TRUE(log.contains(
            QtDebugMsg,
            QStringLiteral("Received packet (size=%1) has no BasicHeader. Ignoring.").arg(c.payload.size())))
            << log.texts().join('\n').toStdString();
    }
    EXPECT_EQ(nonResponses.size(), 3);
    EXPECT_EQ(responses.size(), 1);
}

TEST_F(SlipDataExchangerTest, DeviceThatChangesItsIdentityIsDropped)
{
    LogCapture log;
    const DeviceCommand first = factory.activePresetIdCmd();
    transport.queueCmd(first);
    ASSERT_TRUE(responses.wait(TestSupport::WillHappenMs));

    // Another device answers on the same line.
    device->script = [](const B &received) {
        return QList<QByteArray> {devicePacket(received, {B::RES}, QByteArray(4, '\0'), 0xCAFE0001)};
    };
    const DeviceCommand second = factory.activePresetIdCmd();
    transport.queueCmd(second);
    ASSERT_TRUE(timeouts.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(timeouts[0][0].value<DeviceCommand>(), second);
    EXPECT_EQ(responses.size(), 1);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Unexpected onlineStateChanged: 0x12345678")));
    ASSERT_EQ(linesLost.size(), 1);
    EXPECT_EQ(linesLost[0][0].value<SerialPortInfo>(), pty.portA());
    EXPECT_EQ(linkCount(), 0);
    EXPECT_EQ(engineCount(), 0);
    EXPECT_FALSE(transport.isProtocolBusyOnPort(pty.portA()));

    // The next command starts afresh, and the new engine accepts the new device.
    const DeviceCommand third = factory.activePresetIdCmd();
    transport.queueCmd(third);
    ASSERT_TRUE(responses.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(responses[1][0].value<DeviceCommand>(), third);
    EXPECT_EQ(log.texts().filter(QStringLiteral("Creating protocol for port")).size(), 2);
}

TEST_F(SlipDataExchangerTest, PortThatDoesNotOpenGivesOneTimeoutPerCommand)
{
    QTemporaryDir dir;
    const SerialPortInfo missing = SerialPortInfo::fromPath(dir.filePath(QStringLiteral("ttyGone")));
    V2DeviceCommandFactory missingFactory {ConnectionInfo(missing), 1};
    LogCapture log;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const DeviceCommand cmd = missingFactory.activePresetIdCmd();
        transport.queueCmd(cmd);
        // At once, not on a later turn of the event loop.
        ASSERT_EQ(timeouts.size(), attempt);
        EXPECT_EQ(timeouts.last().at(0).value<DeviceCommand>(), cmd);
        EXPECT_EQ(log.texts().filter(QStringLiteral("Unable to connect to")).size(), attempt);
        EXPECT_EQ(linkCount(), 0);
        EXPECT_EQ(engineCount(), 0);
    }
    EXPECT_EQ(timeouts.size(), 2);
    EXPECT_TRUE(busyChanges.isEmpty());
    EXPECT_FALSE(transport.isProtocolBusyOnPort(missing));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Open failed:")));
    EXPECT_FALSE(log.contains(QStringLiteral("Creating protocol for port")));
}

TEST_F(SlipDataExchangerTest, LosingThePortEndsEveryPendingCommandWithATimeout)
{
    device->script = nullptr;
    const DeviceCommand cmds[] = {factory.activePresetIdCmd(), factory.sendPresetCmd(1, bytesOf(2000), 0, false),
                                  factory.retrievePresetCmd(2, 0, true)};
    for (const DeviceCommand &cmd : cmds)
        transport.queueCmd(cmd);
    ASSERT_TRUE(waitForDevicePayloads(1));
    ASSERT_TRUE(transport.isProtocolBusyOnPort(pty.portA()));

    // The adapter is pulled; the device manager notices and says so.
    device.reset();
    pty.stop();
    LogCapture log;
    transport.notifyConnectionLost(pty.portA());
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Lost connection to")));
    EXPECT_FALSE(transport.isProtocolBusyOnPort(pty.portA()));
    // Reported on a later pass of the event loop, each followed by the busy notice.
    EXPECT_TRUE(timeouts.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return timeouts.size() == 3; }, TestSupport::WillHappenMs));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(timeouts[i][0].value<DeviceCommand>(), cmds[i]);
    const QString off = busy("off");
    EXPECT_EQ(events,
              (QStringList {busy("on"), QStringLiteral("timeout %1").arg(cmds[0].seqNo()), off,
                            QStringLiteral("timeout %1").arg(cmds[1].seqNo()), off,
                            QStringLiteral("timeout %1").arg(cmds[2].seqNo()), off}));
    EXPECT_TRUE(responses.isEmpty());
    EXPECT_EQ(linkCount(), 0);
    EXPECT_EQ(engineCount(), 0);
    // Told by the device manager, the transport has nothing to tell it back.
    EXPECT_TRUE(linesLost.isEmpty());

    // The port is gone for good: the next command cannot open it.
    transport.queueCmd(factory.activePresetIdCmd());
    EXPECT_EQ(timeouts.size(), 4);
    EXPECT_TRUE(log.contains(QStringLiteral("Unable to connect to")));
}

TEST_F(SlipDataExchangerTest, NextCommandAfterALossBuildsANewLinkAndEngine)
{
    LogCapture log;
    transport.queueCmd(factory.activePresetIdCmd());
    ASSERT_TRUE(responses.wait(TestSupport::WillHappenMs));

    // The port came back at once: the old link has let go of the device path already.
    transport.notifyConnectionLost(pty.portA());
    const DeviceCommand cmd = factory.activePresetIdCmd();
    transport.queueCmd(cmd);
    ASSERT_TRUE(responses.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(responses[1][0].value<DeviceCommand>(), cmd);
    EXPECT_TRUE(timeouts.isEmpty());
    EXPECT_EQ(log.texts().filter(QStringLiteral("Creating protocol for port")).size(), 2);
    EXPECT_EQ(linkCount(), 1);
    EXPECT_EQ(engineCount(), 1);
}

TEST_F(SlipDataExchangerTest, ALineThatHungUpIsOpenedAgainByTheNextCommand)
{
    transport.queueCmd(factory.activePresetIdCmd());
    ASSERT_TRUE(responses.wait(TestSupport::WillHappenMs));

    // Unplugged and back on the same path before the port list has missed it.
    device.reset();
    pty.stop();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto links = transport.findChildren<SlipUdpPort *>();
            return links.size() == 1 && !links.first()->slipPort()->ready();
        },
        TestSupport::WillHappenMs));
    // Whatever answers on the path from now on may be another device.
    ASSERT_EQ(linesLost.size(), 1);
    EXPECT_EQ(linesLost[0][0].value<SerialPortInfo>(), pty.portA());
    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    device = std::make_unique<SlipPtyDevice>(pty.pathB());
    ASSERT_TRUE(device->isOpen());
    device->script = fake.script();

    const DeviceCommand cmd = factory.activePresetIdCmd();
    transport.queueCmd(cmd);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return responses.size() == 2 || !timeouts.isEmpty(); }, TestSupport::WillHappenMs));
    EXPECT_TRUE(timeouts.isEmpty());
    ASSERT_EQ(responses.size(), 2);
    EXPECT_EQ(responses[1][0].value<DeviceCommand>(), cmd);
    EXPECT_EQ(linkCount(), 1);
    EXPECT_EQ(engineCount(), 1);
}

TEST_F(SlipDataExchangerTest, PortsAreTheSameByDevicePathAlone)
{
    LogCapture log;
    transport.queueCmd(factory.activePresetIdCmd());
    // The same port as listed at another time, with other details.
    const SerialPortInfo relisted(pty.pathA(), QStringLiteral("renamed"), QStringLiteral("USB serial"), 0x1234, 0x5678);
    V2DeviceCommandFactory relistedFactory {ConnectionInfo(relisted), 1, 0x200};
    EXPECT_TRUE(transport.isProtocolBusyOnPort(relisted));
    transport.queueCmd(relistedFactory.activePresetIdCmd());
    ASSERT_TRUE(QTest::qWaitFor([&] { return responses.size() == 2; }, TestSupport::WillHappenMs));
    EXPECT_EQ(log.texts().filter(QStringLiteral("Creating protocol for port")).size(), 1);
    EXPECT_EQ(linkCount(), 1);
    EXPECT_EQ(engineCount(), 1);
    EXPECT_EQ(busyChanges.size(), 2);
}

TEST_F(SlipDataExchangerTest, UnansweredCommandTimesOutAndTheLinkStays)
{
    transport.setAnswerTimeout(20);
    transport.setMaxResends(1);
    device->script = nullptr;
    const DeviceCommand cmd = factory.activePresetIdCmd();
    transport.queueCmd(cmd);
    ASSERT_TRUE(timeouts.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(timeouts[0][0].value<DeviceCommand>(), cmd);
    EXPECT_EQ(events, (QStringList {busy("on"), QStringLiteral("timeout %1").arg(cmd.seqNo()), busy("off")}));
    // Sent once and resent once.
    ASSERT_TRUE(waitForDevicePayloads(2));
    EXPECT_EQ(device->received[0], device->received[1]);

    LogCapture log;
    device->script = fake.script();
    const DeviceCommand next = factory.activePresetIdCmd();
    transport.queueCmd(next);
    ASSERT_TRUE(responses.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(responses[0][0].value<DeviceCommand>(), next);
    EXPECT_FALSE(log.contains(QStringLiteral("Creating protocol for port")));
}

TEST_F(SlipDataExchangerTest, SettingsReachTheEnginesThereAre)
{
    transport.queueCmd(factory.activePresetIdCmd());
    ASSERT_TRUE(responses.wait(TestSupport::WillHappenMs));

    transport.setAnswerTimeout(10);
    transport.setMaxResends(0);
    device->script = nullptr;
    LogCapture log;
    const DeviceCommand cmd = factory.activePresetIdCmd();
    transport.queueCmd(cmd);
    ASSERT_TRUE(timeouts.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(timeouts[0][0].value<DeviceCommand>(), cmd);
    EXPECT_TRUE(log.contains(QStringLiteral("timed out after 10 ms")));
    EXPECT_FALSE(log.contains(QStringLiteral("Resend")));
}

TEST_F(SlipDataExchangerTest, CancellingRemovesWaitingCommandsAndAbortsTransfers)
{
    // The device announces the read but sends no block.
    fake.readData = bytesOf(3000);
    device->script = [this](const B &received) {
        return received.isFlagSet(B::BLO) ? QList<QByteArray> {} : fake.respond(received);
    };
    const DeviceCommand read = factory.retrievePresetCmd(4, 0, true);
    const DeviceCommand waiting = factory.activePresetIdCmd();
    transport.queueCmd(read);
    transport.queueCmd(waiting);
    transport.cancelCmd(waiting);
    // The read's start and the request for block 0.
    ASSERT_TRUE(waitForDevicePayloads(2));

    transport.cancelCmd(read);
    EXPECT_FALSE(transport.isProtocolBusyOnPort(pty.portA()));
    EXPECT_EQ(events, (QStringList {busy("on"), busy("off")}));
    // The device is told, and the waiting command never went out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.cancels == 1; }, TestSupport::WillHappenMs));
    EXPECT_EQ(device->received.size(), 3);
    EXPECT_TRUE(responses.isEmpty());
    EXPECT_TRUE(timeouts.isEmpty());

    // A port without engine: nothing happens.
    V2DeviceCommandFactory otherFactory {ConnectionInfo(SerialPortInfo::fromPath(QStringLiteral("/dev/ttyNone"))), 1};
    transport.cancelCmd(otherFactory.activePresetIdCmd());
    EXPECT_EQ(events.size(), 2);
}

TEST_F(SlipDataExchangerTest, CommandsOfTheFirstGenerationAreNotPlaced)
{
    LogCapture log;
    V1DeviceCommandFactory v1Factory {ConnectionInfo(pty.portA()), 1};
    const DeviceCommand cmd = v1Factory.activePresetIdCmd();
    transport.queueCmd(cmd);
    ASSERT_EQ(timeouts.size(), 1);
    EXPECT_EQ(timeouts[0][0].value<DeviceCommand>(), cmd);
    EXPECT_TRUE(busyChanges.isEmpty());
    EXPECT_EQ(linkCount(), 0);
    EXPECT_TRUE(device->rawReceived.isEmpty());
}

// A listener that opens a message box on an answer waits in an event loop of its own, inside the handling of that
// answer. The line is read on meanwhile: a command sent then is answered, not timed out.
TEST_F(SlipDataExchangerTest, CommandsAreAnsweredWhileAListenerWaitsInAnEventLoop)
{
    const DeviceCommand first = factory.activePresetIdCmd();
    const DeviceCommand second = factory.activePresetIdCmd();
    bool answeredWhileWaiting = false;
    QObject::connect(&transport, &DeviceCommunicator::receivedResponse, &transport, [&](const DeviceCommand &cmd) {
        if (!(cmd == first))
            return;
        transport.queueCmd(second);
        answeredWhileWaiting = TestSupport::waitUntil([&] { return responses.size() >= 2 || !timeouts.isEmpty(); })
            && timeouts.isEmpty();
    });
    transport.queueCmd(first);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return responses.size() >= 2 || !timeouts.isEmpty(); }));
    EXPECT_TRUE(answeredWhileWaiting);
    EXPECT_TRUE(timeouts.isEmpty());
    ASSERT_EQ(responses.size(), 2);
    EXPECT_EQ(responses[1][0].value<DeviceCommand>(), second);
}

// The adapter is pulled while a listener of an answer waits in an event loop of its own, and the port poll reports
// the loss meanwhile: link and engine, still at work below the listener, go once the answer has been handled, and
// the command that was waiting behind it is reported timed out once.
TEST_F(SlipDataExchangerTest, PortLostWhileAListenerWaitsGoesOnceTheAnswerIsHandled)
{
    const DeviceCommand first = factory.activePresetIdCmd();
    const DeviceCommand waiting = factory.activePresetIdCmd();
    int enginesWhileWaiting = -1;
    int linksWhileWaiting = -1;
    QObject::connect(&transport, &DeviceCommunicator::receivedResponse, &transport, [&](const DeviceCommand &cmd) {
        if (!(cmd == first))
            return;
        bool lost = false;
        QTimer::singleShot(0, &transport, [&] {
            transport.notifyConnectionLost(pty.portA());
            lost = true;
        });
        EXPECT_TRUE(TestSupport::waitUntil([&] { return lost; }));
        enginesWhileWaiting = engineCount();
        linksWhileWaiting = linkCount();
    });
    transport.queueCmd(first);
    transport.queueCmd(waiting);
    ASSERT_TRUE(TestSupport::waitForSignals(timeouts));
    EXPECT_EQ(enginesWhileWaiting, 1);
    EXPECT_EQ(linksWhileWaiting, 1);
    EXPECT_EQ(timeouts[0][0].value<DeviceCommand>(), waiting);
    EXPECT_EQ(responses.size(), 1);
    EXPECT_EQ(linkCount(), 0);
    EXPECT_EQ(engineCount(), 0);
    EXPECT_EQ(timeouts.size(), 1);
    EXPECT_FALSE(transport.isProtocolBusyOnPort(pty.portA()));
}

class SlipDataExchangerGoing : public SlipDataExchangerTest, public ::testing::WithParamInterface<bool>
{
};

// Time-out reports wait for the event loop; a transport destroyed before that takes them along instead of
// leaving them to run on freed memory.
TEST_P(SlipDataExchangerGoing, TakesPendingReportsAlong)
{
    const bool portLostFirst = GetParam();
    device->script = nullptr;
    alignas(SlipDataExchanger) unsigned char storage[sizeof(SlipDataExchanger)];
    auto *doomed = new (storage) SlipDataExchanger;
    int reports = 0;
    QObject listener;
    QObject::connect(doomed, &DeviceCommunicator::cmdTimedOut, &listener, [&reports] { ++reports; });
    QObject::connect(doomed, &SlipDataExchanger::portBusyChanged, &listener, [&reports] { ++reports; });
    doomed->queueCmd(factory.activePresetIdCmd());
    doomed->queueCmd(factory.activePresetIdCmd());
    ASSERT_TRUE(waitForDevicePayloads(1));
    reports = 0;
    if (portLostFirst)
        doomed->notifyConnectionLost(pty.portA());

    doomed->~SlipDataExchanger();
    // What a reused allocation might hold: a report still queued would now run on it.
    std::memset(storage, 0xA5, sizeof storage);
    TestSupport::drainDeferredDeletes();
    EXPECT_EQ(reports, 0);

    // The device path is free again.
    transport.queueCmd(factory.activePresetIdCmd());
    EXPECT_EQ(engineCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(SlipDataExchanger, SlipDataExchangerGoing, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "AfterPortLoss" : "WithCommandsQueued");
                         });

} // namespace test_slipdataexchanger
