/*
 * Checks the conversion between a preset tree and the fixed-size binary image of a device. Many
 * tests write a preset, look at or patch single bytes at known offsets, read the image back and
 * compare the trees. The image's layout comes from the description, not from the preset, so the
 * address schemer, the mapper and the preset have to agree on it; tests with a smaller or wider
 * description show what is refused when the preset does not fit. The last group damages images on
 * purpose and expects either a tree or a failure message.
 */
#include "binary/shared/tlimiter.h"
#include "binary/sorrelby/addressschemer.h"
#include "binary/sorrelby/presetbinaryfilemapper.h"
#include "binary/sorrelby/topenmiccontroller.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "preset/routingmatrix.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include "binary/shared/imagebytes.h"
#include "binary/sorrelby/sorrelbytestsupport.h"
#include "support/eventloop.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>

namespace {

using namespace TuvTags;
using ImageBytes::failureOf;
using ImageBytes::putU32;
using ImageBytes::u32At;
using SorrelbyTest::MaxChannels;

// Image fields are little-endian whatever the host is, and need not be aligned; the caller has to
// keep offset + 2 within the array.
quint16 u16At(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

// Replaces two bytes by two, so the image keeps its size and the offsets after the field stay
// right.
void putU16(QByteArray &bytes, int offset, quint16 value)
{
    uchar field[2];
    qToLittleEndian<quint16>(value, field);
    bytes.replace(offset, 2, reinterpret_cast<const char *>(field), 2);
}

// Offsets of the test description's images.
constexpr int StatusFlags = 0x32;
constexpr int FileVersionField = 0x08;
// 60 bytes of header and 28 of the device block come first. With 24 input records of 28 bytes, the
// outputs start at 88 + 672 = 760.
constexpr int Inputs = 88;
constexpr int InputSize = 28;
constexpr int Outputs = Inputs + InputSize * MaxChannels;
constexpr int OutputSize = 32;
// These two count from the start of a channel's record, unlike the header offsets above; bit
// 0x8000 of the flags marks a record as present.
constexpr int InputFlags = 0x14;
constexpr int OutputFlags = 0x1C;

class SorrelbyPresetBinaryFileMapper : public ::testing::Test
{
protected:
    ~SorrelbyPresetBinaryFileMapper() override { TestSupport::drainDeferredDeletes(); }

    // Both are built from the same description as the preset, so the offsets computed here are
    // those the mapper writes to.
    const Sorrelby::AddressSchemer schemer {&SorrelbyTest::description()};
    const Sorrelby::PresetBinaryFileMapper mapper {&SorrelbyTest::description()};
    DevicePreset preset {&SorrelbyTest::description()};

    // One two-byte word per crosspoint, with all outputs of an input together: input 1, output 2
    // lies 2 * (2 + 24) = 52 bytes after the start.
    int routingWordOffset(int input, int output) const
    {
        return int(schemer.posRoutingMatrix()) + 2 * (output + input * MaxChannels);
    }
    int outputLimiterOffset(int output, int k) const
    {
        return int(schemer.posOutputLimiterBlock(quint8(output))) + 8 * k;
    }

    QByteArray imageOf(const DevicePreset &p) const { return mapper.presetToBinary(&p); }
    std::unique_ptr<DevicePreset> read(const QByteArray &image) const { return mapper.binaryToPreset(image); }
};

TEST_F(SorrelbyPresetBinaryFileMapper, FullPresetSurvivesTheImage)
{
    SorrelbyTest::fillPreset(preset);
    const QByteArray image = imageOf(preset);
    const auto back = read(image);

    EXPECT_EQ(SorrelbyTest::snapshot(*back, false), SorrelbyTest::snapshot(preset, false));
    EXPECT_EQ(back->presetTypeId(), 0x2A05);
    EXPECT_EQ(back->getName(), QStringLiteral("Round trip"));
    ASSERT_EQ(back->routingMatrix()->inputCount(), MaxChannels);
    ASSERT_EQ(back->routingMatrix()->outputCount(), MaxChannels);
    for (int i = 0; i < MaxChannels; ++i) {
        for (int o = 0; o < MaxChannels; ++o) {
            // Exclusion is compared separately so that it is checked whether or not RoutingItem's
            // equality includes it.
            const RoutingItem &expected = preset.routingMatrix()->routingItem(i, o);
            const RoutingItem &actual = back->routingMatrix()->routingItem(i, o);
            ASSERT_EQ(actual, expected) << i << " " << o;
            ASSERT_EQ(actual.excludeFromDelay(), expected.excludeFromDelay()) << i << " " << o;
        }
    }
    // Written again, the preset gives the same bytes.
    EXPECT_EQ(imageOf(*back), image);
}

TEST_F(SorrelbyPresetBinaryFileMapper, HeaderCarriesVersionTypeAndCompleteFlag)
{
    preset.setPresetTypeId(77);
    const QByteArray image = imageOf(preset);
    EXPECT_EQ(quint32(image.size()), schemer.totalSize());
    EXPECT_EQ(u32At(image, FileVersionField), 5u);
    EXPECT_EQ(u32At(image, 0x1C), 77u);
    EXPECT_EQ(u16At(image, StatusFlags), 0x8000);
    // The size field leaves out the 60 bytes of the header.
    EXPECT_EQ(u32At(image, 0x04), schemer.totalSize() - 60);
}

// The layout follows the description, so presets of any size give images of one size.
TEST_F(SorrelbyPresetBinaryFileMapper, EveryPresetOfTheDescriptionHasTheSameImageSize)
{
    const int size = imageOf(preset).size();
    SorrelbyTest::fillPreset(preset);
    EXPECT_EQ(imageOf(preset).size(), size);
}

TEST_F(SorrelbyPresetBinaryFileMapper, RoutingWordsLieInputMajor)
{
    SorrelbyTest::setChannels(preset, 3, 4);
    preset.routingMatrix()->setData(1, 2, -6, 0.012, true, false);
    const QByteArray image = imageOf(preset);
    // The word is made of three parts: 0x8000 for on, the delay of 12 ms times 64, and the gain
    // plus 63. That is 0x8000 + 768 + 57 = 0x8339; off, 0 ms and 0 dB give 63 = 0x003F.
    EXPECT_EQ(u16At(image, routingWordOffset(1, 2)), 0x8339);
    EXPECT_EQ(u16At(image, routingWordOffset(2, 1)), 0x003F) << "a default crosspoint: off, 0 dB, 0 ms";
}

// Crosspoints beyond the preset's matrix have no item to pack: they stay zero words, not default crosspoints.
TEST_F(SorrelbyPresetBinaryFileMapper, CrosspointsOutsideThePresetsMatrixAreZeroWords)
{
    SorrelbyTest::setChannels(preset, 2, 3);
    // Inputs added without the matrix following.
    preset.setNChildren(deviceAddress(), Input, 4);
    ASSERT_EQ(preset.routingMatrix()->inputCount(), 2);
    const QByteArray image = imageOf(preset);
    for (int i = 0; i < MaxChannels; ++i) {
        for (int o = 0; o < MaxChannels; ++o) {
            // Inputs 2 and 3 exist in the tree but not in the matrix, so their words are zero as
            // well, like those of absent channels.
            const quint16 expected = i < 2 && o < 3 ? 0x003F : 0;
            ASSERT_EQ(u16At(image, routingWordOffset(i, o)), expected) << i << " " << o;
        }
    }
    const auto back = read(image);
    EXPECT_EQ(back->nInputs(), 4);
    // Reading sizes the matrix by the channels found, so it has four inputs although the written
    // one had two; a zero word reads as switched off.
    EXPECT_EQ(back->routingMatrix()->inputCount(), 4);
    EXPECT_FALSE(back->routingMatrix()->onOffState(3, 0));
}

TEST_F(SorrelbyPresetBinaryFileMapper, ChannelsBeyondThePresetsAreAbsentRecords)
{
    SorrelbyTest::setChannels(preset, 2, 1);
    const QByteArray image = imageOf(preset);
    // The preset has two inputs and one output: the second input record is present, while the
    // third input and the second output have an all-zero flags word.
    EXPECT_EQ(u16At(image, Inputs + InputSize + InputFlags) & 0x8000, 0x8000);
    EXPECT_EQ(u16At(image, Inputs + 2 * InputSize + InputFlags), 0);
    EXPECT_EQ(u16At(image, Outputs + OutputSize + OutputFlags), 0);
    const auto back = read(image);
    EXPECT_EQ(back->nInputs(), 2);
    EXPECT_EQ(back->nOutputs(), 1);
}

TEST_F(SorrelbyPresetBinaryFileMapper, StatusFlagsOfAnIncompleteImageAreRefused)
{
    SorrelbyTest::fillPreset(preset);
    const QByteArray image = imageOf(preset);
    const auto before = SorrelbyTest::snapshot(preset);
    struct Case
    {
        quint16 flags;
        const char *failure;
    };
    // 0x8000 marks a complete image and is tested first, so 0x4000 alone reports an invalid file;
    // only with both bits set does the second refusal show.
    for (const Case &c : {Case {0x0000, "File not valid"}, Case {0x4000, "File not valid"},
                          Case {0xC000, "Biquads already calculated"}}) {
        QByteArray damaged = image;
        putU16(damaged, StatusFlags, c.flags);
        EXPECT_EQ(failureOf([&] { read(damaged); }), QLatin1String(c.failure)) << c.flags;
        // The preset a direct mapping is given stays as it was.
        const Sorrelby::BinaryFile file(damaged);
        // A refusal has to come before the first change to the preset, because the tree this call
        // fills belongs to the caller.
        EXPECT_EQ(failureOf([&] { mapper.mapFileToPreset(&preset, file); }), QLatin1String(c.failure));
        EXPECT_EQ(SorrelbyTest::snapshot(preset), before);
    }
}

struct VersionCase
{
    // Each version from 2 to 5 adds one of the groups of fields below, so the flags turn true from
    // top to bottom.
    quint32 version;
    bool installed; // "installed", "settings-lib-id", "hardwareoutput"
    bool compressor;
    bool exclusionMarker;
    bool groupId;
};

class SorrelbyPresetBinaryFileMapperVersion : public SorrelbyPresetBinaryFileMapper,
                                              public ::testing::WithParamInterface<VersionCase>
{
};

// What an older image does not carry keeps the value of the new tree.
TEST_P(SorrelbyPresetBinaryFileMapperVersion, ReadsTheFieldsOfItsVersion)
{
    const VersionCase &c = GetParam();
    SorrelbyTest::setChannels(preset, 1, 1);
    TreeItem *in = preset.inputItem(0);
    TreeItem *out = preset.outputItem(0);
    // The values written differ from those of a new tree, so a field that was skipped can be told
    // from one that was read.
    in->setChildDataFromVariant(Installed, false);
    in->setChildDataFromVariant(SettingsLibId, 7);
    in->setChildDataFromVariant(GroupId, 3);
    in->setChildDataFromVariant(Gain, -4);
    in->child(Compressor, 0)->setChildDataFromVariant(Attack, 50);
    out->setChildDataFromVariant(Installed, false);
    out->setChildDataFromVariant(SettingsLibId, 9);
    out->setChildDataFromVariant(Hardwareoutput, 5);
    out->setChildDataFromVariant(GroupId, 4);
    preset.routingMatrix()->setData(0, 0, -6, 0, true, true);
    QByteArray image = imageOf(preset);
    // Only the version number changes; the bytes of newer fields are still in the image, and the
    // reader has to ignore them.
    putU32(image, FileVersionField, c.version);

    const auto back = read(image);
    const TreeItem *backIn = back->inputItem(0);
    const TreeItem *backOut = back->outputItem(0);
    EXPECT_EQ(backIn->getChildData(Gain).toDouble(), -4.0) << "read by every version";
    // False was written and a new channel has true, so a version that skips the field gives true.
    // The same goes for the output below.
    EXPECT_EQ(backIn->getChildData(Installed).toBool(), !c.installed);
    EXPECT_EQ(backIn->getChildData(SettingsLibId).toInt(), c.installed ? 7 : 0);
    EXPECT_EQ(backOut->getChildData(Installed).toBool(), !c.installed);
    EXPECT_EQ(backOut->getChildData(SettingsLibId).toInt(), c.installed ? 9 : 0);
    // A new output has no hardware number at all, hence the test for a valid variant instead of a
    // number.
    EXPECT_EQ(backOut->getChildData(Hardwareoutput).isValid(), c.installed);
    EXPECT_EQ(backIn->child(Compressor, 0)->getChildData(Attack).toDouble(), c.compressor ? 50.0 : 5.0);
    EXPECT_EQ(backIn->getChildData(GroupId).toInt(), c.groupId ? 3 : 0);
    EXPECT_EQ(backOut->getChildData(GroupId).toInt(), c.groupId ? 4 : 0);
    const RoutingItem &crosspoint = back->routingMatrix()->routingItem(0, 0);
    EXPECT_EQ(crosspoint.excludeFromDelay(), c.exclusionMarker);
    // An exclusion is stored as the delay value 511. Before version 4 that is an ordinary delay of
    // 511 ms; from version 4 on it means excluded, with delay 0.
    EXPECT_DOUBLE_EQ(crosspoint.delay(), c.exclusionMarker ? 0.0 : 0.511);
    EXPECT_TRUE(crosspoint.onOffState());
    EXPECT_EQ(crosspoint.gain(), -6.0);
}

INSTANTIATE_TEST_SUITE_P(
    , SorrelbyPresetBinaryFileMapperVersion,
    ::testing::Values(VersionCase {1, false, false, false, false}, VersionCase {2, true, false, false, false},
                      VersionCase {3, true, true, false, false}, VersionCase {4, true, true, true, false},
                      VersionCase {5, true, true, true, true}),
    [](const ::testing::TestParamInfo<VersionCase> &info) { return "Version" + std::to_string(info.param.version); });

// The tree's channels are the present records renumbered; each crosspoint goes with the records it belongs to.
TEST_F(SorrelbyPresetBinaryFileMapper, AbsentRecordsAreLeftOutAndTheirCrosspointsWithThem)
{
    SorrelbyTest::setChannels(preset, 3, 2);
    preset.inputItem(1)->setChildDataFromVariant(Name, QStringLiteral("Second"));
    preset.inputItem(2)->setChildDataFromVariant(Name, QStringLiteral("Third"));
    preset.outputItem(1)->setChildDataFromVariant(Name, QStringLiteral("Right"));
    preset.routingMatrix()->setData(1, 1, -11, 0.1, true, false);
    preset.routingMatrix()->setData(2, 1, -22, 0.2, true, false);
    QByteArray image = imageOf(preset);
    // A zero flags word removes the present bit of input 0 and, below, of output 0; names and
    // routing words stay in the image.
    putU16(image, Inputs + InputFlags, 0);
    putU16(image, Outputs + OutputFlags, 0);

    const auto back = read(image);
    ASSERT_EQ(back->nInputs(), 2);
    ASSERT_EQ(back->nOutputs(), 1);
    EXPECT_EQ(back->inputItem(0)->getChildData(Name).toString(), QStringLiteral("Second"));
    EXPECT_EQ(back->inputItem(1)->getChildData(Name).toString(), QStringLiteral("Third"));
    EXPECT_EQ(back->outputItem(0)->getChildData(Name).toString(), QStringLiteral("Right"));
    // The old input 1 is now input 0 and the old output 1 is output 0, so crosspoint (1, 1) moves
    // to (0, 0) and (2, 1) to (1, 0).
    EXPECT_EQ(back->routingMatrix()->routingItem(0, 0), preset.routingMatrix()->routingItem(1, 1));
    EXPECT_EQ(back->routingMatrix()->routingItem(1, 0), preset.routingMatrix()->routingItem(2, 1));
}

TEST_F(SorrelbyPresetBinaryFileMapper, LimitersTakeTheOutputsRecordsInTreeOrder)
{
    SorrelbyTest::setChannels(preset, 1, 2);
    // Output 1 has its RMS limiter first.
    TreeItem *out = preset.outputItem(1);
    // Removing the peak limiter and creating it again puts it behind the RMS limiter, so record 0
    // of this output holds RMS and record 1 peak.
    out->removeChild(out->child(Peaklimiter, 0));
    TreeItem *peak = out->createChild(Peaklimiter);
    peak->setChildDataFromVariant(AttackRate, 44);
    out->child(Rmslimiter, 0)->setChildDataFromVariant(Timeconstant, 9);
    const QByteArray image = imageOf(preset);
    EXPECT_EQ(quint8(image.at(outputLimiterOffset(0, 0) + 6)) & 0x60, 0x40) << "peak";
    EXPECT_EQ(quint8(image.at(outputLimiterOffset(0, 1) + 6)) & 0x60, 0x60) << "RMS";
    EXPECT_EQ(quint8(image.at(outputLimiterOffset(1, 0) + 6)) & 0x60, 0x60) << "RMS";
    EXPECT_EQ(quint8(image.at(outputLimiterOffset(1, 1) + 6)) & 0x60, 0x40) << "peak";

    const auto back = read(image);
    // The reader picks the item by the kind stored in the record; going by position would put the
    // RMS values into the peak limiter.
    EXPECT_EQ(back->outputItem(1)->child(Peaklimiter, 0)->getChildData(AttackRate).toDouble(), 44.0);
    EXPECT_EQ(back->outputItem(1)->child(Rmslimiter, 0)->getChildData(Timeconstant).toDouble(), 9.0);
}

TEST_F(SorrelbyPresetBinaryFileMapper, LimiterOfUnknownKindIsSkipped)
{
    SorrelbyTest::setChannels(preset, 1, 1);
    preset.outputItem(0)->child(Peaklimiter, 0)->setChildDataFromVariant(AttackRate, 44);
    preset.outputItem(0)->child(Rmslimiter, 0)->setChildDataFromVariant(Timeconstant, 9);
    QByteArray image = imageOf(preset);
    // Byte 6 of the record holds the kind in bits 0x60; the other bits of the byte are kept.
    const int flags = outputLimiterOffset(0, 0) + 6;
    image[flags] = char((quint8(image.at(flags)) & ~0x60) | 0x20); // power limiter
    LogCapture log;
    const auto back = read(image);
    EXPECT_TRUE(log.contains(QtWarningMsg,
                             QStringLiteral("Could not identify type of limiter! I will skip this "
                                            "outputItem!")));
    // 20 is the value of a new peak limiter: the first record was skipped, and the second one was
    // still read.
    EXPECT_EQ(back->outputItem(0)->child(Peaklimiter, 0)->getChildData(AttackRate).toDouble(), 20.0);
    EXPECT_EQ(back->outputItem(0)->child(Rmslimiter, 0)->getChildData(Timeconstant).toDouble(), 9.0);
}

TEST_F(SorrelbyPresetBinaryFileMapper, OpenMicControllerRecord)
{
    TreeItem *control = preset.deviceItem()->child(OpenMicControl, 0);
    control->setChildDataFromVariant(Nr, 3);
    control->setChildDataFromVariant(Active, true);
    control->setChildDataFromVariant(ActivityThreshold, -40);
    control->setChildDataFromVariant(MuteThreshold, -70);
    control->setChildDataFromVariant(TimeToFall, 600);
    control->setChildDataFromVariant(SettingsLibId, 513);
    tOpenMicController record;
    // Clears bytes that the writer might not set, which would otherwise make the comparison below
    // depend on what was on the stack.
    std::memset(&record, 0, sizeof record);
    Sorrelby::PresetBinaryFileMapper::writeOpenMicController(control, record);
    const QByteArray bytes(reinterpret_cast<const char *>(&record), sizeof record);
    // Fields of two bytes are little-endian: 513 = 0x0201 shows as 0102 and 600 = 0x0258 as 5802.
    // The thresholds are signed bytes, so -40 shows as d8 and -70 as ba; values not set above are
    // the defaults.
    EXPECT_EQ(bytes.toHex(),
              QByteArray("0000"
                         "0102"
                         "03c0"
                         "0a00"
                         "5802"
                         "0500"
                         "e803"
                         "d8"
                         "ba"
                         "f1"
                         "03"
                         "e2"
                         "00"));

    TreeItem *other = preset.deviceItem()->child(OpenMicControl, 1);
    mapper.readOpenMicController(other, record);
    for (const QLatin1String tag : {Nr, Active, AutoMute, ActivityThreshold, MuteThreshold, GainInactiveMic,
                                    ThresholdIncPerMic, ActivityThresholdSolo, TimeToFall, SettingsLibId})
        EXPECT_EQ(other->child(tag, 0)->binaryExportValue(), control->child(tag, 0)->binaryExportValue()) << tag.data();

    // A record without its present bit changes nothing.
    record.flags = 0x4003;
    // 9 differs from the 3 in the record, so reading the number in spite of the missing bit would
    // show.
    other->setChildDataFromVariant(Nr, 9);
    LogCapture log;
    mapper.readOpenMicController(other, record);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("OpenMicController is not valid!")));
    EXPECT_EQ(other->getChildData(Nr).toInt(), 9);
}

