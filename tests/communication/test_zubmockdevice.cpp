/*
 * Checks the mock device by sending it commands from its command factory and comparing the
 * answers, its public state and its log. Most tests go through run(), which hands back the
 * answer's header and data at once; the last one uses the asynchronous device operations. The
 * state under test is the stored presets, keyed by number and user flag, the live image behind
 * position 255, the record of what is active, and the device data with its extension blocks.
 * Stored presets and the live image are separate: a recall fills the live image, and later changes
 * to it leave the stored preset alone.
 */
#include "devicemanagerfixture.h"
#include "zubmockdevicefixture.h"

#include "binary/shared/binaryconverter.h"
#include "comm/base/basicheader.h"
#include "comm/deviceextensionblocks.h"
#include "comm/livecmdhelper.h"
#include "comm/renamepresetrequest.h"
#include "comm/retrievepresetrequest.h"
#include "comm/simplecommandrequest.h"
#include "comm/submitdevicedatarequest.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

using Index = PresetInfoList::Index;

// Keeps the order of the list, so that comparisons cover the sorting as well as the content.
QList<Index> listedIndexes(const PresetInfoList &list)
{
    QList<Index> indexes;
    for (int i = 0; i < list.size(); ++i)
        indexes << Index(list.presetIdx(i));
    return indexes;
}

// A live command for the output's gain, with the device integer of the value.
QByteArray outputGainCommand(const DevicePreset *preset, int output)
{
    const TreeItemAddress address = outputAddress(output).child(TuvTags::Gain);
    // The value is read from the preset, so a test writes the wanted gain into a preset first and
    // then builds the command from it.
    return QelComm::buildV2LiveCmd(address, preset, false).first.toByteArray();
}

// The true asks for a write of the extension blocks, so the default record is mere filling. The
// test of a whole record passes false to the same call.
DeviceCommand deviceDataWriteFor(const AbstractDeviceCommandFactory *factory, const QByteArray &blocks)
{
    return factory->sendDeviceDataCmds(tDeviceData(), blocks, true).first();
}

// Puts a hand-built header on a factory command, for messages the tests compose themselves. The
// copy gets a header of its own, so neither the given command nor the given header is changed.
DeviceCommand withHeader(const DeviceCommand &cmd, const BasicHeader &header)
{
    DeviceCommand changed = cmd;
    changed.header = AbstractHeaderPtr(new BasicHeader(header));
    return changed;
}

using ZubMockDeviceTest = ZubMockDeviceFixture;

TEST_F(ZubMockDeviceTest, AFreshDeviceAnswersAnEmptyListAndItsDeviceData)
{
    const MockDevice::Answer list = run(factory()->retrievePresetListCmds().first());
    // The four bytes are the active record, which comes before the list. With no presets nothing
    // follows; a later test finds the list's binary form right behind them.
    EXPECT_EQ(list.second, QByteArray::fromHex("0000ff00"));
    EXPECT_EQ(header(list).uniqueId(), ZubMockDevice::UniqueId);
    EXPECT_TRUE(header(list).isFlagSet(BasicHeader::RES));
    EXPECT_FALSE(header(list).isFlagSet(BasicHeader::EXP));

    const MockDevice::Answer data = run(factory()->retrieveDeviceDataCmds().first());
    // The 130 bytes are 70 up to the extension and 60 of blocks: 4, 6 and a model block of 50.
    ASSERT_EQ(data.second.size(), 130);
    EXPECT_EQ(data.second.mid(2, tDeviceData::Size), device->deviceData().data().toByteArray());
    // A block is its id, its full size including these two bytes, and the payload. 03 06 20 03 00
    // 00 is thus block 3 of six bytes, with the little-endian gain 0x0320, or 800.
    EXPECT_EQ(data.second.mid(70),
              QByteArray::fromHex("01040000030620030000") + makeModelBlock(QStringLiteral("Virtual Device"), 0xFFFF));
    EXPECT_EQ(header(data).uniqueId(), ZubMockDevice::UniqueId);
}

