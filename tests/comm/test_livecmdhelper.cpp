/*
 * Checks how values in a preset tree become live commands of two wire generations, and how those
 * commands are sent. One table lists addresses with the bytes and texts expected for them, and two
 * parameterized suites run over it, each test on a fresh preset filled by the row's own function.
 * Separate tests cover values out of range, address depth, missing items and group texts. The last
 * tests queue requests on a fake transport and compare what arrives there. First-generation
 * headers take their number from a static counter, so tests that check it read it before they
 * build.
 */
#include "fakecommunicator.h"
#include "requestspies.h"
#include "testdevice.h"

#include "comm/base/basicheader.h"
#include "comm/livecmdhelper.h"
#include "comm/simplecommandrequest.h"
#include "preset/devicepreset.h"
#include "preset/embeddedpresetdescriptions.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/routingmatrix.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "support/eventloop.h"
#include "support/logcapture.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

using QelComm::V2LiveCmd;
using namespace TuvTags;

namespace {

// The Sorrelby family's test description: microphone inputs, open-mic controllers, compressors, a routing matrix.
const PresetDescription &sorrelby()
{
    // Loaded on the first call and kept until the program ends, so the pointers handed to presets
    // stay valid.
    static const PresetDescription description(testDataPath("/binary/sorrelby/sorrelby.xml"));
    return description;
}

// 4 inputs with 3 EQs, 3 outputs with 3 EQs.
struct SorrelbyPreset
{
    // A build for a missing item throws, so the counts have to cover the highest indices the tests
    // use: input 3 of 4, output 1 of 3, EQ 2 of 3. The initializer of preset has already run when
    // this body starts.
    SorrelbyPreset()
    {
        preset.setNChildren(deviceAddress(), Input, 4);
        preset.setNOutputs(3);
        // Comes after the inputs are created, because each address names one of them.
        for (int i = 0; i < 4; ++i)
            preset.setNChildren(TreeItemAddress {TuvTags::Device, Input, i}, Eq, 3);
        for (int o = 0; o < 3; ++o)
            preset.setNChildren(outputAddress(o), Eq, 3);
    }

    DevicePreset preset {&sorrelby()};
};

// Amplifier presets carry crossover filters.
struct AmplifierPreset
{
    AmplifierPreset()
    {
        preset.setNOutputs(3);
        // Only output 2 gets filters, enough for the one amplifier row, which addresses filter 1
        // there.
        preset.setNChildren(outputAddress(2), Filter, 2);
    }

