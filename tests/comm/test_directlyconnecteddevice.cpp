/*
 * Exercises DirectlyConnectedDevice against a FakeCommunicator, with the tests playing the
 * hardware. What the device sends lands in transport.queued, where a test inspects it and then
 * answers, refuses or times it out; messages the device did not ask for are simulated by emitting
 * receivedNonResponse. Results are read back through signal spies, the device's getters and the
 * captured log. Answered commands stay in the queue, so tests wait for a total count with
 * waitForQueued before indexing it, or clear it first.
 */
#include "fakecommunicator.h"
#include "requestspies.h"
#include "testdevice.h"

#include "comm/base/basicheader.h"
#include "comm/base/v2devicecommandfactory.h"
#include "comm/directlyconnecteddevice.h"
#include "comm/retrievedevicedatarequest.h"
#include "comm/retrievepresetlistrequest.h"
#include "comm/simplecommandrequest.h"
#include "comm/submitdevicedatarequest.h"
#include "comm/submitpresetrequest.h"
#include "support/eventloop.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>

namespace test_directlyconnecteddevice {

namespace {
const ConnectionInfo SerialReach(SerialPortInfo::fromPath("/dev/ttyUSB2"));
const ConnectionInfo OtherSerialReach(SerialPortInfo::fromPath("/dev/ttyUSB3"));
// This address is from the range reserved for documentation, so it belongs to no real host.
const ConnectionInfo NetworkReach(QHostAddress(QStringLiteral("192.0.2.40")));
// The same id the fake transport uses for its device; messages carrying another one must be
// ignored. The init test expects it in the log as 0xc0ffee.
constexpr quint32 UniqueId = FakeCommunicator::DeviceUniqueId;
using Idx = PresetInfoList::Index;

tDeviceData makeRecord(quint16 serial, const QString &name = QStringLiteral("Stage Left"))
{
    tDeviceData record;
    record.setTypeId(0x0B07);
    record.setSerial(serial);
    record.setName(name);
    record.setFirmwareVersion(FirmwareVersionNumber(2, 4, 1, 0));
    return record;
}

QByteArray v2Payload(const tDeviceData &record, const QByteArray &extension = QByteArray())
{
    // Two bytes stand in front of the record, which is why the write test parses a sent record
    // from offset 2. Whatever follows the record is the extension.
    return QByteArray::fromHex("0000") + record.toByteArray() + extension;
}

// Builds a message as the device would send it on its own. The defaults make it acceptable to the
// device under test; pass another id to see it dropped.
BasicHeader unsolicited(BasicHeader::MsgType type, const QByteArray &msgData, quint32 uniqueId = UniqueId,
                        quint8 component = 0)
{
    BasicHeader header;
    header.setMsgType(type);
    header.setUniqueId(uniqueId);
    header.setComponentId(component);
    header.addByteArray(msgData);
    return header;
}

class DirectlyConnectedDeviceTest : public ::testing::Test
{
protected:
    // Runs before the members are destroyed, so objects waiting for a deferred delete go while
    // transport and device still exist.
    void TearDown() override { TestSupport::drainDeferredDeletes(); }

    // Initialises the device with one component, as the device manager does after the first answer.
    void initOneComponent()
    {
        // One component keeps init from queuing any read, so tests that start here find an empty
        // queue. Serial 7, the name Stage Left and extension 0104 are the values later checks
        // compare with.
        device.init(DeviceData(makeRecord(7)), nullptr, nullptr, 1, DeviceDataExtension(QByteArray::fromHex("0104")));
    }

    // Reads the preset list through the device and answers it with the entries.
    void loadPresetList(const QList<Idx> &entries)
    {
        // Counting from the present size lets the helper run after other commands were queued. A
        // failed ASSERT leaves just this helper, not the calling test.
        const int before = transport.queued.size();
        device.sendRetrievePresetListRequest();
        ASSERT_TRUE(transport.waitForQueued(before + 1));
        const QByteArray answer = presetListAnswer(entries);
        transport.answer(transport.queued.last(), QByteArray(4, '\0'), answer);
    }

