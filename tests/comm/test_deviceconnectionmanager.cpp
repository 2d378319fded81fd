/*
 * Runs a DeviceConnectionManager against fake devices that answer UDP packets on loopback
 * addresses, and checks how devices are found, read, retried, moved, taken offline and grouped. A
 * test adds its devices first and then calls start(), which builds a transport with short timings,
 * hands it to the manager and sets the watchlist; pings then lead to online reports, identity
 * reads and the signals the two spies record. The fake devices can be switched while they run, to
 * fall silent, refuse reads or change protocol generation, and waitUntil() gives the manager time
 * to notice. Other tests feed the manager's slots by hand, through a FakeCommunicator, with
 * answers and reports that no pinged device would produce.
 */
#include "comm/base/fakev1device.h"
#include "comm/base/scripteddevice.h"
#include "comm/base/udpfakedevice.h"
#include "fakecommunicator.h"
#include "preset/testdeviceconfigrepo.h"
#include "support/eventloop.h"
#include "support/logcapture.h"
#include "testdevice.h"

#include "comm/base/basicheader.h"
#include "comm/base/commandheadertype.h"
#include "comm/base/ipdataexchanger.h"
#include "comm/deviceconnectionmanager.h"
#include "comm/devicegroup.h"
#include "comm/directlyconnecteddevice.h"
#include "comm/retrievedevicedatarequest.h"
#include "preset/tdevicedata.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <functional>
#include <list>
#include <memory>

namespace {

// The watchdog spans 15 ping intervals (300 / 20), so a few late or lost answers do not take a
// device offline, while a test that waits for the offline state still ends quickly.
constexpr int Ping_ms = 20;
constexpr int Answer_ms = 40;
constexpr int Watchdog_ms = 300;
constexpr int Retry_ms = 30;
constexpr int Wait_ms = TestSupport::WillHappenMs;

const QHostAddress Localhost(QStringLiteral("127.0.0.1"));

bool waitUntil(const std::function<bool()> &condition)
{
    return TestSupport::waitUntil(condition, Wait_ms);
}

tDeviceData identity(quint16 serial, const char *name)
{
    tDeviceData record;
    record.setSerial(serial);
    record.setName(QLatin1String(name));
    record.setStartupPreset(1);
    return record;
}

// A second-generation device's answer to an identity read: two bytes, then the record.
AbstractHeaderPtr identityAnswer(const DeviceCommand &cmd, quint32 uniqueId, const tDeviceData &record)
{
    // The header bytes of the command are reused so that the answer matches it; the request's
    // flags are cleared before RES turns the copy into an answer. With the 68-byte record the
    // message data comes to 70 bytes.
    auto answer = QSharedPointer<BasicHeader>::create(cmd.header->data().left(BasicHeader::HeaderSize));
    answer->clearFlags();
    answer->setFlag(BasicHeader::RES, true);
    answer->setUniqueId(uniqueId);
    answer->addByteArray(QByteArray(2, '\0') + record.toByteArray());
    return answer;
}

// A second-generation device on a loopback address of its own: FakeV2Device's logic under the device's own unique
// id, serving the identity records (or refusing them with a device error) and the preset list, and recording the
// commands it was sent.
class NetworkDevice
{
public:
    NetworkDevice(const QHostAddress &address, quint16 port, quint32 uniqueId, const tDeviceData &record)
        : udp(address, port)
        , uniqueId(uniqueId)
        , record(record)
    {
        // Preset lists are served as block reads from v2.readData, unlike the other messages,
        // which are answered from v2.answerData.
        v2.blockReadTypes.insert(BasicHeader::MsgPresetList);
        // The responder captures this, so a NetworkDevice must stay at its address for as long as
        // udp can receive; addDevice() keeps each one behind a unique_ptr for that.
        udp.responder = [this](const QByteArray &received) { return respond(received); };
    }