    DevicePreset preset {&EmbeddedPresetDescriptions::amplifier()};
};

QByteArray hex(const char *text)
{
    // The spaces only group the bytes for the reader: "01 03" becomes two bytes.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray v1Bytes(const tDevParHeader &header)
{
    return header.toByteArray();
}

// One row serves both generations: amplifier picks the preset, setUp writes the value, and the
// remaining fields hold what each generation must make of it.
struct LiveCase
{
    const char *name;
    bool amplifier;
    TreeItemAddress address;
    std::function<void(DevicePreset &)> setUp;
    // First generation: type, parameter bytes 4 to 7 and value; no type for a case of the second generation only.
    std::optional<quint16> v1Type;
    // For device addresses these are code and index of the first level, then of the second: 02 01
    // 05 02 is output 1, EQ 2. FF FF stands where there is no second level or it has no code. A
    // crosspoint has its two indices in bytes 1 and 2 instead.
    const char *v1Params;
    quint16 v1Value;
    // Second generation: the 16 message bytes, the payload and the debug text.
    const char *v2Msg;
    // Zero-terminated text, empty for numeric values.
    const char *v2Payload;
    const char *v2Text;
};

void writeValue(DevicePreset &preset, const TreeItemAddress &address, const QVariant &value)
{
    preset.writeValue(address, value);
}

// The 16 bytes of v2Msg are two leading bytes, five pairs of level code and index with the deepest
// level first, and a 32-bit little-endian value. Byte 0 is 01 in the text row, where the value
// gives the payload's length: 5 for "Hall" and its terminator.
const LiveCase LiveCases[] = {
    {"inputMute",
     false,
     {TuvTags::Device, Input, 3, Mute},
     [](DevicePreset &p) {
         // True travels as 1. The pairs read upwards: 09 00 is the mute, 01 03 is input 3, and the
         // device itself takes no pair.
         writeValue(p, {TuvTags::Device, Input, 3, Mute}, true);
     },
     11,
     "01 03 FF FF",
     1,
     "00 00 09 00 01 03 00 00 00 00 00 00 01 00 00 00",
     "",
     "[9, 0][1, 3] -> 1"},
    // Gain -6 dB: factor 10, offset 800.
    {"outputEqGain",
     false,
     {TuvTags::Device, Output, 1, Eq, 2, Gain},
     [](DevicePreset &p) {
         // -6 * 10 + 800 = 740, or 0x02E4, which stands as E4 02 in the message.
         writeValue(p, {TuvTags::Device, Output, 1, Eq, 2, Gain}, -6.0);
     },
     15,
     "02 01 05 02",
     740,
     "00 00 04 00 03 02 02 01 00 00 00 00 E4 02 00 00",
     "",
     "[4, 0][3, 2][2, 1] -> 740"},
    // On, -6 dB, 12 ms: 57 | 12 << 6 | 0x8000.
    {"crosspoint", false, RoutingMatrix::addressForItem(1, 2),
     [](DevicePreset &p) { p.routingMatrix()->setData(1, 2, -6.0, 0.012, true, false); }, 37, "00 01 02 FF", 0x8339,
     "00 00 10 00 02 02 01 01 00 00 00 00 39 83 00 00", "", "[16, 0][2, 2][1, 1] -> 33593"},
    // Outside the matrix: a zero crosspoint (off, 0 dB), indices cut to their low 8 bits.
    {"crosspointOutsideTheMatrix", false, RoutingMatrix::addressForItem(300, 1), [](DevicePreset &) {}, 37,
     "00 2C 01 FF", 0x003F, "00 00 10 00 02 01 01 2C 00 00 00 00 3F 00 00 00", "", "[16, 0][2, 1][1, 44] -> 63"},
    // Text travels in the second generation only.
    {"deviceName",
     false,
     {TuvTags::Device, Name},
     [](DevicePreset &p) { p.setName(QStringLiteral("Hall")); },
     std::nullopt,
     "",
     0,
     "01 00 11 00 00 00 00 00 00 00 00 00 05 00 00 00",
     "48 61 6C 6C 00",
     "[17, 0] -> Hall"},
    // -50 dB: factor 2, offset 120.
    {"compressorThreshold",
     false,
     {TuvTags::Device, Input, 2, Compressor, 0, Threshold},
     [](DevicePreset &p) {
         // -50 * 2 + 120 = 20, or 0x14. The compressor's index 0 still takes a pair of its own, 26
         // 00.
         writeValue(p, {TuvTags::Device, Input, 2, Compressor, 0, Threshold}, -50.0);
     },
     54,
     "01 02 06 00",
     20,
     "00 00 27 00 26 00 01 02 00 00 00 00 14 00 00 00",
     "",
     "[39, 0][38, 0][1, 2] -> 20"},
    // -45 dB: factor 1, a negative device integer, which travels as its two's complement.
    {"activityThreshold",
     false,
     {TuvTags::Device, OpenMicControl, 1, ActivityThreshold},
     [](DevicePreset &p) {
         // In 16 bits -45 is 65536 - 45 = 0xFFD3, in 32 bits 0xFFFFFFD3. The debug text prints the
         // field unsigned, hence 4294967251.
         writeValue(p, {TuvTags::Device, OpenMicControl, 1, ActivityThreshold}, -45.0);
     },
     35,
     "03 01 FF FF",
     0xFFD3,
     "00 00 1E 00 1B 01 00 00 00 00 00 00 D3 FF FF FF",
     "",
     "[30, 0][27, 1] -> 4294967251"},
    {"openMicControl",
     false,
     {TuvTags::Device, OpenMicControl, 1, TimeToRise},
     [](DevicePreset &p) {
         // Goes out unscaled: 250 is 0xFA.
         writeValue(p, {TuvTags::Device, OpenMicControl, 1, TimeToRise}, 250);
     },
     33,
     "03 01 FF FF",
     250,
     "00 00 1C 00 1B 01 00 00 00 00 00 00 FA 00 00 00",
     "",
     "[28, 0][27, 1] -> 250"},
    // Neither generation knows the limiter's tags: type 0xFFFF, and level codes 0 that end the list.
    {"tagsWithoutCodes",
     false,
     {TuvTags::Device, Output, 0, Peaklimiter, 0, Powerthreshold},
     [](DevicePreset &) {},
     0xFFFF,
     "02 00 FF FF",
     1000,
     "00 00 00 00 00 00 02 00 00 00 00 00 E8 03 00 00",
     "",
     " -> 1000"},
    {"amplifierFilter",
     true,
     {TuvTags::Device, Output, 2, Filter, 1, Frequency},
     [](DevicePreset &p) {
         // The device integer is twice the frequency here: 120 becomes 240, or 0xF0.
         writeValue(p, {TuvTags::Device, Output, 2, Filter, 1, Frequency}, 120.0);
     },
     16,
     "02 02 07 01",
     240,
     "00 00 06 00 0D 01 02 02 00 00 00 00 F0 00 00 00",
     "",
     "[6, 0][13, 1][2, 2] -> 240"},
};

// Both presets are built for every test, but only the one the row selects is filled and read.
class LiveCommands : public ::testing::TestWithParam<LiveCase>
{
protected:
    // Members are constructed before this body and GetParam() already works here, so preset()
    // returns a finished object although it is declared further down.
    LiveCommands() { GetParam().setUp(preset()); }

    DevicePreset &preset() { return GetParam().amplifier ? amplifier.preset : sorrelbyPreset.preset; }

    SorrelbyPreset sorrelbyPreset;
    AmplifierPreset amplifier;
};

std::string caseName(const ::testing::TestParamInfo<LiveCase> &info)
{
    // GoogleTest takes letters, digits and underscores here and needs each name to be unique
    // within the suite, so LiveCase::name has to keep to that.
    return info.param.name;
}

using LiveCommandsV1 = LiveCommands;
using LiveCommandsV2 = LiveCommands;

std::vector<LiveCase> v1Cases()
{
    std::vector<LiveCase> cases;
    for (const LiveCase &c : LiveCases) {
        // Leaves out the text row. The Header test relies on this when it dereferences v1Type
        // without a check.
        if (c.v1Type)
            cases.push_back(c);
    }
    return cases;
}

} // namespace

TEST_P(LiveCommandsV1, Header)
{
    const LiveCase &c = GetParam();
    LogCapture log;
    // Building uses the current number and then advances the counter, so it has to be read first.
    const quint16 seqNo = tDevParHeader::sequence;
    const tDevParHeader header = QelComm::buildV1LiveCmd(c.address, &preset());
    EXPECT_EQ(header.type, *c.v1Type);
    EXPECT_EQ(header.flags, 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(header.params), 4), hex(c.v1Params));
    EXPECT_EQ(header.value, c.v1Value);
    EXPECT_EQ(header.seqNo, seqNo);
    // seqNo + 1 is computed as int; the cast makes 65535 be followed by 0 instead of 65536.
    EXPECT_EQ(tDevParHeader::sequence, quint16(seqNo + 1));
    // The warning has to appear for the row with type 0xFFFF and must be absent in the others.
    EXPECT_EQ(log.contains(QtWarningMsg, QStringLiteral("Cannot translate item of type")), *c.v1Type == 0xFFFF);
}

