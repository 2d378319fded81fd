/*
 * Checks the Zub helpers that decode a device's extension bytes and device record into input ids,
 * names, model data and master gain. An extension is a run of blocks, each an id byte, a length
 * byte that counts the whole block, and a payload; a lookup steps from block to block by length
 * until the bytes run out or a length is unusable. The first tests feed bare extensions or records
 * to the helpers. The later ones place the same bytes in a fixture device, to cover the
 * device-level wrappers and their answers for a null device. Tables of cases drive the tests where
 * many byte patterns matter.
 */
#include "extensiontestdevice.h"

#include "comm/fakecommunicator.h"
#include "presetlogic/applicationrepository.h"
#include "presetlogic/zubdevicehelper.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

namespace {

DeviceDataExtension ext(const char *hex)
{
    return DeviceDataExtension(QByteArray::fromHex(hex));
}

// A model block with the name field filled from the text and the model id at offset 26.
QByteArray modelBlock(const QByteArray &name, quint16 id)
{
    // The zero fill terminates names shorter than the field and leaves the bytes after the id
    // defined.
    QByteArray block(Zub::ModelBlockSize, '\0');
    block[0] = char(Zub::ModelBlockId);
    block[1] = char(Zub::ModelBlockSize);
    // The name field is bytes 2 to 25, so longer text is cut there rather than running into the
    // id. A name of exactly 24 characters leaves no terminating zero.
    for (int i = 0; i < name.size() && i < 24; ++i)
        block[2 + i] = name.at(i);
    // Low byte first: 0x0102 is stored as 02 01.
    block[26] = char(id & 0xFF);
    block[27] = char(id >> 8);
    return block;
}

struct InputCase
{
    // Becomes the suffix of the generated test name, so it must be unique in its table and hold
    // only characters GoogleTest accepts there.
    const char *name;
    const char *extension;
    // The expected id; 0 when no readable input block exists.
    quint8 active;
};

class ActiveInput : public testing::TestWithParam<InputCase>
{
};

TEST_P(ActiveInput, IsReadFromTheLastInputBlock)
{
    EXPECT_EQ(Zub::activeInputId(ext(GetParam().extension)), GetParam().active);
}

// In LaterCounts, 01 04 03 00 gives input 3, then the walk moves on four bytes to 01 04 02 00,
// whose 2 replaces it. ShortInputBlock has length 2, just the header, so there is no id to read.
INSTANTIATE_TEST_SUITE_P(ZubDeviceHelper, ActiveInput,
                         testing::Values(InputCase {"Single", "01040300", 3},
                                         InputCase {"LaterCounts", "0104030001040200", 2},
                                         InputCase {"AfterOtherBlocks", "03061405010001040400", 4},
                                         InputCase {"ShortInputBlock", "0102030614050100", 0},
                                         InputCase {"Empty", "", 0}, InputCase {"TooShortForABlock", "0104", 0},
                                         // A zero length ends the walk: the input block behind it is not seen.
                                         InputCase {"ZeroLengthEndsTheWalk", "0300aaaa01040300", 0},
                                         // A truncated input block stops the walk; the earlier one stays.
                                         InputCase {"TruncatedLaterBlock", "01040100010602", 1},
                                         InputCase {"TruncatedOnly", "0106030000", 0}),
                         [](const testing::TestParamInfo<InputCase> &info) { return std::string(info.param.name); });

TEST(ZubDeviceHelper, UserInputNames)
{
    const QStringList expected {"Off", "Analog", "AES", "Dante 1+2", "Dante 3+4", "?", "?"};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Zub::nameForUserInput(Zub::UserInputType(i)), expected.at(i)) << i;
    // A value far outside the enumerators must also reach the "?" fallback.
    EXPECT_EQ(Zub::nameForUserInput(Zub::UserInputType(255)), QStringLiteral("?"));
}

struct FeatureCase
{
    quint32 features;
    QVector<quint8> inputs;
};

class AvailableInputs : public testing::TestWithParam<FeatureCase>
{
};

TEST_P(AvailableInputs, FollowTheFeatureBits)
{
    tDeviceData record;
    record.setFeatures(GetParam().features);
    // The comparison covers order as well as content.
    EXPECT_EQ(Zub::availableInputIds(DeviceData(record)), GetParam().inputs);
}