    // Refused reads are counted too, since respond() records a command before it decides on the
    // answer.
    int commandsOfType(BasicHeader::MsgType type) const { return commands.count(type); }
    // Answers as a first-generation device from now on.
    void becomeFirstGeneration()
    {
        // The id and the record are copied at this moment: a later change to record shows in
        // second-generation answers but not in those of v1.
        v1.uniqueId = uniqueId;
        v1.readData = record.toByteArray();
        firstGeneration = true;
    }

    UdpFakeDevice udp;
    quint32 uniqueId;
    tDeviceData record;
    QByteArray extension = QByteArray::fromHex("01040200");
    QList<PresetInfoList::Index> presets {{0, false}, {1, false}, {1, true}};
    // How many of the next device-data commands are answered with an error; respond() counts it
    // down to zero, after which the record is served.
    int deviceDataRefusals = 0;
    // While set, received packets get no answer at all, whichever generation the device speaks.
    bool silent = false;
    bool firstGeneration = false;
    // The message types of the commands received, pings and block messages left out.
    QList<int> commands;
    FakeV1Device v1;

private:
    // The checks run from the strongest switch to the weakest: silence beats everything, then the
    // first generation takes the raw bytes, and only then is the packet parsed as a BasicHeader.
    // Parsing has to wait for hasBasicHeader(), because a first-generation packet need not carry
    // such a header.
    QList<QByteArray> respond(const QByteArray &received)
    {
        if (silent)
            return {};
        if (firstGeneration)
            return v1.respond(received);
        if (!hasBasicHeader(received))
            return {};
        using B = BasicHeader;
        const B header(received);
        // Answers, block messages and pings are not commands. Leaving them out keeps the counts
        // exact, however many pings or blocks happen to pass during a test.
        const bool command = !header.isFlagSet(B::RES) && !header.isFlagSet(B::BLO) && header.msgType() != B::MsgPing;
        if (command)
            commands.append(header.msgType());
        // v2 lives on between packets, so the answer data is set afresh each time; otherwise an
        // identity record would still be there when the next message of another type is answered.
        v2.answerData = QByteArray(4, '\0');
        if (header.msgType() == B::MsgDeviceData) {
            // A refusal bypasses v2 and uses up one count. With deviceDataRefusals at 4, the first
            // four reads get RES and ERR, and the fifth falls through to the record.
            if (command && deviceDataRefusals > 0) {
                --deviceDataRefusals;
                return {devicePacket(header, {B::RES, B::ERR}, QByteArray::fromHex("07000000"), uniqueId)};
            }
            // Two leading bytes, the 68-byte record and the 4-byte extension make 74 bytes. Both
            // members are read here for each answer, so a test can change them between two reads.
            v2.answerData = QByteArray(2, '\0') + record.toByteArray() + extension;
        } else if (header.msgType() == B::MsgPresetList) {
            v2.readData = presetListAnswer(presets);
        }
        QList<QByteArray> answers = v2.respond(header);
        // Each answer is rewritten to carry this device's unique id, because the manager tells
        // devices apart by that id and several fakes share the same FakeV2Device logic.
        for (QByteArray &answer : answers) {
            B ownId(answer);
            ownId.setUniqueId(uniqueId);
            answer = ownId.data();
        }
        return answers;
    }