TEST_P(LiveCommandsV2, Message)
{
    const LiveCase &c = GetParam();
    const V2LiveCmd cmd = QelComm::buildV2LiveCmd(c.address, &preset(), false);
    // Compared as spaced hex text so that a mismatch prints readable bytes.
    EXPECT_EQ(cmd.first.toByteArray().toHex(' '), hex(c.v2Msg).toHex(' '));
    EXPECT_EQ(cmd.second, hex(c.v2Payload));
    // Printing stops at the first level code 0. In the limiter row pair 2 still holds output 0,
    // but pair 0 is empty, so no level is printed at all.
    EXPECT_EQ(QelComm::printV2LiveCmd(cmd), QLatin1String(c.v2Text));
}

TEST_P(LiveCommandsV2, FlagSetsBit0OfByte1Only)
{
    const LiveCase &c = GetParam();
    QByteArray expected = hex(c.v2Msg);
    // Every row has 00 in this byte, so replacing it yields the full expectation. Byte 0 must keep
    // its value, which the text row shows with its 01.
    expected[1] = 0x01;
    EXPECT_EQ(QelComm::buildV2LiveCmd(c.address, &preset(), true).first.toByteArray().toHex(' '), expected.toHex(' '));
}

INSTANTIATE_TEST_SUITE_P(QelComm, LiveCommandsV1, ::testing::ValuesIn(v1Cases()), caseName);
// Runs all rows, including the text one that v1Cases() leaves out. The prefix is the same as
// above; the suite names keep the tests apart.
INSTANTIATE_TEST_SUITE_P(QelComm, LiveCommandsV2, ::testing::ValuesIn(LiveCases), caseName);