// Input 1 is present whatever the bits. Bit 0x2 adds input 2, bit 0x4 adds 3 and 4 together, and
// bits 0x1 and 0x8 add nothing.
INSTANTIATE_TEST_SUITE_P(ZubDeviceHelper, AvailableInputs,
                         testing::Values(FeatureCase {0x0, {1}}, FeatureCase {0x2, {1, 2}},
                                         FeatureCase {0x4, {1, 3, 4}}, FeatureCase {0xF, {1, 2, 3, 4}},
                                         FeatureCase {0x1, {1}}));

struct SupportCase
{
    quint16 typeId;
    quint32 features;
    QVector<int> types;
};

class SupportedInputTypes : public testing::TestWithParam<SupportCase>
{
};

TEST_P(SupportedInputTypes, FollowDeviceTypeAndFeatures)
{
    tDeviceData record;
    record.setTypeId(GetParam().typeId);
    record.setFeatures(GetParam().features);
    EXPECT_EQ(Zub::supportedInputTypes(DeviceData(record)), GetParam().types);
}

// Types 64 and 134 are tested with all four bits set and give fixed-looking lists, while 130
// varies with them. For 130, bit 0x8 alone yields the extra entry 6; adding 0x1 puts 3, 4, 5 in
// its place, whereas adding 0x2 keeps 6 and appends 7, 8, 9. The order of entries is part of the
// expectation.
INSTANTIATE_TEST_SUITE_P(ZubDeviceHelper, SupportedInputTypes,
                         testing::Values(SupportCase {64, 0xF, {3, 4, 5, 10, 11, 14, 12, 13, 15, 16}},
                                         SupportCase {134, 0xF, {0}},
                                         // Without the converter bit the other bits do not matter.
                                         SupportCase {130, 0x7, {0, 1, 2}}, SupportCase {130, 0x8, {0, 1, 2, 6}},
                                         SupportCase {130, 0x9, {0, 1, 2, 3, 4, 5}},
                                         SupportCase {130, 0xA, {0, 1, 2, 6, 7, 8, 9}},
                                         SupportCase {130, 0xF, {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 14}}));

TEST(ZubDeviceHelper, ModelBlockGivesNameAndId)
{
    // The leading input block makes the lookup skip four bytes before it finds the model block.
    const DeviceDataExtension extension(QByteArray::fromHex("01040100") + modelBlock("PX 2400", 0x0102));
    EXPECT_EQ(Zub::modelName(extension), QStringLiteral("PX 2400"));
    EXPECT_EQ(Zub::modelId(extension), 0x0102);
}