    FakeV2Device v2;
};

class DeviceConnectionManagerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The manager goes first, while repo and the fake devices it talks to still exist.
        // Deferred deletions are drained afterwards so that those left by the manager's end do not
        // run into the next test.
        manager.reset();
        TestSupport::drainDeferredDeletes();
    }

    NetworkDevice &addDevice(const char *ip, quint32 uniqueId, const tDeviceData &record)
    {
        // The first device binds port 0 and gets a free port from the system; later ones bind that
        // same port. The transport knows a single device port, so the devices must differ by
        // loopback address. The returned reference stays valid when more devices are added, since
        // the list holds pointers.
        const quint16 port = devices.empty() ? 0 : devicePort();
        devices.emplace_back(std::make_unique<NetworkDevice>(QHostAddress(QLatin1String(ip)), port, uniqueId, record));
        EXPECT_TRUE(devices.back()->udp.isBound()) << ip;
        return *devices.back();
    }

    quint16 devicePort() const { return devices.front()->udp.port(); }

    // Call this after addDevice(), as the device port is taken from the first device. The
    // transport is configured before the manager receives it, because afterwards it runs on a
    // thread of its own.
    void start(bool autoInitialize, const QList<QHostAddress> &watchlist)
    {
        auto transport = std::make_unique<IpDataExchanger>();
        // With no interfaces to enumerate, discovery depends on the watchlist alone and not on the
        // network of the machine that runs the test.
        transport->setInterfaceEnumerator([] { return QList<IpDataExchanger::NetworkInterface>(); });
        transport->setPingInterval(Ping_ms);
        transport->setAnswerTimeout(Answer_ms);
        transport->setConnectionTimeout(Watchdog_ms);
        transport->setDevicePort(devices.empty() ? 5001 : devicePort());
        manager = std::make_unique<DeviceConnectionManager>(&repo, std::move(transport), autoInitialize);
        manager->setRetryInterval(Retry_ms);
        // Both spies are connected before the watchlist is set, so that even the first device
        // announced is recorded.
        found = std::make_unique<QSignalSpy>(manager.get(), &DeviceConnectionManager::newDeviceFound);
        initialized = std::make_unique<QSignalSpy>(manager.get(), &DeviceConnectionManager::newDeviceInitialized);
        manager->setIpWatchlist(watchlist);
    }

    // Direct children only, so that timers belonging to the manager's devices or other objects
    // below it are not taken for retry timers.
    int retryTimers() const { return manager->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly).size(); }

    static QHostAddress ip(const char *text) { return QHostAddress(QLatin1String(text)); }

    TestDeviceConfigRepo repo;
    std::list<std::unique_ptr<NetworkDevice>> devices;
    std::unique_ptr<DeviceConnectionManager> manager;
    std::unique_ptr<QSignalSpy> found;
    std::unique_ptr<QSignalSpy> initialized;
};

} // namespace

TEST_F(DeviceConnectionManagerTest, FindsAndInitialisesTheDevicesOfTheWatchlistOnATransportThread)
{
    NetworkDevice &left = addDevice("127.0.0.2", 0x1234, identity(11, "Left"));
    NetworkDevice &right = addDevice("127.0.0.3", 0x5678, identity(22, "Right"));
    // Set before start(), so that the two devices serve different lists and a mix-up between them
    // would show in the names compared below.
    right.presets = {{4, true}};
    start(true, {left.udp.address(), right.udp.address()});

    ASSERT_TRUE(waitUntil([&] { return initialized->size() == 2; }));
    EXPECT_EQ(found->size(), 2);
    EXPECT_EQ(manager->devices().size(), 2);
    DirectlyConnectedDevice *l = manager->getDeviceObject(0x1234);
    DirectlyConnectedDevice *r = manager->getDeviceObject(0x5678);
    ASSERT_TRUE(l && r);
    EXPECT_EQ(manager->getDeviceObject(0x9999), nullptr);
    EXPECT_EQ(l->parent(), manager.get());
    EXPECT_EQ(l->connectionInfo().hostAddress, left.udp.address());
    EXPECT_EQ(l->name(), QStringLiteral("Left"));
    EXPECT_EQ(r->serialNumber(), 22);
    EXPECT_EQ(l->deviceDataExtension(), DeviceDataExtension(left.extension));
    EXPECT_EQ(l->presetInfoList().names(), makePresetList(left.presets).names());
    EXPECT_EQ(r->presetInfoList().names(), makePresetList(right.presets).names());
    EXPECT_TRUE(l->isOnline());
    // The devices live with the manager on the test's thread, but their communicator belongs to
    // the transport thread.
    EXPECT_NE(l->communicator()->thread(), QThread::currentThread());
    // Both devices share one converter.
    EXPECT_EQ(l->binaryConverter(), r->binaryConverter());
    EXPECT_NE(l->binaryConverter(), nullptr);

    // Both announcements name the device once.
    QList<Device *> announced;
    // The devices may finish in either order, so the arguments are collected and searched rather
    // than compared by position.
    for (const QList<QVariant> &arguments : *initialized)
        announced.append(arguments.at(0).value<Device *>());
    EXPECT_TRUE(announced.contains(l) && announced.contains(r));
    EXPECT_EQ(retryTimers(), 0);
}