TEST(QelComm, FirstTagOtherThanDeviceOrMatrixGivesATypeZeroCommandAndAWarning)
{
    SorrelbyPreset p;
    LogCapture log;
    const tDevParHeader header = QelComm::buildV1LiveCmd(
        TreeItemAddress {QStringLiteral("context"), QStringLiteral("base-preset")}, &p.preset);
    // Levels written without an index appear as [0] in the address text.
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Cannot build v1 cmd for addr /context[0]/base-preset[0]")));
    EXPECT_EQ(header.type, 0);
    EXPECT_EQ(header.flags, 0);
    EXPECT_EQ(header.value, 0);
    // The call returns a header instead of throwing, with none of the parameter bytes filled in.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(header.params), 4), hex("FF FF FF FF"));
}

// The 16-bit value field carries -32768 .. 65535; a device integer beyond wraps into another value, so it is
// refused before it takes a sequence number, as is a value outside its item's range in either generation.
struct V1RangeCase
{
    const char *name;
    TreeItemAddress address;
    double value;
    // Holds the value field when the build must succeed; when empty, the build must throw.
    std::optional<quint16> expected;
    // Why a refused value is refused; the second generation refuses it too unless it is the 16 bits.
    const char *refusal;
};

class V1ValueRange : public ::testing::TestWithParam<V1RangeCase>
{
};

