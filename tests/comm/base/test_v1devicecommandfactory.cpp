/*
 * Checks the V1 command factory byte for byte: each table row holds a lambda that builds commands
 * and a list of what must come out, and one parameterised test runs the rows. Expected bytes leave
 * out the trailing sequence number, which the test reads from the static counter
 * tDevParHeader::sequence before building and appends itself. That counter is shared by the whole
 * process, so no test may assume a start value. Separate tests cover the counter's wrap-around,
 * the payload size field and the command header's getters.
 */
#include "comm/base/v1commandheader.h"
#include "comm/base/v1devicecommandfactory.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <functional>

namespace test_v1devicecommandfactory {

namespace {
// QByteArray::fromHex() turns two digits into one byte. The table joins adjacent literals, so
// "dbda0100" "0100..." is a 4-byte component prefix followed by the header.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The number goes out low byte first: 0x0102 becomes 02 01.
QByteArray seqBytes(quint16 seqNo)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian<quint16>(seqNo, bytes.data());
    return bytes;
}

const ConnectionInfo Reach(QHostAddress("192.168.10.7"));

struct Expected
{
    // The wire bytes without the trailing sequence number.
    QByteArray bytes;
    // In the table 0xFE goes with headers that have no prefix. Other values appear again as the
    // third byte of the dbda prefix, for example 1 in dbda0100 and 0xFF in dbdaff00.
    int component;
    QByteArray payload;
};

struct FactoryCase
{
    const char *name;
    int nComponents;
    // Factory methods returning a single command are wrapped in a list by the lambda, so the test
    // can treat both kinds alike.
    std::function<QList<DeviceCommand>(const V1DeviceCommandFactory &)> build;
    // Order counts, because the test compares by index: the eraseFlash row expects component 1
    // before component 0.
    QList<Expected> expected;
};

// Builds equal data on every call, so the record handed to the factory and the expected payload
// match. Its serialised size is 68 bytes, seen as 4400 in the sendDeviceData row.
tDeviceData record()
{
    tDeviceData data;
    data.setSerial(99);
    data.setName(QStringLiteral("Rack 2"));
    return data;
}

// 600 is 0x0258, which the sendPreset row expects as 5802 in the size field. These constants must
// stay above the table, since objects in one source file are initialised in order of definition.
const QByteArray Image600(600, 'p');
// Spells the guard as hex text with the low byte first, padded to two digits per byte; a guard of
// 0x1234 would give "3412".
const QString Guard = QStringLiteral("%1").arg(tDevParHeader::FirmwareUpdateGuard & 0xFF, 2, 16, QLatin1Char('0'))
    + QStringLiteral("%1").arg(tDevParHeader::FirmwareUpdateGuard >> 8, 2, 16, QLatin1Char('0'));

// clang-format off
// Every command of one case carries the same sequence number: the header counter's value when the case began.
const FactoryCase Cases[] = {
    {"retrievePresetSingleComponent", 1, [](const auto &f) { return QList<DeviceCommand> {f.retrievePresetCmd(3, 0, false)}; },
     {{hex("0100050000ffff030000"), 0xFE, {}}}},
    {"retrievePresetOfComponent", 2, [](const auto &f) { return QList<DeviceCommand> {f.retrievePresetCmd(3, 1, true)}; },
     {{hex("dbda0100" "0100050000ffff030000"), 1, {}}}},
    {"sendPreset", 1, [](const auto &f) { return QList<DeviceCommand> {f.sendPresetCmd(4, Image600, 0, false)}; },
     {{hex("0100040000ffff045802"), 0xFE, Image600}}},
    {"erasePreset", 1, [](const auto &f) { return QList<DeviceCommand> {f.erasePresetCmd(5, true)}; },
     {{hex("32000000ffffff050000"), 0xFE, {}}}},
    {"recallPresetSilent", 1, [](const auto &f) { return QList<DeviceCommand> {f.recallPresetCmd(5, true, false)}; },
     {{hex("2f000000ffffff050100"), 0xFE, {}}}},
    {"sendDeviceData", 2, [](const auto &f) { return f.sendDeviceDataCmds(record(), hex("ffee"), false); },
     {{hex("dbda0000" "2d000400ffffffff4400"), 0, record().toByteArray()},
      {hex("dbda0100" "2d000400ffffffff4400"), 1, record().toByteArray()}}},
    {"retrieveDeviceData", 2, [](const auto &f) { return f.retrieveDeviceDataCmds(); },
     {{hex("2d000500ffffffff0000"), 0xFE, {}}}},
    {"reorderPresets", 2, [](const auto &f) { return f.reorderPresetsCmd(hex("020100")); },
     {{hex("dbda0000" "2e00040001ffffff0300"), 0, hex("020100")},
      {hex("dbda0100" "2e00040001ffffff0300"), 1, hex("020100")}}},
    {"activePresetId", 2, [](const auto &f) { return QList<DeviceCommand> {f.activePresetIdCmd()}; },
     {{hex("dbda0000" "2f000100ffffffff0000"), 0, {}}}},
    {"retrievePresetList", 2, [](const auto &f) { return f.retrievePresetListCmds(); },
     {{hex("dbda0000" "2e000500ffffffff0000"), 0, {}}}},
    {"eraseFlash", 2, [](const auto &f) { return f.eraseFlashCmds(); },
     {{hex("dbda0100" "31000000ffffffff0000"), 1, {}}, {hex("dbda0000" "31000000ffffffff0000"), 0, {}}}},
    {"liveModePulse", 2, [](const auto &f) { return QList<DeviceCommand> {f.liveModePulseCmd(1000, 10)}; },
     {{hex("dbdaff00" "340000000a000000e803"), 0xFF, {}}}},
    {"switchToBootloader", 2, [](const auto &f) { return QList<DeviceCommand> {f.switchToBootloaderCmd(false)}; },
     {{hex("00000000ffffffff") + QByteArray::fromHex(Guard.toLatin1()), 0xFE, {}}}},
};
// clang-format on

class V1DeviceCommandFactoryCommands : public ::testing::TestWithParam<FactoryCase>
{
};
} // namespace