// A description whose devices start without controllers: the controllers of an image are made as they are read.
TEST_F(SorrelbyPresetBinaryFileMapper, OpenMicControllersBeyondTheDefaultChildrenAreReadBack)
{
    QTemporaryDir dir;
    // The pair is a text and its replacement in the description, so the search text has to match
    // the file's indentation and line breaks.
    const auto optional = SorrelbyTest::changedDescription(
        dir,
        {{"<xml-tag>open-mic-control</xml-tag>\n            <min-elements>2</min-elements>",
          "<xml-tag>open-mic-control</xml-tag>\n            <min-elements>0</min-elements>"}});
    const Sorrelby::PresetBinaryFileMapper optionalMapper(optional.get());
    DevicePreset written(optional.get());
    ASSERT_EQ(written.deviceItem()->childCountByXmlTag(OpenMicControl), 0);
    for (int c = 0; c < 2; ++c) {
        TreeItem *control = written.deviceItem()->createChild(OpenMicControl);
        control->setChildDataFromVariant(Nr, 5 + c);
        control->setChildDataFromVariant(ActivityThreshold, -50 + c);
        control->setChildDataFromVariant(TimeToRise, 30 + c);
    }

    const auto back = optionalMapper.binaryToPreset(optionalMapper.presetToBinary(&written));
    ASSERT_EQ(back->deviceItem()->childCountByXmlTag(OpenMicControl), 2);
    for (int c = 0; c < 2; ++c) {
        const TreeItem *control = back->deviceItem()->child(OpenMicControl, c);
        EXPECT_EQ(control->getChildData(Nr).toInt(), 5 + c);
        EXPECT_EQ(control->getChildData(ActivityThreshold).toInt(), -50 + c);
        EXPECT_EQ(control->getChildData(TimeToRise).toInt(), 30 + c);
    }

    // An image with one controller gives one.
    written.deviceItem()->resizeChildArray(OpenMicControl, 1);
    const auto one = optionalMapper.binaryToPreset(optionalMapper.presetToBinary(&written));
    EXPECT_EQ(one->deviceItem()->childCountByXmlTag(OpenMicControl), 1);
}