TEST_F(ZubMockDeviceTest, AMasterGainBlockChangesOnlyItsBytesOfTheExtension)
{
    const QByteArray before = device->deviceDataExtension().bytes();
    QSignalSpy changed(device.get(), &Device::deviceDataChanged);
    LogCapture log;
    // The payload holds two little-endian words: bc 02 is 0x02bc, or 700, and 01 00 is the status
    // 1, as the log line shows.
    run(deviceDataWriteFor(factory(), QByteArray::fromHex("0306bc020100")));
    const QByteArray after = device->deviceDataExtension().bytes();
    // Six bytes are the whole first block of four and the id and size of the gain block, which
    // stay as they are; the four payload bytes follow.
    EXPECT_EQ(after.left(6), before.left(6));
    EXPECT_EQ(after.mid(6, 4), QByteArray::fromHex("bc020100"));
    EXPECT_EQ(after.mid(10), before.mid(10));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Setting master gain to 700, status: 0x1")));
}

TEST_F(ZubMockDeviceTest, AnIdentityBlockGoesIntoTheRecordAndNotIntoTheExtension)
{
    const QByteArray before = device->deviceDataExtension().bytes();
    const tDeviceData recordBefore = device->deviceData().data();
    // The identity block travels like an extension block, but its values belong to the device
    // record. Storing it in the extension as well would keep the same data in two places.
    run(deviceDataWriteFor(factory(), makeIdentityBlock(0x41, 0x1234, 7, QelTypes::VendorId(3))));
    const DeviceData data = device->deviceData();
    EXPECT_EQ(data.features(), 0x41u);
    EXPECT_EQ(data.typeId(), 0x1234);
    EXPECT_EQ(data.serial(), 7);
    EXPECT_EQ(data.vendorId(), QelTypes::VendorId(3));
    // The block carries no name, so the name must survive the write.
    EXPECT_EQ(data.name(), recordBefore.name());
    EXPECT_EQ(device->deviceDataExtension().bytes(), before);
}

TEST_F(ZubMockDeviceTest, ExtensionBlocksReplaceTheirStoredBlocksWhateverTheirSize)
{
    // The last block of an id counts; a short block is taken zero-filled under its own fixed size; unknown ids and
    // a block running past the end are dropped.
    const QByteArray blocks = QByteArray::fromHex("01040200") + QByteArray::fromHex("01040500")
        + QByteArray::fromHex("0303ff") + QByteArray::fromHex("0904aabb")
        + makeModelBlock(QStringLiteral("Model X"), 0x0102) + QByteArray::fromHex("0140");
    // Two blocks have id 1, so the second one's 05 00 stays. The closing 01 40 claims 64 bytes
    // where two are left; it is dropped and does not disturb the id 1 block taken before it.
    run(deviceDataWriteFor(factory(), blocks));
    const QByteArray extension = device->deviceDataExtension().bytes();
    // Still 4, 6 and 50 bytes: neither the short block nor the unknown one changes the layout.
    ASSERT_EQ(extension.size(), 60);
    EXPECT_EQ(extension.left(4), QByteArray::fromHex("01040500"));
    // 03 03 ff brings a single payload byte. It is stored with the fixed size 6, and the three
    // bytes not sent become zero instead of keeping their old values.
    EXPECT_EQ(extension.mid(4, 6), QByteArray::fromHex("0306ff000000"));
    EXPECT_EQ(extension.mid(10), makeModelBlock(QStringLiteral("Model X"), 0x0102));
}

TEST_F(ZubMockDeviceTest, AWholeRecordReplacesTheDeviceData)
{
    tDeviceData record;
    record.setTypeId(140);
    record.setName(QStringLiteral("Renamed"));
    QSignalSpy changed(device.get(), &Device::deviceDataChanged);
    // The false makes this a write of the record, although extension bytes are passed along with
    // it.
    run(factory()->sendDeviceDataCmds(record, QByteArray::fromHex("01040300"), false).first());
    EXPECT_EQ(device->deviceData().data().toByteArray(), record.toByteArray());
    EXPECT_EQ(changed.count(), 1);
    // Bytes behind the record are not an extension write.
    EXPECT_EQ(device->deviceDataExtension().bytes().left(4), QByteArray::fromHex("01040000"));
}

