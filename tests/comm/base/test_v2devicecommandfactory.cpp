/*
 * Checks the bytes and bookkeeping of the commands that a second-generation device factory builds.
 * A table pairs a builder lambda with the expected header array and payload, and one parameterised
 * test runs each entry against a new factory. The single tests after it cover the wrap of the
 * sequence number, a factory without components, a replaced connection, a caller's own header and
 * the choice of factory class by protocol version. Building a command advances the counter even on
 * a const factory, so the order of calls decides the expected numbers.
 */
#include "comm/base/v1devicecommandfactory.h"
#include "comm/base/v2devicecommandfactory.h"

#include <gtest/gtest.h>

#include <functional>

namespace test_v2devicecommandfactory {

namespace {
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The step of 7 shares no factor with 256, so the values, cut to one byte, repeat only after 256
// positions. Seed 3 gives 3, 10, 17 and so on, and a payload shifted by a few bytes would not
// compare equal.
QByteArray bytesOf(int size, char seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}

// The expected bytes of sendDeviceDataRecord come from this record's own toByteArray(), so that
// case checks where the record sits in the message and not how it is encoded.
tDeviceData record()
{
    tDeviceData data;
    data.setTypeId(0x1234);
    data.setSerial(4711);
    data.setName(QStringLiteral("Stage left"));
    return data;
}

const ConnectionInfo Reach(SerialPortInfo::fromPath("/dev/ttyACM3"));
// The table below copies this image and Firmware while it is initialised. Namespace-scope objects
// of one source file are initialised in order of definition, so both must stay above it.
const QByteArray Image1000 = bytesOf(1000, 3);
const QByteArray Firmware = bytesOf(700, 11);

// Worked example, retrievePresetCmd(3, 1, true): bytes 8 and 9 hold the sequence number, low byte
// first, byte 10 holds component 1, and the message data 01 00 03 00 after the 12 header bytes
// carries the true flag and preset 3.
struct Expected
{
    // The header array: 12 header bytes and the message data, sequence number included.
    QByteArray bytes;
    // Compared apart from the header array, which holds its length right after the 12 header
    // bytes: e8 03 00 00 is 1000 for Image1000, and sendPresetEmpty still has a zero length there.
    QByteArray payload;
};

struct FactoryCase
{
    const char *name;
    // Decides how many commands a per-component message becomes: retrieveDeviceData with 3 gives
    // components 0, 1 and 2 with numbers 5000 to 5002, while reorderPresets with 2 still gives one
    // command, addressed to ff.
    int nComponents;
    std::function<QList<DeviceCommand>(const V2DeviceCommandFactory &)> build;
    QList<Expected> expected;
};

// clang-format off
// Every factory below starts at sequence number 5000 (88 13).
const FactoryCase Cases[] = {
    {"retrievePreset", 1, [](const auto &f) { return QList<DeviceCommand> {f.retrievePresetCmd(3, 1, true)}; },
     {{hex("060106000000000088130100" "01000300"), {}}}},
    {"sendPreset", 1, [](const auto &f) { return QList<DeviceCommand> {f.sendPresetCmd(3, Image1000, 0, false)}; },
     {{hex("060112000000000088130000" "e8030000" "00000300"), Image1000}}},
    {"sendPresetEmpty", 1, [](const auto &f) { return QList<DeviceCommand> {f.sendPresetCmd(9, {}, 2, true)}; },
     {{hex("060112000000000088130200" "00000000" "01000900"), {}}}},
    {"erasePreset", 1, [](const auto &f) { return QList<DeviceCommand> {f.erasePresetCmd(7, true)}; },
     {{hex("05010200000000008813ff00" "01000700"), {}}}},
    {"recallSilentUser", 1, [](const auto &f) { return QList<DeviceCommand> {f.recallPresetCmd(7, true, true)}; },
     {{hex("04010200000000008813ff00" "01020700"), {}}}},
    {"recallFactory", 1, [](const auto &f) { return QList<DeviceCommand> {f.recallPresetCmd(2, false, false)}; },
     {{hex("04010200000000008813ff00" "00000200"), {}}}},
    {"sendDeviceDataExtensionOnly", 2, [](const auto &f) { return f.sendDeviceDataCmds(record(), hex("aabbcc"), true); },
     {{hex("02010200000000008813ff00" "0100" "aabbcc"), {}}}},
    {"sendDeviceDataRecord", 2, [](const auto &f) { return f.sendDeviceDataCmds(record(), hex("aabbcc"), false); },
     {{hex("02010200000000008813ff00" "0000") + record().toByteArray() + hex("aabbcc"), {}}}},
    {"retrieveDeviceData", 3, [](const auto &f) { return f.retrieveDeviceDataCmds(); },
     {{hex("020106000000000088130000" "00000000"), {}},
      {hex("020106000000000089130100" "00000000"), {}},
      {hex("02010600000000008a130200" "00000000"), {}}}},
    {"reorderPresets", 2, [](const auto &f) { return f.reorderPresetsCmd(hex("030102")); },
     {{hex("03010200000000008813ff00" "01000000" "030102"), {}}}},
    {"activePresetId", 2, [](const auto &f) { return QList<DeviceCommand> {f.activePresetIdCmd()}; },
     {{hex("040106000000000088130000" "00000000"), {}}}},
    {"retrievePresetList", 3, [](const auto &f) { return f.retrievePresetListCmds(); },
     {{hex("030106000000000088130000" "00000000"), {}},
      {hex("030106000000000089130100" "00000000"), {}},
      {hex("03010600000000008a130200" "00000000"), {}}}},
    {"eraseFlash", 2, [](const auto &f) { return f.eraseFlashCmds(); },
     {{hex("07010200000000008813ff00" "00000000"), {}}}},
    {"liveModePulse", 1, [](const auto &f) { return QList<DeviceCommand> {f.liveModePulseCmd(0x1234, 5)}; },
     {{hex("09010200000000008813ff00" "0000341205000000"), {}}}},
    {"uploadFirmwareEveryComponent", 2, [](const auto &f) { return f.uploadFirmwareCmds(Firmware, false, 0xFF); },
     {{hex("0b0112000000000088130000" "bc020000" "00000000"), Firmware},
      {hex("0b0112000000000089130100" "bc020000" "00000000"), Firmware}}},
    {"uploadBootloaderOneComponent", 2, [](const auto &f) { return f.uploadFirmwareCmds(Firmware, true, 1); },
     {{hex("0b0112000000000088130100" "bc020000" "01000000"), Firmware}}},
    {"bootloaderWholeDevice", 1, [](const auto &f) { return QList<DeviceCommand> {f.switchToBootloaderCmd(true)}; },
     {{hex("0c010200000000008813fe00" "01000000"), {}}}},
    {"bootloaderDeviceLevel", 1, [](const auto &f) { return QList<DeviceCommand> {f.switchToBootloaderCmd(false)}; },
     {{hex("0c010200000000008813ff00" "00000000"), {}}}},
};
// clang-format on

class V2DeviceCommandFactoryCommands : public ::testing::TestWithParam<FactoryCase>
{
};
} // namespace

// Besides the bytes, the commands are checked for what travels beside the header: the reach, no
// fixed local address and the 500 ms time-outs.
TEST_P(V2DeviceCommandFactoryCommands, BuildsTheCommandByteForByte)
{
    const FactoryCase &c = GetParam();
    const V2DeviceCommandFactory factory(Reach, c.nComponents, 5000);
    const QList<DeviceCommand> commands = c.build(factory);
    // Must stop here on a mismatch, since the loop indexes c.expected with the positions of
    // commands.
    ASSERT_EQ(commands.size(), c.expected.size());
    for (int i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(i);
        const DeviceCommand &cmd = commands[i];
        ASSERT_TRUE(cmd.header);
        EXPECT_EQ(cmd.header->data().toHex(), c.expected[i].bytes.toHex());
        EXPECT_EQ(cmd.payload, c.expected[i].payload);
        EXPECT_EQ(cmd.header->protocolVersion(), AbstractHeader::V2);
        EXPECT_EQ(cmd.connectionInfo, Reach);
        EXPECT_TRUE(cmd.localIp.isNull());
        EXPECT_EQ(cmd.cmdTimeout_ms, 500);
        EXPECT_EQ(cmd.blockTimeout_ms, 500);
    }
    // One number is used up per command: three commands from 5000 leave 5003 as the next.
    EXPECT_EQ(factory.nextSeqNo(), 5000 + commands.size());
}

INSTANTIATE_TEST_SUITE_P(V2DeviceCommandFactory, V2DeviceCommandFactoryCommands, ::testing::ValuesIn(Cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The number is 16 bits wide, so 0xFFFF is followed by 0.
TEST(V2DeviceCommandFactory, SequenceNumbersAscendAndWrap)
{
    const V2DeviceCommandFactory factory(Reach, 1, 0xFFFE);
    EXPECT_EQ(factory.activePresetIdCmd().header->seqNo(), 0xFFFE);
    EXPECT_EQ(factory.activePresetIdCmd().header->seqNo(), 0xFFFF);
    EXPECT_EQ(factory.activePresetIdCmd().header->seqNo(), 0);
    EXPECT_EQ(factory.activePresetIdCmd().header->seqNo(), 1);

    // Each factory counts on its own.
    const V2DeviceCommandFactory other(Reach, 1, 5000);
    EXPECT_EQ(other.activePresetIdCmd().header->seqNo(), 5000);
    EXPECT_EQ(other.activePresetIdCmd().header->seqNo(), 5001);
    // Four numbers were taken before the other factory was used, so this one goes on at 2.
    EXPECT_EQ(factory.activePresetIdCmd().header->seqNo(), 2);
}

// With no components a per-component request yields an empty list and uses up no sequence number.
// Raising the count takes effect on the next call.
TEST(V2DeviceCommandFactory, ToEachComponentNeedsComponents)
{
    V2DeviceCommandFactory factory(Reach, 0, 0);
    EXPECT_TRUE(factory.retrieveDeviceDataCmds().isEmpty());
    EXPECT_EQ(factory.nextSeqNo(), 0);
    factory.setNComponents(2);
    EXPECT_EQ(factory.nComponents(), 2);
    EXPECT_EQ(factory.retrieveDeviceDataCmds().size(), 2);
}

// A replaced connection appears in the next command without the need for a new factory.
TEST(V2DeviceCommandFactory, CommandsCarryTheReachSetLast)
{
    V2DeviceCommandFactory factory(Reach, 1, 0);
    const ConnectionInfo network(QHostAddress("192.168.0.5"));
    factory.setConnectionInfo(network);
    EXPECT_EQ(factory.connectionInfo(), network);
    EXPECT_EQ(factory.eraseFlashCmds().constFirst().connectionInfo, network);
}

// The five data bytes follow the 12 header bytes directly, with no payload length between them.
// The factory puts in its sequence number, 0x0102 as 02 01, while type, flag and component fe stay
// as the caller set them.
TEST(V2DeviceCommandFactory, FromBasicHeaderLeavesCommandsWithoutPayloadAlone)
{
    const V2DeviceCommandFactory factory(Reach, 1, 0x0102);
    BasicHeader header;
    header.setMsgType(BasicHeader::MsgLiveCommand);
    header.setFlag(BasicHeader::EXP, true);
    header.setComponentId(0xFE);
    header.addByteArray(hex("0102030405"));
    const DeviceCommand cmd = factory.fromBasicHeader(header, {});
    EXPECT_EQ(cmd.header->data().toHex(),
              hex("01010200000000000201fe00"
                  "0102030405")
                  .toHex());
    // The caller's header is a copy: it keeps its own sequence number.
    EXPECT_EQ(header.seqNo(), 0);
}

TEST(AbstractDeviceCommandFactory, CreatesTheFactoryOfTheGeneration)
{
    const auto v2 = AbstractDeviceCommandFactory::createDeviceCommandFactory(AbstractHeader::V2, Reach, 2, 5000);
    ASSERT_TRUE(dynamic_cast<V2DeviceCommandFactory *>(v2.get()));
    EXPECT_EQ(v2->protocolVersion(), AbstractHeader::V2);
    EXPECT_EQ(v2->nComponents(), 2);
    EXPECT_EQ(v2->connectionInfo(), Reach);
    EXPECT_EQ(v2->activePresetIdCmd().header->seqNo(), 5000);

    const auto v1 = AbstractDeviceCommandFactory::createDeviceCommandFactory(AbstractHeader::V1, Reach, 3, 5000);
    ASSERT_TRUE(dynamic_cast<V1DeviceCommandFactory *>(v1.get()));
    EXPECT_EQ(v1->protocolVersion(), AbstractHeader::V1);
    EXPECT_EQ(v1->nComponents(), 3);
    EXPECT_EQ(v1->activePresetIdCmd().header->protocolVersion(), AbstractHeader::V1);
}

} // namespace test_v2devicecommandfactory