TEST_F(SorrelbyPresetBinaryFileMapper, WrittenOnlyFieldsAreInTheImageButNotReadBack)
{
    SorrelbyTest::setChannels(preset, 1, 1);
    preset.outputItem(0)->setChildDataFromVariant(Extgain, 32);
    preset.outputItem(0)->setChildDataFromVariant(Ignoredbypowerlimiter, true);
    const QByteArray image = imageOf(preset);
    // The gain is stored in tenths: 32 becomes 320.
    EXPECT_EQ(u16At(image, Outputs + 0x14), 320);
    EXPECT_EQ(u16At(image, Outputs + OutputFlags) & 0x1000, 0x1000);
    const auto back = read(image);
    // 26 and false are the values of a new output, not what the image holds.
    EXPECT_EQ(back->outputItem(0)->getChildData(Extgain).toDouble(), 26.0);
    EXPECT_FALSE(back->outputItem(0)->getChildData(Ignoredbypowerlimiter).toBool());
}

// A preset that the image's layout cannot hold is refused instead of written into the records after its own.
class SorrelbyPresetBinaryFileMapperSmallLayout : public SorrelbyPresetBinaryFileMapper
{
protected:
    std::unique_ptr<PresetDescription> describe(const SorrelbyTest::Counts &counts)
    {
        return SorrelbyTest::countsDescription(dir, counts);
    }