    // Declaration order matters: the device is constructed with a pointer to the transport, so the
    // transport must come first and, as members go in reverse order, is destroyed last. The log
    // precedes the device to catch what its constructor writes.
    FakeCommunicator transport;
    LogCapture log;
    DirectlyConnectedDevice device {&transport, SerialReach, UniqueId, AbstractHeader::V2};
};

// One recall notification and the state it should leave behind. When active is empty, the test
// returns early and neither base nor dirty is looked at.
struct RecallCase
{
    const char *name;
    QByteArray msgData;
    // Nothing when the notification changes nothing.
    std::optional<Idx> active;
    Idx base;
    bool dirty;
};

// Lets gtest print the case name when a parameter is shown, instead of a dump of the struct's
// bytes. It has to be in the namespace of RecallCase to be found.
std::ostream &operator<<(std::ostream &os, const RecallCase &c)
{
    return os << c.name;
}

class DirectlyConnectedDeviceRecalls : public ::testing::TestWithParam<RecallCase>
{
};
} // namespace

// The stored position is checked indirectly: after the notification the test sets the expected
// values itself, and silence from the device means they were already there.
TEST_P(DirectlyConnectedDeviceRecalls, RecallNotificationsSetTheActivePreset)
{
    const RecallCase c = GetParam();
    LogCapture log;
    FakeCommunicator transport;
    DirectlyConnectedDevice device(&transport, SerialReach, UniqueId, AbstractHeader::V2);
    // The spy sees the preparing setActivePreset too, so it is cleared before the notification.
    // The starting position, factory preset 1, differs from every usable case, so each of those
    // must announce exactly one change.
    QSignalSpy changed(&device, &Device::activePresetPositionChanged);
    // A stored active preset that the notification must leave alone when it is unusable.
    device.setActivePreset(Idx(1, false), Idx(1, false), false);
    changed.clear();

    // Sender and receiver live in one thread, so the device has handled the message when emit
    // returns and no waiting is needed.
    emit transport.receivedNonResponse(unsolicited(BasicHeader::MsgActivePreset, c.msgData));

    if (!c.active) {
        EXPECT_EQ(changed.count(), 0);
        // The warning quotes the size received: 3 for the three-byte case, 0 for the empty one.
        EXPECT_TRUE(log.contains(
            QtWarningMsg, QStringLiteral("Received presetRecall notification too small %1").arg(c.msgData.size())));
        return;
    }
    ASSERT_EQ(changed.count(), 1);
    // Argument 1 of the signal is the dirty flag; the position itself is covered by the second
    // spy.
    EXPECT_EQ(changed.first().at(1).toBool(), c.dirty);
    // Setting what the notification stored changes nothing.
    QSignalSpy again(&device, &Device::activePresetPositionChanged);
    device.setActivePreset(*c.active, c.base, c.dirty);
    EXPECT_EQ(again.count(), 0) << "the notification stored other values";
}

// The third byte gives the active number and the fourth may give the base: 00060509 yields user
// preset 5 on factory base 9. In 00030509 the same 09 is disregarded and the base equals the
// active preset, so the second byte decides. Bytes after the fourth are ignored, as ff000c00aabb
// still yields factory preset 12, while three bytes are refused.
INSTANTIATE_TEST_SUITE_P(
    DirectlyConnectedDevice, DirectlyConnectedDeviceRecalls,
    ::testing::Values(
        RecallCase {"DirtyUserPresetWithoutBase", QByteArray::fromHex("00030509"), Idx(5, true), Idx(5, true), true},
        RecallCase {"UserPresetOnAFactoryBase", QByteArray::fromHex("00060509"), Idx(5, true), Idx(9, false), false},
        RecallCase {"FactoryPresetWithTrailingBytes", QByteArray::fromHex("ff000c00aabb"), Idx(12, false),
                    Idx(12, false), false},
        RecallCase {"ThreeBytes", QByteArray::fromHex("000605"), std::nullopt, Idx(), false},
        RecallCase {"Empty", QByteArray(), std::nullopt, Idx(), false}),
    [](const ::testing::TestParamInfo<RecallCase> &info) { return info.param.name; });

// The recall bytes are those of a usable case, so only the foreign id can stop them. The empty
// monitoring message would be invalid for the device itself; no warning means it was dropped
// before being parsed.
TEST_F(DirectlyConnectedDeviceTest, UnsolicitedMessagesOfOtherDevicesAreIgnored)
{
    QSignalSpy changed(&device, &Device::activePresetPositionChanged);
    QSignalSpy monitoring(&device, &Device::receivedMonitoringData);
    emit transport.receivedNonResponse(
        unsolicited(BasicHeader::MsgActivePreset, QByteArray::fromHex("00030509"), UniqueId + 1));
    emit transport.receivedNonResponse(unsolicited(BasicHeader::MsgMonitoring, QByteArray(), UniqueId + 1));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(monitoring.count(), 0);
    EXPECT_EQ(log.count(QtWarningMsg), 0);
}

TEST_F(DirectlyConnectedDeviceTest, MonitoringDataIsAnnouncedWhenValid)
{
    // Gives the device its name, which the warning about invalid data quotes below.
    initOneComponent();
    QSignalSpy monitoring(&device, &Device::receivedMonitoringData);
    // Valid, one input and one output level, no extensions.
    QByteArray levels(8, '\0');
    // Component 3 is passed on in the signal as received, although the device was initialised with
    // a single component.
    emit transport.receivedNonResponse(
        unsolicited(BasicHeader::MsgMonitoring, QByteArray::fromHex("01010100") + levels, UniqueId, 3));
    ASSERT_EQ(monitoring.count(), 1);
    EXPECT_EQ(monitoring.first().at(0).value<Device *>(), &device);
    EXPECT_TRUE(monitoring.first().at(1).value<MonitoringData>().isValid());
    EXPECT_EQ(monitoring.first().at(2).toInt(), 3);

    // Flag byte 0, and a message too short for its levels.
    for (const QByteArray &bad : {QByteArray::fromHex("00010100") + levels, QByteArray::fromHex("01010100")}) {
        // Without clearing, the warning from the first bad message would satisfy the check for the
        // second.
        log.clear();
        emit transport.receivedNonResponse(unsolicited(BasicHeader::MsgMonitoring, bad));
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Received invalid MonitoringData from Stage Left")));
    }
    // Still the one valid message: invalid data is logged but not announced.
    EXPECT_EQ(monitoring.count(), 1);

    // A message type the device does not handle leaves just a debug line with the number of the
    // type, here 0.
    emit transport.receivedNonResponse(unsolicited(BasicHeader::MsgPing, QByteArray(4, '\0')));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Ignoring unsupported non-response: 0")));
}

// The spy is attached before init to show that a first initialisation stays silent, unlike the
// repeated one in the next test.
TEST_F(DirectlyConnectedDeviceTest, InitWithOneComponentReadsNothing)
{
    QSignalSpy dataChanged(&device, &Device::deviceDataChanged);
    initOneComponent();
    // Lets pending events run; without this an empty queue could merely mean that a read had not
    // gone out yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(transport.queued.isEmpty());
    EXPECT_EQ(dataChanged.count(), 0);
    EXPECT_EQ(device.nComponents(), 1);
    EXPECT_EQ(device.serialNumber(), 7);
    EXPECT_EQ(device.deviceDataExtension().bytes(), QByteArray::fromHex("0104"));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Init device: uniqueId 0xc0ffee , FW 2.4.1.0")));
}

// The device manager initialises a device that comes back with what it answers then.
TEST_F(DirectlyConnectedDeviceTest, InitOfADeviceFoundAgainAnnouncesItsNewData)
{
    initOneComponent();
    QSignalSpy dataChanged(&device, &Device::deviceDataChanged);
    Device *seenWith = nullptr;
    QByteArray extensionSeen;
    // Reads the extension inside the slot, which proves that the new data is already stored when
    // the signal goes out. Listeners may therefore query the device directly.
    QObject::connect(&device, &Device::deviceDataChanged, [&](Device *changed) {
        seenWith = changed;
        extensionSeen = changed->deviceDataExtension().bytes();
    });
    // Serial and extension both differ from the first init, so old values cannot pass for new
    // ones.
    device.init(DeviceData(makeRecord(9)), nullptr, nullptr, 1, DeviceDataExtension(QByteArray::fromHex("0302")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(transport.queued.isEmpty());
    ASSERT_EQ(dataChanged.count(), 1);
    EXPECT_EQ(seenWith, &device);
    EXPECT_EQ(extensionSeen, QByteArray::fromHex("0302"));
    EXPECT_EQ(device.serialNumber(), 9);
}

// With more than one component, init cannot rely on the record it was given and queues one read
// for each. The two answers together announce a single change, and the extension comes from
// component 0.
TEST_F(DirectlyConnectedDeviceTest, InitWithTwoComponentsReadsTheDeviceDataOfBoth)
{
    QSignalSpy dataChanged(&device, &Device::deviceDataChanged);
    device.init(DeviceData(makeRecord(7)), nullptr, nullptr, 2, DeviceDataExtension());
    ASSERT_TRUE(transport.waitForQueued(2));
    EXPECT_EQ(transport.queued.at(0).componentId(), 0);
    EXPECT_EQ(transport.queued.at(1).componentId(), 1);
    transport.answer(transport.queued.at(0), v2Payload(makeRecord(7), QByteArray::fromHex("0203")));
    // Serial 8 marks the record of component 1, so swapped or duplicated records would show.
    transport.answer(transport.queued.at(1), v2Payload(makeRecord(8)));
    ASSERT_EQ(dataChanged.count(), 1);
    ASSERT_EQ(device.deviceData().records().size(), 2);
    EXPECT_EQ(device.deviceData().records().at(1).serial(), 8);
    EXPECT_EQ(device.deviceDataExtension().bytes(), QByteArray::fromHex("0203"));
}

TEST_F(DirectlyConnectedDeviceTest, AFailedReloadKeepsTheDeviceData)
{
    initOneComponent();
    QSignalSpy dataChanged(&device, &Device::deviceDataChanged);
    device.reloadDeviceData();
    ASSERT_TRUE(transport.waitForQueued(1));
    // The answer would bring serial 9 but is cut to 69 bytes, two of them in front of the record.
    // It counts as a failed read, so serial 7 stays and nothing is announced.
    transport.answer(transport.queued.first(), v2Payload(makeRecord(9)).left(69));
    EXPECT_EQ(dataChanged.count(), 0);
    EXPECT_EQ(device.serialNumber(), 7);
}

TEST_F(DirectlyConnectedDeviceTest, ContactDataChangesAnnounceOnlyANewReach)
{
    initOneComponent();
    QSignalSpy dataChanged(&device, &Device::deviceDataChanged);
    // Kept just for comparing addresses: the same pointer means the factory was not rebuilt. Do
    // not dereference it once the contact data has changed.
    const AbstractDeviceCommandFactory *factory = device.cmdFactory();

    device.setContactData(SerialReach, AbstractHeader::V2);
    EXPECT_EQ(dataChanged.count(), 0);
    EXPECT_EQ(device.cmdFactory(), factory);

    // A new generation at the same reach replaces the factory silently.
    device.setContactData(SerialReach, AbstractHeader::V1);
    EXPECT_EQ(dataChanged.count(), 0);
    EXPECT_EQ(device.protocolVersion(), AbstractHeader::V1);
    EXPECT_EQ(device.cmdFactory()->connectionInfo(), SerialReach);

    // Reach and protocol version change together, yet listeners hear of it once, on account of the
    // reach.
    device.setContactData(OtherSerialReach, AbstractHeader::V2);
    EXPECT_EQ(dataChanged.count(), 1);
    EXPECT_EQ(device.protocolVersion(), AbstractHeader::V2);
    EXPECT_EQ(device.connectionInfo(), OtherSerialReach);
    // Commands must carry the new reach as well, so one is sent to see where it is addressed.
    device.sendActivePresetIdRequest();
    ASSERT_TRUE(transport.waitForQueued(1));
    EXPECT_EQ(transport.queued.first().connectionInfo, OtherSerialReach);
}

TEST_F(DirectlyConnectedDeviceTest, AnotherTransportBringsItsOwnUnsolicitedMessages)
{
    FakeCommunicator udp;
    QSignalSpy changed(&device, &Device::activePresetPositionChanged);
    device.setCommunicator(&udp);
    EXPECT_EQ(device.communicator(), &udp);
    // The same bytes go through the old and then the new transport, so the different outcome
    // depends on the sender alone: setCommunicator has to disconnect the former one.
    emit transport.receivedNonResponse(unsolicited(BasicHeader::MsgActivePreset, QByteArray::fromHex("00000300")));
    EXPECT_EQ(changed.count(), 0);
    emit udp.receivedNonResponse(unsolicited(BasicHeader::MsgActivePreset, QByteArray::fromHex("00000300")));
    EXPECT_EQ(changed.count(), 1);
    // Setting the same transport again does not connect it twice.
    device.setCommunicator(&udp);
    // The second byte differs from the message before. Repeating identical bytes would set the
    // same position and announce nothing.
    emit udp.receivedNonResponse(unsolicited(BasicHeader::MsgActivePreset, QByteArray::fromHex("00010300")));
    EXPECT_EQ(changed.count(), 2);
}

// Three components still give a single bit, because they share one connection. The device counts
// as alive from the start, so setting true changes nothing, and of the two calls with false only
// the first is announced.
TEST_F(DirectlyConnectedDeviceTest, OnlineStatusIsOneBitFollowingTheConnection)
{
    device.init(DeviceData(QList<tDeviceData> {makeRecord(1), makeRecord(2), makeRecord(3)}), nullptr, nullptr, 3,
                DeviceDataExtension());
    QSignalSpy online(&device, &Device::onlineStateChanged);
    EXPECT_EQ(device.onlineStatus(), QBitArray(1, true));
    device.setConnectionAlive(true);
    EXPECT_EQ(online.count(), 0);
    device.setConnectionAlive(false);
    device.setConnectionAlive(false);
    EXPECT_EQ(online.count(), 1);
    EXPECT_EQ(device.onlineStatus(), QBitArray(1, false));
    EXPECT_FALSE(device.isOnline());
}

TEST_F(DirectlyConnectedDeviceTest, PresetListIsTakenOverOnlyFromAFinishedRead)
{
    initOneComponent();
    QSignalSpy retrieved(&device, &Device::retrievedPresetList);
    loadPresetList({Idx(0, false), Idx(4, true)});
    ASSERT_EQ(retrieved.count(), 1);
    EXPECT_EQ(device.presetInfoList().size(), 2);

    device.sendRetrievePresetListRequest();
    // The answered first read is still queued, so the second makes two and last() is the new one.
    ASSERT_TRUE(transport.waitForQueued(2));
    // A read that times out must leave the earlier list untouched: user preset 4 is still found at
    // position 1, counted from zero.
    transport.timeOut(transport.queued.last());
    EXPECT_EQ(retrieved.count(), 1);
    EXPECT_EQ(device.presetInfoList().position(Idx(4, true)), 1);
}

TEST_F(DirectlyConnectedDeviceTest, DeviceDataIsReadBackAfterEveryWrite)
{
    initOneComponent();
    // The read-back has to follow a refused write too, so that the device's data shows what the
    // hardware really holds.
    for (const bool accepted : {true, false}) {
        // Drops the commands of the previous round, so that index 0 is the write and index 1 the
        // read that follows it.
        transport.queued.clear();
        SubmitDeviceDataRequest *request = device.submitName(QStringLiteral("Stage Right"));
        ASSERT_TRUE(transport.waitForQueued(1));
        // The record goes out with the device's own firmware version, whatever the caller's data said.
        const QByteArray msg = transport.queued.first().header->msgData();
        const tDeviceData sent = *tDeviceData::fromBytes(msg, 2);
        EXPECT_EQ(sent.name(), QStringLiteral("Stage Right"));
        EXPECT_EQ(sent.firmwareVersion(), FirmwareVersionNumber(2, 4, 1, 0));
        // The outcome is signalled while the answer is being delivered, so the spies must be in
        // place before it.
        RequestSpies spies(request);
        if (accepted)
            transport.answer(transport.queued.first());
        else
            transport.answerError(transport.queued.first(), DeviceError::Busy);
        EXPECT_EQ(spies.outcomes(), 1);
        ASSERT_TRUE(transport.waitForQueued(2)) << accepted;
        // Reads and writes share this message type; the request flag marks the second command as a
        // read.
        EXPECT_EQ(transport.queued.at(1).header->msgType(), BasicHeader::MsgDeviceData);
        EXPECT_TRUE(transport.queued.at(1).header->isRequest());
    }
}

TEST_F(DirectlyConnectedDeviceTest, PatchingAMemberRecordKeepsTheDevicesFirmwareVersion)
{
    initOneComponent();
    tDeviceData record = makeRecord(99, QStringLiteral("Other"));
    record.setFirmwareVersion(FirmwareVersionNumber(9, 9, 9, 9));
    const tDeviceData patched = device.patchDeviceDataForMember(record, 5);
    EXPECT_EQ(patched.firmwareVersion(), FirmwareVersionNumber(2, 4, 1, 0));
    EXPECT_EQ(patched.serial(), 99);
    EXPECT_EQ(patched.name(), QStringLiteral("Other"));
}

TEST_F(DirectlyConnectedDeviceTest, TheBootloaderSwitchKeepsTheLocalAddressAndIsNotSent)
{
    DirectlyConnectedDevice networkDevice(&transport, NetworkReach, UniqueId, AbstractHeader::V2);
    // Must be set before the request is prepared, because the local address is looked up then and
    // not when sending.
    transport.localIp = QHostAddress(QStringLiteral("192.0.2.1"));
    QPointer<SimpleCommandRequest> request = networkDevice.prepareSwitchToBootloaderRequest(true);
    // Gives a request that sent itself the chance to show up in the queue; this one has to wait
    // for an explicit send().
    QCoreApplication::processEvents();
    EXPECT_TRUE(transport.queued.isEmpty());
    EXPECT_EQ(transport.localIpLookups, QList<QHostAddress> {NetworkReach.hostAddress});

    request->send();
    ASSERT_TRUE(transport.waitForQueued(1));
    const DeviceCommand &cmd = transport.queued.first();
    EXPECT_EQ(cmd.header->msgType(), BasicHeader::MsgBootloader);
    EXPECT_EQ(cmd.componentId(), V2DeviceCommandFactory::WholeDevice);
    // The address found during preparation travels with the command.
    EXPECT_EQ(cmd.localIp, transport.localIp);
}

TEST_F(DirectlyConnectedDeviceTest, WritingTheActivePresetWaitsLongerForItsAnswer)
{
    initOneComponent();
    // The longer wait applies to ActiveIndex: 2000 ms, against 500 ms for user index 255 and
    // factory index 3.
    const struct
    {
        Idx idx;
        int timeout_ms;
    } cases[] = {{PresetInfoList::ActiveIndex, 2000}, {Idx(255, true), 500}, {Idx(3, false), 500}};
    for (const auto &c : cases) {
        SubmitPresetRequest *request = device.submitPresetToPresetIdx(nullptr, c.idx);
        EXPECT_EQ(request->cmdTimeout(), c.timeout_ms) << c.idx.toInt();
        EXPECT_EQ(request->presetIdx(), c.idx);
    }
}

TEST_F(DirectlyConnectedDeviceTest, GroupBackReferenceIsNoneUntilSet)
{
    EXPECT_EQ(device.group(), nullptr);
    // The test creates and deletes the group itself: setGroup hands over a reference, not
    // ownership, and the reference has to reset itself when the group is destroyed.
    auto *group = new DirectlyConnectedDevice(&transport, OtherSerialReach, 1, AbstractHeader::V2);
    device.setGroup(group);
    EXPECT_EQ(device.group(), group);
    // A group that goes away leaves no dangling reference.
    delete group;
    EXPECT_EQ(device.group(), nullptr);
}

} // namespace test_directlyconnecteddevice
