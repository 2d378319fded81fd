/*
 * Checks how the device manager finds, reads, moves and loses devices over UDP, with simulator
 * processes answering on loopback. A test starts a simulator, which settles the device port, then
 * sets the watch-list and starts polling; an answered ping leads to a report, the report to a
 * read, and a successful read to an entry in found. Some tests call the report handlers or the
 * read themselves, to get an order of events that the network would not give reliably. Many
 * expectations match log text, so they depend on the manager's exact wording and on the spaces
 * that QDebug puts between values.
 */
#include "devicemanagerfixture.h"

#include "support/logcapture.h"

#include "comm/base/ipdataexchanger.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <list>
#include <memory>

namespace {

// The expected log texts spell these addresses out, so a change here has to be repeated in those
// strings.
const QHostAddress FirstAddress(QStringLiteral("127.0.0.1"));
const QHostAddress SecondAddress(QStringLiteral("127.0.0.2"));

// The manager's network path on loopback: simulators serve UDP on their own loopback addresses, all on the one
// device port, and the transport pings them through its watch-list.
class ZubDeviceManagerIp : public DeviceManagerFixture
{
protected:
    void SetUp() override
    {
        // The transport is reached through the manager, so the base fixture has to be set up
        // before the settings below.
        DeviceManagerFixture::SetUp();
        IpDataExchanger *transport = manager->ipDataExchanger();
        // With an empty interface list the transport has no network to search, which leaves the
        // watch-list as the source of addresses and keeps the test independent of the host's
        // network.
        transport->setInterfaceEnumerator([] { return QList<IpDataExchanger::NetworkInterface>(); });
        // The times build on one another: at 100 ms a ping, three fit into the answer timeout and
        // six into the connection timeout, so one late answer does not by itself make a device
        // look lost.
        transport->setPingInterval(100);
        transport->setAnswerTimeout(300);
        transport->setConnectionTimeout(600);
        // Short enough that the tests of failing reads see several retries without a long wait.
        manager->setIpRetryInterval(50);
    }

    // A simulator on UDP at the address; the first one chooses the device port. With a serial port, the simulator
    // serves both.
    DeviceSimProcess *addUdpSimulator(quint32 uniqueId, const QHostAddress &address,
                                      const QStringList &moreArguments = {})
    {
        // The list owns the simulator, even one that fails to start; the pointer handed out stays
        // valid until the fixture goes, since nothing is taken out of the list.
        simulators.push_back(std::make_unique<DeviceSimProcess>());
        DeviceSimProcess *simulator = simulators.back().get();
        // The unique ID goes over as hexadecimal digits without a prefix, 0x51a70001 as
        // "51a70001". The port is 0 for the first simulator, which then picks a free one.
        const QStringList arguments {QStringLiteral("--unique-id"),   QString::number(uniqueId, 16),
                                     QStringLiteral("--udp-address"), address.toString(),
                                     QStringLiteral("--udp-port"),    QString::number(m_devicePort)};
        // An ASSERT macro returns void and cannot be used in a function with a result, so the
        // failure is recorded here and the caller checks for null.
        if (!simulator->start(arguments + moreArguments)) {
            ADD_FAILURE() << simulator->errorString().toStdString();
            return nullptr;
        }
        // The transport has one device port for its addresses, so the port of the first simulator
        // is kept and passed to later ones. A simulator must therefore be started before polling
        // begins.
        if (m_devicePort == 0) {
            m_devicePort = simulator->udpPort();
            manager->ipDataExchanger()->setDevicePort(m_devicePort);
        }
        return simulator;
    }

    // Takes the complete list: a test that adds an address names the earlier ones again.
    void watch(const QList<QHostAddress> &addresses) { manager->ipDataExchanger()->setWatchlist(addresses); }

    // A device on a serial line that also serves UDP at the first address, found on its line; null after a failed
    // expectation.
    DirectlyConnectedDevice *findOnSerialLine()
    {
        // The pseudo terminal comes first because the simulator is given the path of its far end.
        // The manager's end is listed last, when something is there to answer on it.
        if (!serialLine.pty.start()) {
            ADD_FAILURE() << serialLine.pty.errorString().toStdString();
            return nullptr;
        }
        if (!addUdpSimulator(FirstId, FirstAddress, {QStringLiteral("--port"), serialLine.pty.pathB()}))
            return nullptr;
        list({serialLine.port()});
        return waitForInitializedDevice(FirstId);
    }

    // Starts the network path; true once the serial device has been heard at the first address too.
    bool alsoHearOverUdp()
    {
        // The capture has to exist before polling starts, or the message could pass unseen.
        LogCapture log;
        watch({FirstAddress});
        manager->initIpPolling();
        return waitFor([&] { return log.contains(QStringLiteral("now also found under 127.0.0.1")); });
    }