TEST_F(DeviceConnectionManagerTest, WithoutAutoInitialiseTheDeviceIsOnlyFound)
{
    NetworkDevice &device = addDevice("127.0.0.2", 0x1234, identity(11, "Left"));
    start(false, {device.udp.address()});
    ASSERT_TRUE(waitUntil([&] { return found->size() == 1; }));
    // Some more pings and answers pass before nothing is taken as nothing.
    const int pings = device.udp.pings().size();
    ASSERT_TRUE(waitUntil([&] { return device.udp.pings().size() >= pings + 3; }));
    EXPECT_EQ(initialized->size(), 0);
    // Reading the preset list is part of initialisation, so a count of zero shows that none was
    // begun, not merely that none has finished.
    EXPECT_EQ(device.commandsOfType(BasicHeader::MsgPresetList), 0);
    EXPECT_EQ(found->size(), 1);
}

TEST_F(DeviceConnectionManagerTest, RefusedIdentityReadsAreRetriedUntilTheDeviceAnswers)
{
    LogCapture log;
    NetworkDevice &device = addDevice("127.0.0.2", 0x1234, identity(11, "Left"));
    // Four refusals and the successful read make the five commands expected below. The retries are
    // 30 ms apart, so the device is found after roughly 120 ms. No timer may remain once the read
    // has succeeded.
    device.deviceDataRefusals = 4;
    start(false, {device.udp.address()});
    ASSERT_TRUE(waitUntil([&] { return found->size() == 1; }));
    EXPECT_EQ(device.commandsOfType(BasicHeader::MsgDeviceData), 5);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Failed to initialize device on 127.0.0.2 . Retry in")));
    EXPECT_EQ(manager->getDeviceObject(0x1234)->name(), QStringLiteral("Left"));
    EXPECT_EQ(retryTimers(), 0);
}

TEST_F(DeviceConnectionManagerTest, ASecondReportOfAPendingDeviceMovesItAndItsFailuresShareOneRetryTimer)
{
    LogCapture log;
    NetworkDevice &device = addDevice("127.0.0.2", 0x1234, identity(11, "Left"));
    // Far more refusals than the test can use up, so the device stays pending throughout and is
    // never announced.
    device.deviceDataRefusals = 100;
    start(false, {device.udp.address()});
    // Long enough that the timer does not fire while the test looks.
    manager->setRetryInterval(60000);
    const auto failures = [&] { return log.texts().filter(QStringLiteral("Failed to initialize device on")).size(); };
    ASSERT_TRUE(waitUntil([&] { return failures() == 1; }));
    EXPECT_EQ(device.commandsOfType(BasicHeader::MsgDeviceData), 1);
    // A pending device is already a child of the manager although devices() does not list it yet,
    // hence the search by type.
    EXPECT_EQ(manager->findChildren<DirectlyConnectedDevice *>().size(), 1);
    EXPECT_EQ(retryTimers(), 1);

    // A repeated online report for the same id starts a second read at once, without waiting for
    // the timer. It must reuse the pending device object, and the second failure must reuse the
    // running timer, so both counts stay at one.
    manager->onOnlineStateChanged(device.udp.address(), 0x1234, AbstractHeader::V2, true);
    EXPECT_TRUE(log.contains(QtDebugMsg,
                             QStringLiteral("Moving uninitialized device: uniqueId 0x1234 , IP 127.0.0.2 , pv# 1")));
    ASSERT_TRUE(waitUntil([&] { return failures() == 2; }));
    EXPECT_EQ(device.commandsOfType(BasicHeader::MsgDeviceData), 2);
    EXPECT_EQ(manager->findChildren<DirectlyConnectedDevice *>().size(), 1);
    EXPECT_EQ(retryTimers(), 1);
    EXPECT_EQ(found->size(), 0);
    EXPECT_TRUE(manager->devices().isEmpty());
}