// The reader keeps the field's last byte for a terminator, so the 24th character, X, is dropped
// even though the block carries it.
TEST(ZubDeviceHelper, ModelNameOfTwentyFourCharactersKeepsTwentyThree)
{
    const DeviceDataExtension extension(modelBlock("ABCDEFGHIJKLMNOPQRSTUVWX", 7));
    EXPECT_EQ(Zub::modelName(extension), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVW"));
}

TEST(ZubDeviceHelper, MissingOrDamagedModelBlockGivesDefaults)
{
    // In turn: no bytes, no model block, a model block cut short of its stated length, and one
    // whose zero length ends the walk.
    for (const QByteArray &bytes : {QByteArray(), QByteArray::fromHex("01040300"), modelBlock("X", 1).left(30),
                                    QByteArray::fromHex("0400ffff01040300")}) {
        EXPECT_EQ(Zub::modelName(DeviceDataExtension(bytes)), QString()) << bytes.toHex().constData();
        EXPECT_EQ(Zub::modelId(DeviceDataExtension(bytes)), 0xFFFF) << bytes.toHex().constData();
    }
    // An intact block shorter than the id field: the id reads as 0.
    EXPECT_EQ(Zub::modelId(ext("04054142430000")), 0);
    // Length 5 is two header bytes plus 41 42 43, so the name stops at the block's end.
    EXPECT_EQ(Zub::modelName(ext("04054142430000")), QStringLiteral("ABC"));
}

class ZubDeviceHelperOnDevice : public testing::Test
{
protected:
    ZubDeviceHelperOnDevice()
        : device(&transport, ConnectionInfo(SerialPortInfo::fromPath("/dev/ttyUSB3")))
    {
        tDeviceData record;
        record.setTypeId(0x0041);
        record.setVendorId(QelTypes::VendorId::Tamsin);
        record.setName(QStringLiteral("Stage left"));
        device.data = DeviceData(record);
    }

    // Declared before the device, which holds a pointer to it, so that it is destroyed after the
    // device.
    FakeCommunicator transport;
    ExtensionTestDevice device;
};

TEST_F(ZubDeviceHelperOnDevice, FullModelId)
{
    device.extension = DeviceDataExtension(modelBlock("M", 0x0102));
    // The parts are vendor, device type and model id in hexadecimal. Without a model block the id
    // falls back to 0xFFFF, hence ffff below.
    EXPECT_EQ(Zub::fullModelId(&device), QStringLiteral("0x03:0041:0102"));
    device.extension = DeviceDataExtension();
    EXPECT_EQ(Zub::fullModelId(&device), QStringLiteral("0x03:0041:ffff"));
    EXPECT_EQ(Zub::fullModelId(nullptr), QStringLiteral("0x??:????:????"));
}

TEST_F(ZubDeviceHelperOnDevice, ModelNameOrDeviceTypeName)
{
    const ZUBDeviceConfigRepo &repo = ApplicationRepository::repository();
    // With no extension set yet, the name must come from the repository's entry for type 64; once
    // a model block is present, its name wins.
    device.data.data().setTypeId(64);
    EXPECT_EQ(Zub::modelNameOrType(&repo, &device), QStringLiteral("DOLK"));
    device.extension = DeviceDataExtension(modelBlock("Install 8", 9));
    EXPECT_EQ(Zub::modelNameOrType(&repo, &device), QStringLiteral("Install 8"));
    EXPECT_EQ(Zub::modelNameOrType(&repo, nullptr), QStringLiteral("?"));
}

TEST_F(ZubDeviceHelperOnDevice, ActiveInputOfTheDevice)
{
    device.extension = ext("01040300");
    EXPECT_EQ(Zub::activeInputIdForDevice(&device), 3);
    EXPECT_EQ(Zub::activeInputNameForDevice(&device), QStringLiteral("Dante 1+2"));
    device.extension = DeviceDataExtension();
    // No input block means id 0, which is named "Off". A null device also reports id 0, so only
    // the name "..." tells the two apart.
    EXPECT_EQ(Zub::activeInputNameForDevice(&device), QStringLiteral("Off"));
    EXPECT_EQ(Zub::activeInputIdForDevice(nullptr), 0);
    EXPECT_EQ(Zub::activeInputNameForDevice(nullptr), QStringLiteral("..."));
}

struct GainCase
{
    const char *name;
    const char *extension;
    double gain;
    bool mute;
    bool warns;
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class MasterGain : public ZubDeviceHelperOnDevice, public testing::WithParamInterface<GainCase>
{
};

TEST_P(MasterGain, ConvertedByTheUserPresetGainDescription)
{
    const PresetDescription *userPreset = ApplicationRepository::repository().configByPresetTypeId(6501);
    ASSERT_NE(userPreset, nullptr);
    device.extension = ext(GetParam().extension);
    // Must exist before the call below so that it catches the warning.
    LogCapture log;
    const QPair<double, bool> result = Zub::gainAndMuteForDevice(&device, userPreset);
    EXPECT_DOUBLE_EQ(result.first, GetParam().gain);
    EXPECT_EQ(result.second, GetParam().mute);
    // Missing data and a genuine 0 dB both return 0.0 unmuted; the warning is what separates them.
    EXPECT_EQ(log.contains(QtWarningMsg, QStringLiteral("Received no Master Gain Extension from device")),
              GetParam().warns);
}

// The gain is a little-endian word followed by the mute byte. The readable cases fit raw / 10 -
// 80: 14 05 is 1300, giving 50 dB, and 20 03 is 800, giving 0 dB. Truncated does contain the gain
// bytes, but its block claims six bytes and has five, so it is ignored.
INSTANTIATE_TEST_SUITE_P(ZubDeviceHelper, MasterGain,
                         testing::Values(GainCase {"PlusFiftyMuted", "030614050100", 50.0, true, false},
                                         GainCase {"MinusEighty", "030600000000", -80.0, false, false},
                                         GainCase {"ZeroDbAfterInputBlock", "01040100030620030000", 0.0, false, false},
                                         GainCase {"Missing", "", 0.0, false, true},
                                         GainCase {"Truncated", "0306140501", 0.0, false, true},
                                         GainCase {"ZeroLength", "0300140501000000", 0.0, false, true}),
                         [](const testing::TestParamInfo<GainCase> &info) { return std::string(info.param.name); });

// A null device returns the defaults silently, unlike a device without a gain block, and the
// missing preset description does no harm on this path.
TEST(ZubDeviceHelper, MasterGainWithoutDevice)
{
    LogCapture log;
    EXPECT_EQ(Zub::gainAndMuteForDevice(nullptr, nullptr), qMakePair(0.0, false));
    EXPECT_EQ(log.entries().size(), 0);
}

} // namespace