    // Starts the transport without the manager's handlers, so that the test makes the reports; true once it has
    // heard the first address.
    bool startTransportAlone()
    {
        IpDataExchanger *transport = manager->ipDataExchanger();
        // Connected before init(), so that the spy is in place when the first protocol report
        // comes. The wait runs the event loop and gives false if none arrives within Wait_ms.
        QSignalSpy started(transport, &IpDataExchanger::newProtocolStarted);
        watch({FirstAddress});
        transport->init();
        return started.wait(Wait_ms);
    }

    // Started by findOnSerialLine(); in tests that use UDP alone it stays unopened.
    SimulatedAmplifier serialLine;
    std::list<std::unique_ptr<DeviceSimProcess>> simulators;

private:
    // Zero until the first simulator has started, which is also how addUdpSimulator() recognizes
    // the first one.
    quint16 m_devicePort = 0;
};

TEST_F(ZubDeviceManagerIp, ADeviceAnsweringThePingIsReadAndAnnounced)
{
    ASSERT_NE(addUdpSimulator(FirstId, FirstAddress), nullptr);
    watch({FirstAddress});
    LogCapture log;
    manager->initIpPolling();
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Init IP polling...")));
    EXPECT_EQ(manager->ipDataExchanger()->parent(), manager.get());

    DirectlyConnectedDevice *device = waitForInitializedDevice(FirstId);
    ASSERT_NE(device, nullptr);
    // One entry means one announcement: later pings that the device answers must not announce it
    // again.
    EXPECT_EQ(found, QList<Device *>({device}));
    EXPECT_EQ(device->connectionInfo(), ConnectionInfo(FirstAddress));
    EXPECT_EQ(device->communicator(), manager->ipDataExchanger());
    EXPECT_TRUE(device->isOnline());
    EXPECT_EQ(device->presetInfoList().size(), 3);
    EXPECT_EQ(deviceObjects(), QList<DirectlyConnectedDevice *>({device}));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Preparing device: uniqueId 0x51a70001 , IP 127.0.0.1")));
}

TEST_F(ZubDeviceManagerIp, FirstGenerationReportsAreIgnored)
{
    LogCapture log;
    // No simulator is needed, as the reports are made by hand. Both handlers have to turn the
    // version away on their own, before a device object is created; the log shows V1 as 0.
    manager->registerNewProtocol(FirstAddress, FirstId, AbstractHeader::V1);
    manager->onOnlineStateChanged(FirstAddress, FirstId, AbstractHeader::V1, true);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("registerNewProtocol: Ignoring unsupported pv# 0")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("onlineStateChanged: Ignoring unsupported pv# 0")));
    EXPECT_TRUE(deviceObjects().isEmpty());
}

TEST_F(ZubDeviceManagerIp, AnOfflineReportOfAnUnknownDeviceIsCritical)
{
    LogCapture log;
    // No simulator uses this ID and nothing was reported online before, so the manager has no
    // entry to take offline and must not create one.
    manager->onOnlineStateChanged(FirstAddress, 0xDEAD, AbstractHeader::V2, false);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("0xdead not found in uninitialized list.")));
    EXPECT_TRUE(deviceObjects().isEmpty());
}

TEST_F(ZubDeviceManagerIp, ADeviceOnASerialLineStaysThereAndMovesToItsAddressWhenThePortGoes)
{
    DirectlyConnectedDevice *device = findOnSerialLine();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(alsoHearOverUdp());
    // Hearing the device over UDP as well must neither move it off its line nor announce it twice;
    // the address is merely remembered for later.
    EXPECT_EQ(device->connectionInfo(), ConnectionInfo(serialLine.port()));
    EXPECT_EQ(found.count(), 1);

    // An empty port list stands for the unplugged port. The manager then falls back to the
    // remembered address, keeping the same device object.
    list({});
    ASSERT_TRUE(waitFor([&] { return device->connectionInfo() == ConnectionInfo(FirstAddress); }));
    EXPECT_TRUE(device->isOnline());
    EXPECT_EQ(device->communicator(), manager->ipDataExchanger());
    // A completed request shows that the new route carries data, which the connection info alone
    // would not prove.
    EXPECT_TRUE(waitForEnd(device->retrievePresetList()).finished);
    EXPECT_EQ(deviceObjects(), QList<DirectlyConnectedDevice *>({device}));
}