TEST_F(DeviceConnectionManagerTest, SilentDeviceGoesOfflineAndIsReadAgainWhenItIsBack)
{
    NetworkDevice &device = addDevice("127.0.0.2", 0x1234, identity(11, "Left"));
    start(false, {device.udp.address()});
    ASSERT_TRUE(waitUntil([&] { return found->size() == 1; }));
    DirectlyConnectedDevice *d = manager->getDeviceObject(0x1234);
    QSignalSpy online(d, &Device::onlineStateChanged);

    device.silent = true;
    ASSERT_TRUE(waitUntil([&] { return !d->isOnline(); }));
    EXPECT_EQ(online.size(), 1);

    // The name changes while the device is silent, so seeing the new one proves that the identity
    // was read again and not just that the online state flipped.
    device.record.setName(QStringLiteral("Renamed"));
    device.silent = false;
    ASSERT_TRUE(waitUntil([&] { return d->isOnline() && d->name() == QStringLiteral("Renamed"); }));
    EXPECT_EQ(online.size(), 2);
    // Going offline and back neither removes nor announces the device again.
    EXPECT_EQ(manager->devices(), QList<DirectlyConnectedDevice *> {d});
    EXPECT_EQ(found->size(), 1);
}

TEST_F(DeviceConnectionManagerTest, DeviceAnsweringFromAnotherAddressIsMovedThere)
{
    LogCapture log;
    NetworkDevice &before = addDevice("127.0.0.2", 0x1234, identity(11, "Left"));
    NetworkDevice &after = addDevice("127.0.0.4", 0x1234, identity(11, "Left"));
    after.silent = true;
    start(false, {before.udp.address(), after.udp.address()});
    ASSERT_TRUE(waitUntil([&] { return found->size() == 1; }));
    DirectlyConnectedDevice *d = manager->getDeviceObject(0x1234);
    QSignalSpy changed(d, &Device::deviceDataChanged);

    after.silent = false;
    ASSERT_TRUE(waitUntil([&] { return d->connectionInfo().hostAddress == after.udp.address(); }));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Device 0x1234 moved: 127.0.0.2 pv# 1 to 127.0.0.4 pv# 1")));
    EXPECT_GE(changed.size(), 1);

    // The old address falls silent: the device lives on at the new one.
    before.silent = true;
    ASSERT_TRUE(waitUntil([&] {
        return log.contains(QtDebugMsg,
                            QStringLiteral("Device 0x1234 has been reported to go offline from IP 127.0.0.2 "
                                           ". However, we have already found it under 127.0.0.4"));
    }));
    EXPECT_TRUE(d->isOnline());
    EXPECT_EQ(d->connectionInfo().hostAddress, after.udp.address());
    EXPECT_EQ(found->size(), 1);
}

TEST_F(DeviceConnectionManagerTest, DeviceSpeakingAnotherGenerationGetsItsCommandFactory)
{
    LogCapture log;
    NetworkDevice &device = addDevice("127.0.0.2", 0x1234, identity(11, "Left"));
    start(false, {device.udp.address()});
    ASSERT_TRUE(waitUntil([&] { return found->size() == 1; }));
    DirectlyConnectedDevice *d = manager->getDeviceObject(0x1234);
    EXPECT_EQ(d->protocolVersion(), AbstractHeader::V2);

    device.becomeFirstGeneration();
    ASSERT_TRUE(waitUntil([&] { return d->protocolVersion() == AbstractHeader::V1; }));
    // The address stays the same and only the protocol changes, which still counts as a move. In
    // the log pv# 1 stands for V2 and pv# 0 for V1.
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Device 0x1234 moved: 127.0.0.2 pv# 1 to 127.0.0.2 pv# 0")));
    EXPECT_EQ(d->connectionInfo().hostAddress, device.udp.address());
    // The identity records are read again in the new generation.
    ASSERT_TRUE(waitUntil([&] { return device.v1.commands > 0; }));
    EXPECT_EQ(found->size(), 1);
}