TEST_P(V1DeviceCommandFactoryCommands, BuildsTheCommandByteForByte)
{
    const FactoryCase &c = GetParam();
    const V1DeviceCommandFactory factory(Reach, c.nComponents);
    // Must be read before build(), because building the commands moves the counter on.
    const quint16 seqNo = tDevParHeader::sequence.load();
    const QList<DeviceCommand> commands = c.build(factory);
    // Stops the test on a wrong count, since the loop indexes both lists with the same i.
    ASSERT_EQ(commands.size(), c.expected.size());
    for (int i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(i);
        const DeviceCommand &cmd = commands[i];
        ASSERT_TRUE(cmd.header);
        // Comparing hex text makes a mismatch readable in the failure output.
        EXPECT_EQ(cmd.header->data().toHex(), (c.expected[i].bytes + seqBytes(seqNo)).toHex());
        EXPECT_EQ(cmd.header->seqNo(), seqNo);
        EXPECT_EQ(cmd.header->componentId(), c.expected[i].component);
        EXPECT_EQ(cmd.header->protocolVersion(), AbstractHeader::V1);
        EXPECT_EQ(cmd.payload, c.expected[i].payload);
        EXPECT_EQ(cmd.connectionInfo, Reach);
        EXPECT_EQ(cmd.cmdTimeout_ms, 500);
        EXPECT_EQ(cmd.blockTimeout_ms, 500);
    }
    // A whole case uses up one number, however many commands it yields. The cast keeps the check
    // right at the wrap: 0xFFFF + 1 is 65536 as int, but 0 as quint16.
    EXPECT_EQ(tDevParHeader::sequence.load(), quint16(seqNo + 1));
}