TEST_P(V1ValueRange, ValuesBeyond16BitsAreRefused)
{
    const V1RangeCase &c = GetParam();
    SorrelbyPreset p;
    // Stands outside the expected throws: the preset itself takes a value beyond the item's range,
    // and only building a command refuses it.
    p.preset.writeValue(c.address, c.value);
    // Starts after the write, so that only messages from the build count.
    LogCapture log;
    const quint16 seqNo = tDevParHeader::sequence;
    if (c.expected) {
        EXPECT_EQ(QelComm::buildV1LiveCmd(c.address, &p.preset).value, *c.expected);
        EXPECT_EQ(log.count(QtWarningMsg), 0);
        return;
    }
    EXPECT_THROW(QelComm::buildV1LiveCmd(c.address, &p.preset), ValueOutOfRange);
    EXPECT_TRUE(log.contains(QtWarningMsg, QString::fromLatin1(c.refusal)));
    EXPECT_EQ(tDevParHeader::sequence, seqNo);
    // The wording picks the branch, so the table has to use exactly this string for values that
    // are within the item's range but too large for the first generation.
    if (QString::fromLatin1(c.refusal) == QLatin1String("does not fit 16 bits")) {
        // The second generation carries the whole integer.
        EXPECT_EQ(qint32(QelComm::buildV2LiveCmd(c.address, &p.preset, false).first.value),
                  p.preset.itemForAddress(c.address)->binaryExportValue());
    } else {
        EXPECT_THROW(QelComm::buildV2LiveCmd(c.address, &p.preset, false), ValueOutOfRange);
    }
}

// Quality can reach the unsigned limit inside its own range: 65535 / 400 = 163.8375 still fits and
// 65536 / 400 = 163.84 does not, while 1000 gives 400000.
const TreeItemAddress EqQuality {TuvTags::Device, Input, 0, Eq, 1, Quality};
// Gain covers only 0 to 1000 as a device integer, since -80 * 10 + 800 = 0 and 20 * 10 + 800 =
// 1000. The values below its range give -32768 and -32769, one on each side of the 16-bit limit,
// yet both must be refused for the range.
const TreeItemAddress EqGain {TuvTags::Device, Input, 0, Eq, 1, Gain};