TEST_F(ZubMockDeviceTest, StoredPresetsAreListedFactoryPresetsFirstByNumber)
{
    // The presets are stored out of order, so the expected list can come only from sorting. The
    // user preset has the lowest number and still comes last.
    QSignalSpy listChanged(device.get(), &Device::retrievedPresetList);
    store(Index(3, false), amplifierPreset(QStringLiteral("Three")).get());
    store(Index(0, true), amplifierPreset(QStringLiteral("User")).get());
    store(Index(1, false), amplifierPreset(QStringLiteral("One")).get());
    EXPECT_EQ(listChanged.count(), 3);
    EXPECT_EQ(listedIndexes(device->presetInfoList()),
              QList<Index>({Index(1, false), Index(3, false), Index(0, true)}));
    EXPECT_EQ(device->presetInfoList().names(), QStringList({"One", "Three", "User"}));

    const MockDevice::Answer list = run(factory()->retrievePresetListCmds().first());
    EXPECT_EQ(list.second, QByteArray::fromHex("0000ff00") + device->presetInfoList().toBinary());

    const std::unique_ptr<DevicePreset> three = amplifierPreset(QStringLiteral("Three"));
    // Reading back gives the image byte for byte, so an equal preset built anew is enough for the
    // comparison.
    EXPECT_EQ(run(factory()->retrievePresetCmd(3, 0, false)).second, image(three.get()));
    // Nothing stored there: an empty answer, and nothing is added.
    EXPECT_TRUE(run(factory()->retrievePresetCmd(9, 0, false)).second.isEmpty());
    EXPECT_EQ(device->presetInfoList().size(), 3);
}

TEST_F(ZubMockDeviceTest, WritingTheActivePresetReplacesTheLiveImageAndNotTheList)
{
    store(Index(0, false), amplifierPreset(QStringLiteral("Stored")).get());
    const PresetInfoList before = device->presetInfoList();
    const std::unique_ptr<DevicePreset> live = amplifierPreset(QStringLiteral("Live"));
    store(PresetInfoList::ActiveIndex, live.get());
    // Position 255 without the user flag reads the live image, the same one that ActiveIndex
    // writes.
    EXPECT_EQ(run(factory()->retrievePresetCmd(255, 0, false)).second, image(live.get()));
    EXPECT_EQ(device->presetInfoList().toBinary(), before.toBinary());
}

// The controller sends its whole user preset to the active position with the user flag (the limiters' Submit): the
// amplifier runs it on its base preset, as it is running, and stores no preset of its own for it.
TEST_F(ZubMockDeviceTest, AUserPresetWrittenToTheActivePositionRunsOnItsBaseAndIsNotListed)
{
    store(Index(5, false), amplifierPreset(QStringLiteral("Base")).get());
    // The base has to be running before the user preset arrives, since the write is applied to it.
    ASSERT_FALSE(header(run(factory()->recallPresetCmd(5, false, false))).isError());
    const PresetInfoList before = device->presetInfoList();
    std::unique_ptr<DevicePreset> user = userPreset(QStringLiteral("Mine"), 5);
    // This gain is what tells the user preset's values from the base's in the checks below.
    user->writeValue(outputAddress(0).child(TuvTags::Gain), -12.0);

    store(Index(255, true), user.get());
    EXPECT_EQ(device->presetInfoList().toBinary(), before.toBinary());
    // No image may remain under 255 with the user flag, or the device would hold a preset that its
    // list does not show.
    EXPECT_FALSE(device->state().hasImage(Index(255, true)));
    const std::unique_ptr<DevicePreset> running = amplifierRepository().binaryConverter()->buildPresetFromBinary(
        run(factory()->retrievePresetCmd(255, 0, false)).second);
    // The running preset combines both: name and structure come from the base, the gain from the
    // user preset.
    EXPECT_EQ(running->getName(), QStringLiteral("Base"));
    EXPECT_EQ(running->readValue(outputAddress(0).child(TuvTags::Gain)).toDouble(), -12.0);
    // Still the base preset that runs, now changed.
    EXPECT_EQ(activeRecord(), QByteArray::fromHex("00050505"));
}