TEST_F(ZubDeviceManagerIp, AnOfflineReportFromAnotherAddressOnlyForgetsThatAddress)
{
    DirectlyConnectedDevice *device = findOnSerialLine();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(alsoHearOverUdp());

    LogCapture log;
    // The report names an address other than the device's current connection, the serial port, so
    // the device stays online and just loses its fallback.
    manager->onOnlineStateChanged(FirstAddress, FirstId, AbstractHeader::V2, false);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("has been reported to go offline from IP 127.0.0.1")));
    EXPECT_TRUE(device->isOnline());
    // Without the address, the lost port takes the device offline.
    manager->ipDataExchanger()->stopSendingPing();
    // The simulator still serves UDP, so the pings had to stop first; otherwise the address could
    // be learned again and the device would move there, as in the test above.
    list({});
    ASSERT_TRUE(waitFor([&] { return !device->isOnline(); }));
    // With nowhere to move to, the device keeps the lost port as its connection info while
    // offline.
    EXPECT_EQ(device->connectionInfo(), ConnectionInfo(serialLine.port()));
}

TEST_F(ZubDeviceManagerIp, ADeviceHeardUnderANewAddressMovesThereAndIsReadAgain)
{
    ASSERT_NE(addUdpSimulator(FirstId, FirstAddress), nullptr);
    // Both processes carry the same unique ID on the same port, which is one device with two
    // addresses to the manager. The second stays unheard until the watch-list names it.
    ASSERT_NE(addUdpSimulator(FirstId, SecondAddress), nullptr);
    watch({FirstAddress});
    manager->initIpPolling();
    DirectlyConnectedDevice *device = waitForInitializedDevice(FirstId);
    ASSERT_NE(device, nullptr);

    // In place before the second address is watched, so that the change of address and the later
    // read are both counted.
    QSignalSpy dataChanged(device, &Device::deviceDataChanged);
    LogCapture log;
    watch({FirstAddress, SecondAddress});
    ASSERT_TRUE(waitFor([&] { return device->connectionInfo() == ConnectionInfo(SecondAddress); }));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("moved: 127.0.0.1 -> 127.0.0.2")));
    // The address, then the device data read there.
    ASSERT_TRUE(waitFor([&] { return dataChanged.count() >= 2; }));
    EXPECT_TRUE(device->isOnline());
    EXPECT_EQ(deviceObjects().size(), 1);
}

TEST_F(ZubDeviceManagerIp, ADeviceThatFallsSilentGoesOfflineAndIsReadAgainWhenItAnswers)
{
    DeviceSimProcess *simulator = addUdpSimulator(FirstId, FirstAddress);
    ASSERT_NE(simulator, nullptr);
    watch({FirstAddress});
    manager->initIpPolling();
    DirectlyConnectedDevice *device = waitForInitializedDevice(FirstId);
    ASSERT_NE(device, nullptr);

    // Nothing reports the loss; the device goes offline once its answers have been missing for the
    // connection timeout.
    simulator->stop();
    ASSERT_TRUE(waitFor([&] { return !device->isOnline(); }));
    // Created after the device went offline, so a signal from the first read or from the loss
    // cannot pass for the new read.
    QSignalSpy dataChanged(device, &Device::deviceDataChanged);
    // The new process gets the port kept from the stopped one, so the transport finds it without a
    // new setting.
    ASSERT_NE(addUdpSimulator(FirstId, FirstAddress), nullptr);
    ASSERT_TRUE(waitFor([&] { return device->isOnline() && dataChanged.count() >= 1; }));
    EXPECT_EQ(deviceObjects(), QList<DirectlyConnectedDevice *>({device}));
}

TEST_F(ZubDeviceManagerIp, AFailingReadIsRetriedUntilItSucceeds)
{
    DeviceSimProcess *simulator = addUdpSimulator(FirstId, FirstAddress);
    ASSERT_NE(simulator, nullptr);
    // The fault is set before polling starts, so the very first read already fails.
    ASSERT_TRUE(simulator->command(QStringLiteral("fault truncate 40")));
    LogCapture log;
    watch({FirstAddress});
    manager->initIpPolling();
    ASSERT_TRUE(waitFor([&] {
        // Two messages prove that a retry failed and was scheduled again, not just that the first
        // read failed.
        return log.texts().filter(QStringLiteral("Failed to initialize device on 127.0.0.1 . Retry in")).size() >= 2;
    }));
    // A device that has not been read exists as an object but is not announced. The count stays at
    // one, since a retry works on the same object.
    EXPECT_TRUE(found.isEmpty());
    EXPECT_EQ(deviceObjects().size(), 1);

    ASSERT_TRUE(simulator->command(QStringLiteral("fault none")));
    EXPECT_NE(waitForInitializedDevice(FirstId), nullptr);
    EXPECT_EQ(deviceObjects().size(), 1);
}