    QTemporaryDir dir;
};

TEST_F(SorrelbyPresetBinaryFileMapperSmallLayout, RefusesWhatTheImageHasNoRecordFor)
{
    struct Case
    {
        const char *name;
        SorrelbyTest::Counts counts;
        const char *failure;
    };
    SorrelbyTest::setChannels(preset, 3, 2);
    // The preset stays the same and each failing row lowers one count of the fitting layout:
    // inputs, outputs, controllers or limiters. Messages count from one, so the third input is
    // "Input 3". An empty text means that the image was written.
    const Case cases[] = {
        {"inputs", {2, 2, 2, 8, 10, 1, 1, 1}, "Input 3 has no record in the image, which holds 2"},
        {"outputs", {3, 1, 2, 8, 10, 1, 1, 1}, "Output 2 has no record in the image, which holds 1"},
        {"controllers", {3, 2, 1, 8, 10, 1, 1, 1}, "Open-mic controller 2 has no record in the image, which holds 1"},
        {"limiters", {3, 2, 2, 8, 10, 1, 1, 0}, "Output 1 limiter 2 has no record in the image, which holds 1"},
        {"fitting", {3, 2, 2, 8, 10, 1, 1, 1}, ""},
    };
    for (const Case &c : cases) {
        const auto small = describe(c.counts);
        const Sorrelby::PresetBinaryFileMapper smallMapper(small.get());
        EXPECT_EQ(failureOf([&] { smallMapper.presetToBinary(&preset); }), QLatin1String(c.failure)) << c.name;
    }
}