TEST_F(ZubMockDeviceTest, AUserPresetForTheActivePositionWithoutItsBaseIsRejectedAndChangesNothing)
{
    store(Index(5, false), amplifierPreset(QStringLiteral("Base")).get());
    ASSERT_FALSE(header(run(factory()->recallPresetCmd(5, false, false))).isError());
    const QByteArray live = run(factory()->retrievePresetCmd(255, 0, false)).second;
    // Names base 7, where nothing is stored; the device holds just preset 5.
    const std::unique_ptr<DevicePreset> user = userPreset(QStringLiteral("Mine"), 7);
    const MockDevice::Answer answer = run(factory()->sendPresetCmd(255, image(user.get()), 0, true));
    EXPECT_TRUE(header(answer).isError());
    EXPECT_EQ(run(factory()->retrievePresetCmd(255, 0, false)).second, live);
    // Second byte 04 and not 05: the rejected write must not even mark the running preset as
    // changed.
    EXPECT_EQ(activeRecord(), QByteArray::fromHex("00040505"));
    EXPECT_EQ(listedIndexes(device->presetInfoList()), QList<Index>({Index(5, false)}));
}

TEST_F(ZubMockDeviceTest, RecallingAFactoryPresetRunsItUntilALiveCommandChangesIt)
{
    const std::unique_ptr<DevicePreset> stored = amplifierPreset(QStringLiteral("Stored"));
    store(Index(4, false), stored.get());
    EXPECT_FALSE(header(run(factory()->recallPresetCmd(4, false, false))).isError());
    // Last three bytes of the record: the state, the recalled number and the number of the base
    // preset. For a factory preset the two numbers are the same, here 4 and 4.
    EXPECT_EQ(activeRecord(), QByteArray::fromHex("00040404"));
    EXPECT_EQ(run(factory()->retrievePresetCmd(255, 0, false)).second, image(stored.get()));

    // A second copy with another gain serves to build the command; the device never receives it as
    // a preset.
    std::unique_ptr<DevicePreset> changed = amplifierPreset(QStringLiteral("Stored"));
    changed->writeValue(outputAddress(0).child(TuvTags::Gain), -6.0);
    BasicHeader live;
    live.setMsgType(BasicHeader::MsgLiveCommand);
    live.addByteArray(outputGainCommand(changed.get(), 0));
    // The factory command only lends its frame. The header put on it makes it a live command.
    run(withHeader(factory()->activePresetIdCmd(), live));
    // The state goes from 04 to 05: the lowest bit marks a live preset changed since its recall.
    // Both numbers stay.
    EXPECT_EQ(activeRecord(), QByteArray::fromHex("00050404"));
    const std::unique_ptr<DevicePreset> running = amplifierRepository().binaryConverter()->buildPresetFromBinary(
        run(factory()->retrievePresetCmd(255, 0, false)).second);
    EXPECT_EQ(running->readValue(outputAddress(0).child(TuvTags::Gain)).toDouble(), -6.0);
    // The stored preset keeps its value.
    EXPECT_EQ(run(factory()->retrievePresetCmd(4, 0, false)).second, image(stored.get()));
}

TEST_F(ZubMockDeviceTest, RecallingAMissingPresetIsRejectedAndChangesNothing)
{
    store(Index(0, false), amplifierPreset(QStringLiteral("Stored")).get());
    // Something has to be active first, so that an unchanged record differs from that of a fresh
    // device.
    run(factory()->recallPresetCmd(0, false, false));
    const QByteArray before = activeRecord();
    EXPECT_TRUE(header(run(factory()->recallPresetCmd(7, false, false))).isError());
    EXPECT_EQ(activeRecord(), before);
    // The failed recall must not leave an empty image behind at the requested number.
    EXPECT_FALSE(device->state().hasImage(Index(7, false)));
}