TEST_F(ZubDeviceManagerIp, ADeviceReportedOfflineBeforeItsFirstReadIsReadOnceReportedOnline)
{
    DeviceSimProcess *simulator = addUdpSimulator(FirstId, FirstAddress);
    ASSERT_NE(simulator, nullptr);
    ASSERT_TRUE(simulator->command(QStringLiteral("fault truncate 40")));
    LogCapture log;
    watch({FirstAddress});
    manager->initIpPolling();
    // After one failed read the device waits in the uninitialized list, where the offline report
    // below can find it.
    ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("Failed to initialize device on")); }));

    manager->onOnlineStateChanged(FirstAddress, FirstId, AbstractHeader::V2, false);
    // The fault is lifted only after the pending retry has given up; lifted earlier, that retry
    // could succeed and the online report would prove nothing.
    ASSERT_TRUE(waitFor([&] { return log.contains(QtWarningMsg, QStringLiteral("isn't found online.")); }));
    ASSERT_TRUE(simulator->command(QStringLiteral("fault none")));
    manager->onOnlineStateChanged(FirstAddress, FirstId, AbstractHeader::V2, true);
    EXPECT_NE(waitForInitializedDevice(FirstId), nullptr);
}

TEST_F(ZubDeviceManagerIp, TwoReportsBeforeTheDataArriveMakeOneDevice)
{
    ASSERT_NE(addUdpSimulator(FirstId, FirstAddress), nullptr);
    // Polling through the manager would add reports of its own; here exactly the two below are
    // made.
    ASSERT_TRUE(startTransportAlone());

    LogCapture log;
    // The second report comes before the event loop runs again, so it meets the entry of the
    // first, still unread, and replaces it.
    manager->registerNewProtocol(FirstAddress, FirstId, AbstractHeader::V2);
    manager->registerNewProtocol(FirstAddress, FirstId, AbstractHeader::V2);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Moving uninitialized device: uniqueId 0x51a70001")));
    DirectlyConnectedDevice *device = waitForInitializedDevice(FirstId);
    ASSERT_NE(device, nullptr);
    // Two reads are under way, and the later answer finds the ID already initialized. It ends in
    // this warning instead of a second announcement.
    ASSERT_TRUE(waitFor([&] { return log.contains(QtWarningMsg, QStringLiteral("Unique ID confusion? Received")); }));
    EXPECT_EQ(found, QList<Device *>({device}));
    EXPECT_EQ(deviceObjects(), QList<DirectlyConnectedDevice *>({device}));
}

TEST_F(ZubDeviceManagerIp, AReadOfADeviceKnownFromItsSerialLineAnnouncesNothingNew)
{
    DirectlyConnectedDevice *device = findOnSerialLine();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(startTransportAlone());

    LogCapture log;
    // Starts the read directly, past the report handler that would have noticed the known device.
    // The check on arrival of the data has to catch it.
    manager->prepareIpDevice(FirstAddress, FirstId);
    ASSERT_TRUE(waitFor([&] { return log.contains(QtWarningMsg, QStringLiteral("is already initialized:")); }));
    EXPECT_EQ(found, QList<Device *>({device}));
    EXPECT_EQ(device->connectionInfo(), ConnectionInfo(serialLine.port()));
}

TEST_F(ZubDeviceManagerIp, AnAnswerUnderAnotherUniqueIdFailsTheReadAndIsRetried)
{
    // Two devices under one address: the device heard first answers the read of the other.
    ASSERT_NE(addUdpSimulator(SecondId, FirstAddress), nullptr);
    watch({FirstAddress});
    manager->initIpPolling();
    ASSERT_NE(waitForInitializedDevice(SecondId), nullptr);

    LogCapture log;
    // Asks for FirstId where SecondId answers. The mismatch counts as a failed read, so it is
    // retried like a truncated one.
    manager->prepareIpDevice(FirstAddress, FirstId);
    ASSERT_TRUE(waitFor([&] {
        return log.texts().filter(QStringLiteral("Failed to initialize device on 127.0.0.1 . Retry in")).size() >= 2;
    }));
    EXPECT_TRUE(log.contains(QtWarningMsg,
                             QStringLiteral("The request sent to 0x51a70001 was answered by 0x51a70002 "
                                            ". Is there an IP conflict?")));
    EXPECT_EQ(found.size(), 1);
    // One object is the initialized SecondId, the other the FirstId that is still waiting for a
    // matching answer.
    EXPECT_EQ(deviceObjects().size(), 2);
}

} // namespace