// The automixer id has four bits: a description that allows more must not have its ids wrapped into another's.
TEST_F(SorrelbyPresetBinaryFileMapper, AutomixerIdBeyondItsBitsIsRefused)
{
    QTemporaryDir dir;
    const auto wide = SorrelbyTest::changedDescription(
        dir,
        {{"<xml-tag>automixer</xml-tag>\n        <type>int</type>\n        <min>0</min>\n        <max>15</max>",
          "<xml-tag>automixer</xml-tag>\n        <type>int</type>\n        <min>0</min>\n        <max>31</max>"}});
    const Sorrelby::PresetBinaryFileMapper wideMapper(wide.get());
    DevicePreset written(wide.get());
    SorrelbyTest::setChannels(written, 2, 1);
    struct Case
    {
        int id;
        const char *failure;
    };
    // In four bits 16 would become 0 and 17 would become 1, which are valid ids of their own; 15
    // is the last that fits.
    const Case cases[] = {
        {15, ""},
        {16, "The value 16 of device/input[1]/automixer does not fit its device field (0 to 15)."},
        {17, "The value 17 of device/input[1]/automixer does not fit its device field (0 to 15)."},
    };
    for (const Case &c : cases) {
        written.inputItem(1)->setChildDataFromVariant(Automixer, c.id);
        QByteArray image;
        EXPECT_EQ(failureOf([&] { image = wideMapper.presetToBinary(&written); }).toStdString(), c.failure);
        // A refused preset leaves the array empty, so the flags are read just for the row that was
        // written.
        if (*c.failure == '\0') {
            EXPECT_EQ(u16At(image, Inputs + InputSize + InputFlags) & 0x000F, c.id);
        }
    }
}