// GoogleTest requires these names to be unique and made of letters, digits or underscores, which
// applies to any row added to the table.
INSTANTIATE_TEST_SUITE_P(V1DeviceCommandFactory, V1DeviceCommandFactoryCommands, ::testing::ValuesIn(Cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(V1DeviceCommandFactory, FirmwareUploadGivesNoCommandsAndWarns)
{
    LogCapture log;
    const V1DeviceCommandFactory factory(Reach, 1);
    EXPECT_TRUE(factory.uploadFirmwareCmds(QByteArray(10, 'x'), false, 0).isEmpty());
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Use TFTP instead")));
}

// Bytes 8 and 9 hold the value, as long as no 4-byte component prefix comes first. An empty
// payload leaves the preset 7 in place; 0x0123 bytes of payload replace it with 23 01.
TEST(V1DeviceCommandFactory, FromDevParHeaderPutsThePayloadSizeIntoTheValue)
{
    const V1DeviceCommandFactory factory(Reach, 1);
    tDevParHeader header(Qel::Parametertype(15), false, false);
    header.value = 7;
    EXPECT_EQ(factory.fromDevParHeader(header, {}, 0).header->data().mid(8, 2), hex("0700"));
    EXPECT_EQ(factory.fromDevParHeader(header, QByteArray(0x0123, 'x'), 0).header->data().mid(8, 2), hex("2301"));
}

TEST(tDevParHeader, EveryHeaderTakesTheNextNumberOfTheSharedCounter)
{
    const quint16 saved = tDevParHeader::sequence.load();
    // With the counter at its maximum, the ping takes 0xFFFF and the next header gets 0.
    tDevParHeader::sequence = 0xFFFF;
    const tDevParHeader last = tDevParHeader::createPing();
    const tDevParHeader wrapped(Qel::ParPresetList, true, true);
    EXPECT_EQ(last.seqNo, 0xFFFF);
    EXPECT_EQ(wrapped.seqNo, 0);
    EXPECT_EQ(wrapped.toByteArray().toHex(), hex("2e000500ffffffff00000000").toHex());
    EXPECT_TRUE(wrapped.isRequest());
    EXPECT_TRUE(wrapped.isBlockTransfer());
    EXPECT_FALSE(last.isRequest());
    // The checks above are non-fatal, so the shared counter is restored even when one of them
    // fails.
    tDevParHeader::sequence = saved;
}

TEST(V1CommandHeader, AnswersAsACommand)
{
    tDevParHeader devPar = tDevParHeader::createRetrievePresetHeader(2);
    const V1CommandHeader header(devPar, 3);
    EXPECT_EQ(header.protocolVersion(), AbstractHeader::V1);
    EXPECT_FALSE(header.isFinalResponse());
    EXPECT_FALSE(header.isError());
    EXPECT_TRUE(header.isRequest());
    EXPECT_TRUE(header.isBlockTransfer());
    // The flag bytes of this header are 05 00, so bits 0 and 2 are set; bit 16 lies beyond them
    // and reads as false.
    EXPECT_TRUE(header.isFlagSet(0));
    EXPECT_FALSE(header.isFlagSet(1));
    EXPECT_TRUE(header.isFlagSet(2));
    EXPECT_FALSE(header.isFlagSet(16));
    EXPECT_EQ(header.uniqueId(), 0xFFFFFFFFu);
    EXPECT_EQ(header.deviceError().code, quint32(DeviceError::NoErrorCode));
    EXPECT_EQ(header.msgType(), Qel::ParPreset);
    // Wrapping a header keeps its number and does not draw a new one from the counter.
    EXPECT_EQ(header.seqNo(), devPar.seqNo);
    EXPECT_EQ(header.componentId(), 3);
    EXPECT_TRUE(header.msgData().isEmpty());
    EXPECT_EQ(header.data().left(4), hex("dbda0300"));
    // Component 0xFE adds no prefix, so the bytes are those of the bare header.
    EXPECT_EQ(V1CommandHeader(devPar, 0xFE).data(), devPar.toByteArray());
}

} // namespace test_v1devicecommandfactory