TEST_F(ZubMockDeviceTest, AUserPresetRunsOnItsBasePreset)
{
    store(Index(5, false), amplifierPreset(QStringLiteral("Base")).get());
    std::unique_ptr<DevicePreset> user = userPreset(QStringLiteral("Mine"), 5);
    user->writeValue(outputAddress(0).child(TuvTags::Gain), -3.0);
    store(Index(2, true), user.get());
    ASSERT_FALSE(header(run(factory()->recallPresetCmd(2, false, true))).isError());
    // State 06 is 04 with the bit for a user preset added. Here the two numbers differ: user
    // preset 2 runs on factory preset 5.
    EXPECT_EQ(activeRecord(), QByteArray::fromHex("00060205"));
    const std::unique_ptr<DevicePreset> running = amplifierRepository().binaryConverter()->buildPresetFromBinary(
        run(factory()->retrievePresetCmd(255, 0, false)).second);
    EXPECT_EQ(running->getName(), QStringLiteral("Base"));
    EXPECT_EQ(running->readValue(outputAddress(0).child(TuvTags::Gain)).toDouble(), -3.0);

    BasicHeader live;
    live.setMsgType(BasicHeader::MsgLiveCommand);
    // Built from the running preset, so the command repeats the gain of -3 that is already set.
    // The device counts it as a change all the same.
    live.addByteArray(outputGainCommand(running.get(), 0));
    run(withHeader(factory()->activePresetIdCmd(), live));
    // 07 joins the user bit and the changed bit; the numbers still name user preset 2 and base 5.
    EXPECT_EQ(activeRecord(), QByteArray::fromHex("00070205"));

    // Erasing the active user preset falls back to its base preset, with the live preset as it was.
    run(factory()->erasePresetCmd(2, true));
    // The user bit goes and the number becomes the base's, 5. The changed bit stays, because the
    // live gain still differs from that of the stored base.
    EXPECT_EQ(activeRecord(), QByteArray::fromHex("00050505"));
    EXPECT_EQ(listedIndexes(device->presetInfoList()), QList<Index>({Index(5, false)}));
}

TEST_F(ZubMockDeviceTest, AddedPresetsTakeTheLowestFreeNumberOfTheirFlag)
{
    store(Index(0, false), amplifierPreset(QStringLiteral("Zero")).get());
    store(Index(2, false), amplifierPreset(QStringLiteral("Two")).get());
    // Factory numbers 0 and 2 are taken, so the gap at 1 is filled before 3 is used.
    EXPECT_TRUE(device->addPreset(amplifierPreset(QStringLiteral("New")).get(), false));
    // Numbers are counted apart for each flag: factory preset 0 does not keep the user preset from
    // taking 0.
    EXPECT_TRUE(device->addPreset(amplifierPreset(QStringLiteral("User")).get(), true));
    EXPECT_EQ(device->presetInfoList().nameByPresetIdx(Index(1, false)), QStringLiteral("New"));
    EXPECT_EQ(device->presetInfoList().nameByPresetIdx(Index(0, true)), QStringLiteral("User"));
}

TEST_F(ZubMockDeviceTest, ErasingTheFlashDropsEveryImageButKeepsTheDeviceData)
{
    // A live image is set too, so that the check below shows it goes along with the stored ones.
    device->setLivePreset(amplifierPreset(QStringLiteral("Live")).get());
    store(Index(0, false), amplifierPreset(QStringLiteral("Zero")).get());
    // Read before erasing, as the full answer, so that the record and the extension are both
    // compared.
    const QByteArray data = run(factory()->retrieveDeviceDataCmds().first()).second;
    run(factory()->eraseFlashCmds().first());
    EXPECT_EQ(device->presetInfoList().size(), 0);
    EXPECT_FALSE(device->state().hasImage(PresetInfoList::ActiveIndex));
    EXPECT_EQ(run(factory()->retrieveDeviceDataCmds().first()).second, data);
}

// One command the mock device turns away, with the warning expected for it. The strings are
// literals and outlive the test.
struct RejectedCase
{
    // Becomes part of the test's name, so it must be unique among the cases and contain nothing
    // but letters and digits, as GoogleTest requires.
    const char *name;
    // A plain number, cast to the message type in the test, which lets a case use whatever type it
    // needs.
    quint8 msgType;
    const char *warning;
};

// TEST_P needs a fixture that also carries the parameter, hence a class of its own beside the
// plain fixture.
class ZubMockDeviceRejects : public ZubMockDeviceFixture, public ::testing::WithParamInterface<RejectedCase>
{
};