// Every input record has room for one compressor: a second one would overwrite the first.
TEST_F(SorrelbyPresetBinaryFileMapper, SecondCompressorOfAnInputIsRefused)
{
    QTemporaryDir dir;
    const auto twoCompressors = SorrelbyTest::changedDescription(
        dir,
        {{"<xml-tag>compressor</xml-tag>\n            <min-elements>1</min-elements>\n            "
          "<max-elements>1</max-elements>",
          "<xml-tag>compressor</xml-tag>\n            <min-elements>1</min-elements>\n            "
          "<max-elements>2</max-elements>"}});
    const Sorrelby::PresetBinaryFileMapper twoMapper(twoCompressors.get());
    DevicePreset written(twoCompressors.get());
    SorrelbyTest::setChannels(written, 3, 1);
    written.inputItem(2)->child(Compressor, 0)->setChildDataFromVariant(Attack, 7);
    // First shows that the changed description by itself is accepted, so the refusal below comes
    // from the second compressor.
    EXPECT_EQ(failureOf([&] { twoMapper.presetToBinary(&written); }).toStdString(), "");

    written.inputItem(2)->createChild(Compressor)->setChildDataFromVariant(Attack, 9);
    EXPECT_EQ(failureOf([&] { twoMapper.presetToBinary(&written); }).toStdString(),
              "Input 3 compressor 2 has no record in the image, which holds 1");
}