TEST_F(DeviceConnectionManagerTest, GroupsAreAnnouncedAtOnceWhateverTheFlag)
{
    NetworkDevice &left = addDevice("127.0.0.2", 0x1234, identity(11, "Left"));
    NetworkDevice &right = addDevice("127.0.0.3", 0x5678, identity(22, "Right"));
    start(false, {left.udp.address(), right.udp.address()});
    ASSERT_TRUE(waitUntil([&] { return found->size() == 2; }));
    DirectlyConnectedDevice *l = manager->getDeviceObject(0x1234);
    DirectlyConnectedDevice *r = manager->getDeviceObject(0x5678);

    DeviceGroup *group = manager->groupDevices({l, r});
    ASSERT_NE(group, nullptr);
    // The two devices fill found at 0 and 1, so the group is at index 2. Without automatic
    // initialisation the devices never reach the other spy, which leaves the group at index 0
    // there.
    ASSERT_EQ(found->size(), 3);
    ASSERT_EQ(initialized->size(), 1);
    EXPECT_EQ(found->at(2).at(0).value<Device *>(), group);
    EXPECT_EQ(initialized->at(0).at(0).value<Device *>(), group);
    EXPECT_EQ(group->parent(), manager.get());
    EXPECT_EQ(manager->groups(), QList<DeviceGroup *> {group});
    EXPECT_EQ(manager->devices().size(), 2);
    EXPECT_EQ(group->nMembers(), 2);

    // Capturing starts here so that the count covers just the two rejected calls: an empty list
    // and a list with a null member each give null and one warning, and no group is added.
    LogCapture log;
    EXPECT_EQ(manager->groupDevices({}), nullptr);
    EXPECT_EQ(manager->groupDevices({l, nullptr}), nullptr);
    EXPECT_EQ(log.count(QtWarningMsg), 2);
    EXPECT_EQ(manager->groups().size(), 1);
}

TEST_F(DeviceConnectionManagerTest, WatchlistChangesAndPingStopsRunOnTheTransportThread)
{
    NetworkDevice &early = addDevice("127.0.0.2", 0x1234, identity(11, "Early"));
    NetworkDevice &late = addDevice("127.0.0.3", 0x5678, identity(22, "Late"));
    start(false, {early.udp.address()});
    ASSERT_TRUE(waitUntil([&] { return found->size() == 1; }));
    EXPECT_TRUE(late.udp.pings().isEmpty());

    manager->setIpWatchlist({early.udp.address(), late.udp.address()});
    ASSERT_TRUE(waitUntil([&] { return found->size() == 2; }));

    // Without pings nothing keeps the devices' watchdogs from running out.
    manager->stopSendingPing();
    // The stop takes effect on the transport thread, so one more ping may slip out. Waiting for
    // the watchdog then covers about 15 ping intervals, long enough for pings that had not stopped
    // to exceed the limit of one.
    const int pings = early.udp.pings().size();
    DirectlyConnectedDevice *d = manager->getDeviceObject(0x1234);
    ASSERT_TRUE(waitUntil([&] { return !d->isOnline(); }));
    // At most a ping already on its way arrives after the stop.
    EXPECT_LE(early.udp.pings().size(), pings + 1);
}

// The slots that requests and the transport call, driven directly.
class DeviceConnectionManagerSlots : public DeviceConnectionManagerTest
{
protected:
    // With no devices and an empty watchlist the manager knows nobody, so whatever reaches its
    // slots comes from the test.
    DeviceConnectionManagerSlots() { start(false, {}); }