TEST_P(ZubMockDeviceRejects, WithTheErrorFlagAndAWarning)
{
    BasicHeader command;
    // EXP is set on the command, unlike in the read below, which sets REQ.
    command.setFlag(BasicHeader::EXP, true);
    command.addGenericMsg(BasicHeader::MsgType(GetParam().msgType));
    command.addByteArray(QByteArray::fromHex("0102"));
    LogCapture log;
    const MockDevice::Answer answer = run(withHeader(factory()->activePresetIdCmd(), command));
    EXPECT_TRUE(header(answer).isError());
    // The command's message data stay; no error code is added.
    EXPECT_EQ(header(answer).msgData(), command.msgData());
    EXPECT_TRUE(log.contains(QtWarningMsg, QLatin1String(GetParam().warning)));
}

// Reordering has a warning of its own; the other types share the general one, which gives the type
// in decimal. The last argument names the tests after the cases instead of numbering them.
INSTANTIATE_TEST_SUITE_P(Commands, ZubMockDeviceRejects,
                         ::testing::Values(RejectedCase {"Ping", 0, "Unsupported cmd: 0"},
                                           RejectedCase {"Monitoring", 10, "Unsupported cmd: 10"},
                                           RejectedCase {"Firmware", 11, "Unsupported cmd: 11"},
                                           RejectedCase {"Reorder", 3, "Preset reordering not implemented."}),
                         [](const ::testing::TestParamInfo<RejectedCase> &info) { return info.param.name; });

TEST_F(ZubMockDeviceTest, ATooShortPresetMessageAddressesTheActivePreset)
{
    const std::unique_ptr<DevicePreset> live = amplifierPreset(QStringLiteral("Live"));
    device->setLivePreset(live.get());
    BasicHeader command;
    // REQ makes the message a read, so the answer carries a preset image.
    command.setFlag(BasicHeader::REQ, true);
    command.setMsgType(BasicHeader::MsgPresetTransfer);
    // Two bytes are too few to address a preset. The device logs this and falls back to the active
    // one, so the live image has to be set beforehand.
    command.addByteArray(QByteArray::fromHex("0000"));
    LogCapture log;
    EXPECT_EQ(run(withHeader(factory()->activePresetIdCmd(), command)).second, image(live.get()));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Got broken (too small) msg of type 6")));
}

// The ordinary device operations through the in-process transport.
TEST_F(ZubMockDeviceTest, DeviceOperationsReachTheSimulatedState)
{
    store(Index(0, false), amplifierPreset(QStringLiteral("Zero")).get());
    store(Index(1, false), amplifierPreset(QStringLiteral("One")).get());

    // The end of the request does not yet mean that the device object has taken over the new
    // position, so that is waited for separately.
    ASSERT_TRUE(waitForEnd(device->recallPreset(1, false)).finished);
    ASSERT_TRUE(waitFor([&] { return device->activePresetPosition() == 1; }));

    std::unique_ptr<DevicePreset> read;
    RetrievePresetRequest *retrieve = device->retrievePreset(0, 0);
    ASSERT_TRUE(waitForEnd(retrieve, [&] {
                    // The preset is taken inside the callback, while the request still exists.
                    // Clearing its parent leaves the unique_ptr as the sole owner; otherwise the
                    // parent could delete it too.
                    read.reset(retrieve->preset());
                    read->setParent(nullptr);
                }).finished);
    // Also catches a request that ended without the callback having taken a preset.
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getName(), QStringLiteral("Zero"));

    ASSERT_TRUE(waitForEnd(device->renamePreset(0, QStringLiteral("Renamed"))).finished);
    // As with the recall, the new name reaches the list some time after the request has finished.
    ASSERT_TRUE(waitFor([&] { return device->presetInfoList().name(0) == QStringLiteral("Renamed"); }));

    ASSERT_TRUE(waitForEnd(device->submitDeviceDataExtension(QByteArray::fromHex("01040100"))).finished);
    EXPECT_EQ(device->deviceDataExtension().bytes().left(4), QByteArray::fromHex("01040100"));

    // Preset 1 is the one recalled above, so this erases the active preset. The renamed preset 0
    // is what remains in the list.
    ASSERT_TRUE(waitForEnd(device->erasePreset(1)).finished);
    EXPECT_EQ(device->presetInfoList().names(), QStringList({"Renamed"}));
}

} // namespace