// Name fields hold Latin-1: other letters would reach the device as question marks, so such a name is refused.
TEST_F(SorrelbyPresetBinaryFileMapper, NamesOutsideLatin1AreRefused)
{
    // The first and last letters lie outside Latin-1, the two in the middle inside it.
    const QString foreign = QStringLiteral("\u0141\u00f3d\u017a");
    const struct
    {
        std::function<void(DevicePreset &)> rename;
        // The path as the message gives it: an index of 0 is left out, so output 0 is just
        // "output" while input 1 keeps its index.
        const char *item;
    } cases[] = {
        {[&](DevicePreset &p) { p.setName(foreign); }, "device/name"},
        {[&](DevicePreset &p) { p.inputItem(1)->setChildDataFromVariant(Name, foreign); }, "device/input[1]/name"},
        {[&](DevicePreset &p) { p.outputItem(0)->setChildDataFromVariant(Name, foreign); }, "device/output/name"},
    };
    for (const auto &c : cases) {
        // A new preset per row, so a name refused in one row cannot cause the failure of the next.
        // Renaming follows the filling so that the filling cannot replace the name.
        DevicePreset written(&SorrelbyTest::description());
        SorrelbyTest::fillPreset(written);
        c.rename(written);
        EXPECT_EQ(failureOf([&] { imageOf(written); }).toStdString(),
                  QStringLiteral("The value %1 of %2 has characters outside Latin-1, which the device cannot store.")
                      .arg(foreign, QLatin1String(c.item))
                      .toStdString());
    }
    // Latin-1 letters are stored as they are.
    SorrelbyTest::fillPreset(preset);
    preset.setName(QStringLiteral("B\u00fchne"));
    EXPECT_EQ(read(imageOf(preset))->getName(), QStringLiteral("B\u00fchne"));
}

// A rename writes only the name into the stored image, and refuses what a whole preset's image refuses.
TEST_F(SorrelbyPresetBinaryFileMapper, RenameRefusesANameOutsideLatin1)
{
    SorrelbyTest::fillPreset(preset);
    const QByteArray image = imageOf(preset);
    const QString foreign = QStringLiteral("\u0141\u00f3d\u017a");
    // The general name rule accepts this name, so the refusal below comes from the mapper.
    ASSERT_TRUE(DevicePreset::isValidName(foreign));
    EXPECT_EQ(
        failureOf([&] { mapper.renamedImage(image, foreign); }).toStdString(),
        QStringLiteral("The value %1 of device/name has characters outside Latin-1, which the device cannot store.")
            .arg(foreign)
            .toStdString());
    EXPECT_EQ(read(mapper.renamedImage(image, QStringLiteral("B\u00fchne")))->getName(), QStringLiteral("B\u00fchne"));
}

TEST_F(SorrelbyPresetBinaryFileMapper, EqsBeyondTheChannelsSlotsAreRefused)
{
    SorrelbyTest::setChannels(preset, 2, 1);
    const auto small = [this] {
        // The directory is removed when the lambda returns, so the description has to be loaded
        // completely by then.
        QTemporaryDir dir;
        return SorrelbyTest::countsDescription(dir, {24, 24, 2, 2, 10, 1, 1, 1});
    }();
    for (int k = 0; k < 3; ++k)
        SorrelbyTest::addEq(preset.inputItem(0), k);
    // The fourth count is 2 here and 8 in the layouts above; input 0 has three eqs, one more than
    // the small layout has slots for.
    const Sorrelby::PresetBinaryFileMapper smallMapper(small.get());
    EXPECT_FALSE(failureOf([&] { smallMapper.presetToBinary(&preset); }).isEmpty());
}

class SorrelbyPresetBinaryFileMapperUntrusted : public SorrelbyPresetBinaryFileMapper
{
protected:
    void SetUp() override
    {
        // Four inputs and three outputs leave the other records absent, which the tests on
        // truncation and on the last routing word rely on.
        SorrelbyTest::setChannels(preset, 4, 3);
        SorrelbyTest::addEq(preset.inputItem(1), 2);
        image = imageOf(preset);
    }

    // The image is either read or refused with TreeImportFailure; nothing else escapes.
    QString outcome(const QByteArray &bytes) const
    {
        const QByteArray given = bytes;
        const QString failure = failureOf([&] { read(bytes); });
        EXPECT_EQ(bytes, given) << "the caller's bytes are not touched";
        return failure;
    }

    QByteArray image;
};