    // A device-data read of a device the manager did not make, answered or timed out by the test.
    RetrieveDeviceDataRequest *strangerRequest(quint32 uniqueId)
    {
        stranger = std::make_unique<DirectlyConnectedDevice>(&transport, ConnectionInfo(ip("10.1.1.1")), uniqueId,
                                                             AbstractHeader::V2);
        auto *request = new RetrieveDeviceDataRequest(stranger.get());
        // The two signals are wired to the manager by hand before the request is sent, so its
        // slots see the outcome of a request it did not start.
        QObject::connect(request, &BasicRequest::finished, manager.get(),
                         &DeviceConnectionManager::onDeviceDataReceived);
        QObject::connect(request, &BasicRequest::failed, manager.get(),
                         &DeviceConnectionManager::onDeviceDataRequestFailed);
        request->send();
        EXPECT_TRUE(transport.waitForQueued(1));
        return request;
    }

    FakeCommunicator transport;
    // Declared after transport, so it is destroyed first, while the communicator it points to
    // still exists.
    std::unique_ptr<DirectlyConnectedDevice> stranger;
};

TEST_F(DeviceConnectionManagerSlots, OfflineReportOfAnUnknownDeviceIsLoggedAndChangesNothing)
{
    LogCapture log;
    manager->onOnlineStateChanged(ip("10.1.1.2"), 0x999, AbstractHeader::V2, false);
    EXPECT_TRUE(log.contains(QtDebugMsg,
                             QStringLiteral("onlineStateChange to offline for uninitialized device 0x999 , 10.1.1.2")));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("0x999 not found in uninitialized list.")));
    EXPECT_TRUE(manager->devices().isEmpty());
    EXPECT_EQ(retryTimers(), 0);
}

TEST_F(DeviceConnectionManagerSlots, IdentityOfAnUnknownDeviceIsLoggedAsConfusion)
{
    LogCapture log;
    strangerRequest(0x4242);
    const DeviceCommand cmd = transport.queued.last();
    // The id 0x4242 is neither among the initialised devices nor among the pending ones, so the
    // record has no owner and is dropped with a warning.
    transport.respond(cmd, identityAnswer(cmd, 0x4242, identity(5, "Stranger")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Unique ID confusion - received 0x4242")));
    EXPECT_TRUE(manager->devices().isEmpty());
    EXPECT_EQ(found->size(), 0);
}

TEST_F(DeviceConnectionManagerSlots, FailedReadOfAnUnknownDeviceIsLoggedWithoutRetry)
{
    LogCapture log;
    strangerRequest(0x4242);
    transport.timeOut(transport.queued.last());
    // The message gives the retry interval in seconds, 30 ms as 0.03, but for an unknown id no
    // timer is started.
    EXPECT_TRUE(
        log.contains(QtDebugMsg, QStringLiteral("Failed to initialize device on 10.1.1.1 . Retry in 0.03 seconds.")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Failed request for unknown uniqueId 0x4242")));
    EXPECT_EQ(retryTimers(), 0);
}

TEST_F(DeviceConnectionManagerTest, IdentityAnswerForAnInitialisedDeviceIsIgnored)
{
    NetworkDevice &device = addDevice("127.0.0.2", 0x1234, identity(11, "Left"));
    start(false, {device.udp.address()});
    ASSERT_TRUE(waitUntil([&] { return found->size() == 1; }));
    DirectlyConnectedDevice *d = manager->getDeviceObject(0x1234);

    FakeCommunicator transport;
    // The twin shares the id of the device already found but is not the manager's own. Its record
    // must neither rename that device nor announce it again, and as the id is known, the confusion
    // warning must not appear either.
    DirectlyConnectedDevice twin(&transport, ConnectionInfo(ip("10.1.1.1")), 0x1234, AbstractHeader::V2);
    auto *request = new RetrieveDeviceDataRequest(&twin);
    QObject::connect(request, &BasicRequest::finished, manager.get(), &DeviceConnectionManager::onDeviceDataReceived);
    request->send();
    ASSERT_TRUE(transport.waitForQueued(1));
    const DeviceCommand cmd = transport.queued.last();
    LogCapture log;
    transport.respond(cmd, identityAnswer(cmd, 0x1234, identity(99, "Twin")));
    EXPECT_EQ(manager->getDeviceObject(0x1234), d);
    EXPECT_EQ(d->name(), QStringLiteral("Left"));
    EXPECT_EQ(found->size(), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("Unique ID confusion")));
}