// Quality: factor 400, 0.1 to 1000. Gain: factor 10, offset 800, -80 to 20 dB.
INSTANTIATE_TEST_SUITE_P(
    QelComm, V1ValueRange,
    ::testing::Values(
        V1RangeCase {"largestUnsigned", EqQuality, 65535 / 400.0, 0xFFFF, ""},
        V1RangeCase {"aboveUnsigned", EqQuality, 65536 / 400.0, std::nullopt, "does not fit 16 bits"},
        V1RangeCase {"farAbove", EqQuality, 1000.0, std::nullopt, "does not fit 16 bits"},
        V1RangeCase {"lowestGain", EqGain, -80.0, 0, ""},
        // Once sent as 0x8000 and 0x7FFF: a gain far below its range.
        V1RangeCase {"gainBelowItsRange", EqGain, -3356.8, std::nullopt, "lies outside its range -80 to 20 dB"},
        V1RangeCase {"gainFarBelowItsRange", EqGain, -3356.9, std::nullopt, "lies outside its range -80 to 20 dB"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(QelComm, SecondGenerationFillsAllFivePairsAndRefusesDeeperAddresses)
{
    SorrelbyPreset p;
    // Matrix addresses read the crosspoint, so no tree item needs to exist for these depths.
    const TreeItemAddress sixLevels {RoutingMatrix::Tag, Input, 1, Output, 2, Eq, 3, Gain, 4, Mute, 5};
    const V2LiveCmd cmd = QelComm::buildV2LiveCmd(sixLevels, &p.preset, false);
    // The root takes no pair, so six levels fill all five. The first 12 bytes are the two leading
    // ones and the pairs; the value is left out.
    EXPECT_EQ(cmd.first.toByteArray().left(12).toHex(' '), hex("00 00 09 05 04 04 03 03 02 02 01 01").toHex(' '));
    // 63 is 0x3F, a crosspoint that is off at 0 dB.
    EXPECT_EQ(QelComm::printV2LiveCmd(cmd), QStringLiteral("[9, 5][4, 4][3, 3][2, 2][1, 1] -> 63"));

    LogCapture log;
    const TreeItemAddress sevenLevels {sixLevels, Delay, 6};
    // Seven levels would need a sixth pair. The build throws rather than dropping a level, which
    // would address a different item.
    EXPECT_THROW(QelComm::buildV2LiveCmd(sevenLevels, &p.preset, false), QelException);
    EXPECT_TRUE(
        log.contains(QtWarningMsg, QStringLiteral("Cannot build v2 live cmd for addr ") + sevenLevels.toString()));
}

TEST(QelComm, MissingItemsThrowInBothGenerations)
{
    SorrelbyPreset p;
    // The preset has inputs 0 to 3 only.
    const TreeItemAddress missing {TuvTags::Device, Input, 9, Mute};
    const quint16 seqNo = tDevParHeader::sequence;
    EXPECT_THROW(QelComm::buildV1LiveCmd(missing, &p.preset), ChildNotFoundError);
    // The lookup fails before a number is taken, so a failed build leaves no gap in the sequence.
    EXPECT_EQ(tDevParHeader::sequence, seqNo);
    EXPECT_THROW(QelComm::buildV2LiveCmd(missing, &p.preset, false), ChildNotFoundError);
}

TEST(QelComm, GroupTexts)
{
    SorrelbyPreset p;
    p.preset.writeValue({TuvTags::Device, Input, 3, Mute}, true);
    p.preset.setName(QStringLiteral("Hall"));
    const V2LiveCmd mute = QelComm::buildV2LiveCmd({TuvTags::Device, Input, 3, Mute}, &p.preset, false);
    const V2LiveCmd name = QelComm::buildV2LiveCmd({TuvTags::Device, Name}, &p.preset, false);
    // A single command is printed with "Cmd" and no braces; two commands, and also an empty list,
    // take the "Group" form.
    EXPECT_EQ(QelComm::printV2LiveCmdGroup({mute}), QStringLiteral("Cmd[9, 0][1, 3] -> 1"));
    EXPECT_EQ(QelComm::printV2LiveCmdGroup({mute, name}),
              QStringLiteral("Group { [9, 0][1, 3] -> 1; [17, 0] -> Hall }"));
    EXPECT_EQ(QelComm::printV2LiveCmdGroup({}), QStringLiteral("Group {  }"));
}

namespace {
// The first-generation test expects to find this connection again in the queued command.
const ConnectionInfo SerialReach(SerialPortInfo::fromPath("/dev/ttyUSB7"));

class LiveRequest : public ::testing::Test
{
protected:
    // Runs while the transport and the preset still exist, as members are destroyed only after
    // TearDown().
    void TearDown() override { TestSupport::drainDeferredDeletes(); }

    SorrelbyPreset p;
    FakeCommunicator transport;
};
} // namespace

TEST_F(LiveRequest, FirstGenerationSendsTheHeaderToTheWholeDevice)
{
    TestDevice device(&transport, SerialReach, 1, AbstractHeader::V1);
    p.preset.writeValue({TuvTags::Device, Input, 3, Mute}, true);
    const tDevParHeader header = QelComm::buildV1LiveCmd({TuvTags::Device, Input, 3, Mute}, &p.preset);
    SimpleCommandRequest *request = QelComm::buildV1LiveRequest(&device, header);
    RequestSpies spies(request);
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(transport.queued.isEmpty()) << "built, not sent";

    request->send();
    ASSERT_TRUE(transport.waitForQueued(1));
    ASSERT_EQ(transport.queued.size(), 1);
    const DeviceCommand &cmd = transport.queued.first();
    // The command consists of the header alone: its bytes go out unchanged and the payload stays
    // empty.
    EXPECT_EQ(cmd.header->data(), v1Bytes(header));
    EXPECT_TRUE(cmd.payload.isEmpty());
    EXPECT_EQ(cmd.connectionInfo, SerialReach);
    // The transport's answer is what lets the request finish.
    transport.answer(cmd);
    EXPECT_EQ(spies.finished.count(), 1);
    EXPECT_EQ(spies.failed.count(), 0);
}

TEST_F(LiveRequest, SecondGenerationSendsAllCommandsInOneMessage)
{
    TestDevice device(&transport, SerialReach, 1, AbstractHeader::V2);
    p.preset.writeValue({TuvTags::Device, Input, 3, Mute}, true);
    p.preset.setName(QStringLiteral("Hall"));
    // Only the first command is built with the flag, so byte 1 is 01 in its part of the message
    // and 00 in the second.
    const QVector<V2LiveCmd> cmds {QelComm::buildV2LiveCmd({TuvTags::Device, Input, 3, Mute}, &p.preset, true),
                                   QelComm::buildV2LiveCmd({TuvTags::Device, Name}, &p.preset, false)};
    SimpleCommandRequest *request = QelComm::buildV2LiveRequest(&device, cmds);
    RequestSpies spies(request);
    request->send();
    ASSERT_TRUE(transport.waitForQueued(1));
    ASSERT_EQ(transport.queued.size(), 1);
    const DeviceCommand &cmd = transport.queued.first();
    const BasicHeader header(cmd.header->data());
    EXPECT_EQ(header.msgType(), BasicHeader::MsgLiveCommand);
    EXPECT_EQ(header.componentId(), 0xFE);
    EXPECT_TRUE(header.isFlagSet(BasicHeader::EXP));
    EXPECT_FALSE(header.isFlagSet(BasicHeader::REQ));
    EXPECT_FALSE(header.isFlagSet(BasicHeader::BLS));
    // The commands follow each other without padding, each directly followed by its own payload:
    // 16 + 0 + 16 + 5 = 37 bytes.
    EXPECT_EQ(header.msgData().toHex(' '),
              hex("00 01 09 00 01 03 00 00 00 00 00 00 01 00 00 00"
                  "01 00 11 00 00 00 00 00 00 00 00 00 05 00 00 00"
                  "48 61 6C 6C 00")
                  .toHex(' '));
    // The text is already part of the message data, so nothing travels as a separate payload.
    EXPECT_TRUE(cmd.payload.isEmpty());
    transport.answer(cmd);
    EXPECT_EQ(spies.finished.count(), 1);
}

TEST_F(LiveRequest, NoCommandsFinishWithoutSending)
{
    TestDevice device(&transport, SerialReach, 1, AbstractHeader::V2);
    SimpleCommandRequest *request = QelComm::buildV2LiveRequest(&device, {});
    request->send();
    // Attaching the spies after send() is early enough, because the end is signalled from the
    // event loop and not from within the call.
    RequestSpies spies(request);
    ASSERT_TRUE(spies.finished.wait(TestSupport::WillHappenMs));
    EXPECT_TRUE(transport.queued.isEmpty());
}

TEST_F(LiveRequest, CommandsOfTheOtherGenerationAreRefused)
{
    LogCapture log;
    TestDevice v2Device(&transport, SerialReach, 1, AbstractHeader::V2);
    SimpleCommandRequest *v1Request
        = QelComm::buildV1LiveRequest(&v2Device, QelComm::buildV1LiveCmd({TuvTags::Device, Input, 0, Mute}, &p.preset));
    // Building for the wrong generation succeeds; the mismatch is reported by send().
    EXPECT_THROW(v1Request->send(), QelException);
    // After a send() that throws, the request is still the caller's to delete.
    delete v1Request;

    TestDevice v1Device(&transport, SerialReach, 1, AbstractHeader::V1);
    SimpleCommandRequest *v2Request = QelComm::buildV2LiveRequest(
        &v1Device, {QelComm::buildV2LiveCmd({TuvTags::Device, Input, 0, Mute}, &p.preset, false)});
    EXPECT_THROW(v2Request->send(), QelException);
    delete v2Request;
    EXPECT_TRUE(transport.queued.isEmpty());
    // One warning for each of the two refusals.
    EXPECT_EQ(log.count(QtWarningMsg), 2);
}