// The name of the last present output is the last field read: a truncation before its end is refused, one after it
// cuts only the records of absent channels.
TEST_F(SorrelbyPresetBinaryFileMapperUntrusted, TruncationsAreRefusedWhereTheyCutWhatIsRead)
{
    // Output 2 is the last of three, and a name field has 24 bytes. The size that ends exactly
    // there is accepted, so both loops meet at this value.
    const int lastRead = int(schemer.posOutputName(2)) + 24;
    for (int size = 0; size < lastRead; ++size)
        ASSERT_FALSE(outcome(image.left(size)).isEmpty()) << size;
    for (int size = lastRead; size <= image.size(); ++size)
        ASSERT_TRUE(outcome(image.left(size)).isEmpty()) << size;
}

TEST_F(SorrelbyPresetBinaryFileMapperUntrusted, PointersOutsideTheImageAreRefused)
{
    const quint32 end = quint32(image.size());
    const int input1 = Inputs + InputSize;
    const int output0 = Outputs;
    struct Case
    {
        const char *name;
        int offset;
        quint32 value;
    };
    // Many values leave the block one byte short: a name of 24 bytes at end - 23 has 23 left, and
    // two limiters of 8 bytes at end - 15 have 15. The input block must hold all 24 records,
    // although four are present. 0xFFFFFFF0 would wrap past zero in 32-bit sums: adding 16 gives
    // 0.
    const Case cases[] = {
        {"device block", 0x18, end - 27},
        {"base address", 0x00, 0x100},
        {"inputs", 60 + 0x08, end - 28 * 24 + 1},
        {"outputs", 60 + 0x0C, end - 1},
        {"controllers", 60 + 0x10, end - 39},
        // Word 74 (input 3, output 2) is the last one read.
        {"routing matrix", 60 + 0x14, end - 2 * 74 - 1},
        {"preset name", 60 + 0x04, end - 23},
        {"input name", input1 + 0x00, end - 23},
        {"input biquads", input1 + 0x04, end - 12 * 8 + 1},
        {"input compressor", input1 + 0x08, end - 7},
        {"output limiters", output0 + 0x08, end - 15},
        {"output biquads", output0 + 0x04, 0xFFFFFFF0},
    };
    for (const Case &c : cases) {
        QByteArray damaged = image;
        putU32(damaged, c.offset, c.value);
        EXPECT_EQ(outcome(damaged), QStringLiteral("Pointer out of bounds")) << c.name;
    }
}

TEST_F(SorrelbyPresetBinaryFileMapperUntrusted, NameWithoutTerminatorIsRefused)
{
    QByteArray damaged = image;
    // All 24 bytes are filled, leaving no room for the zero; the length is unchanged, so the rest
    // of the image stays in place.
    damaged.replace(int(schemer.posInputName(2)), 24, QByteArray(24, 'n'));
    EXPECT_EQ(outcome(damaged), QStringLiteral("Name misses 0 termination"));
}

// Counts larger than the description allows walk into other records, but never out of the image.
TEST_F(SorrelbyPresetBinaryFileMapperUntrusted, HeaderCountsBeyondTheDescriptionStayInsideTheImage)
{
    // One count byte at a time is raised to 255. Reading and refusing are both allowed, so the
    // returned text is ignored; what counts is that no other exception and no crash ends the test.
    for (int field = 0x34; field <= 0x39; ++field) {
        QByteArray damaged = image;
        damaged[field] = char(0xFF);
        outcome(damaged);
    }
    QByteArray controllers = image;
    // The controller count is the last byte of the 28-byte device block.
    controllers[60 + 0x1B] = char(0xFF);
    outcome(controllers);
}

// A fixed sweep of random damage: every image is read or refused cleanly.
TEST_F(SorrelbyPresetBinaryFileMapperUntrusted, RandomDamageIsReadOrRefused)
{
    SorrelbyTest::fillPreset(preset);
    const QByteArray full = imageOf(preset);
    // The fixed seed gives the same damage in every run, so a failure can be repeated.
    QRandomGenerator random(20240611);
    int refused = 0;
    for (int run = 0; run < 200; ++run) {
        QByteArray damaged = full;
        // One to eight bytes; a random value may equal the old one, so a change can leave the byte
        // as it was.
        const int changes = 1 + int(random.bounded(8));
        for (int k = 0; k < changes; ++k) {
            // Mostly the header and the records with pointers, where damage matters most.
            const int offset = random.bounded(4) ? int(random.bounded(Outputs + OutputSize * MaxChannels))
                                                 : int(random.bounded(full.size()));
            damaged[offset] = char(random.bounded(256));
        }
        if (!outcome(damaged).isEmpty())
            ++refused;
        // Carries out pending deletions now, so that they do not pile up over 200 runs.
        TestSupport::drainDeferredDeletes();
    }
    // Makes sure that the sweep reaches the checks at all; if every image were read, it would
    // prove little.
    EXPECT_GT(refused, 0);
}

} // namespace
