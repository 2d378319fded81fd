/*
 * Checks how a preset tree becomes a binary image and how the image becomes a tree again,
 * including what either direction refuses. Tests build a plain or a rich preset, write it through
 * a mapper, and use the layout computed for the same preset to find the bytes to compare. Others
 * change bytes of a good image and read it again. Failures are compared by their text, where an
 * empty text means success. Multi-byte numbers lie in the image with the low byte first, which
 * matters wherever a test compares hex strings.
 */
#include "zubtestpresets.h"

#include "algo/iirfilter.h"
#include "algo/samplingmetadata.h"
#include "binary/zubbin/firobfuscation.h"
#include "binary/zubbin/presetbinaryfilemapper.h"
#include "binary/zubbin/toutput.h"
#include "preset/treeitemhelper.h"

#include "support/eventloop.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>

namespace {

using namespace ZubTestPresets;
using ZubBin::AddressSchemer;
using ZubBin::PresetBinaryFileMapper;

// Byte position of the device block in the image; the hex offsets added to it below are relative
// to the block.
constexpr int DeviceAt = 60;
// An EQ slot has both top bits set and a filter section only the highest. A test for an EQ must
// therefore compare after masking: 0x9100 & 0xC000 gives 0x8000, which is a section.
constexpr quint16 EqSlot = 0xC000;
constexpr quint16 SectionSlot = 0x8000;

// A preset of one input and one output with nothing in its EQ and filter lists.
std::unique_ptr<DevicePreset> plainPreset(int nOutputs = 1, const PresetDescription &description = amplifier(),
                                          int presetTypeId = 6500)
{
    auto preset = std::make_unique<DevicePreset>(&description);
    preset->setPresetTypeId(presetTypeId);
    preset->setNOutputs(nOutputs);
    return preset;
}

// Where the blocks of a preset's image lie.
struct Written
{
    // Layout and image come from the same preset, so positions taken from the one are valid in the
    // other. Changing the preset afterwards makes both stale; a test that does so has to build a
    // new object.
    Written(const DevicePreset *preset, const PresetDescription &description = amplifier())
        : layout(PresetBinaryFileMapper(&description).schemerForPreset(preset))
        , image(PresetBinaryFileMapper(&description).presetToBinary(preset))
    {
    }

    // Output blocks are 60 bytes long and follow each other, so output 1 starts 60 bytes after
    // output 0. The index counts written blocks, which differs from the preset's own index once a
    // virtual output is skipped.
    int output(int o) const { return int(layout.posOutputBlock()) + 60 * o; }
    // A slot takes 12 bytes: quality in the first four, then flags at 4, gain at 6 and frequency
    // at 8. Slot 2 of an output thus begins 24 bytes into its biquad block.
    int outputSlot(int o, int slot) const { return int(layout.posOutputBiquadBlock(quint8(o))) + 12 * slot; }
    int inputSlot(int i, int slot) const { return int(layout.posInputBiquadBlock(quint8(i))) + 12 * slot; }
    quint16 slotFlags(int at) const { return u16At(image, at + 4); }
    // Gives the stored number, which is twice the frequency in Hz: an EQ at 100 Hz reads as 200
    // here.
    quint16 slotFrequency(int at) const { return u16At(image, at + 8); }

    AddressSchemer layout;
    QByteArray image;
};

std::unique_ptr<DevicePreset> readBack(const QByteArray &image, const PresetDescription &description = amplifier())
{
    return PresetBinaryFileMapper(&description).binaryToPreset(image);
}

TEST(ZubPresetBinaryFileMapper, WritesHeaderAndDeviceFields)
{
    const auto preset = richPreset(amplifier(), 6503, 4, 2, 8);
    // Set to a value other than zero so that the check of the gain field below can tell a skipped
    // field from a written zero.
    preset->deviceItem()->setChildDataFromVariant(Gain, 12.0);
    const Written w(preset.get());
    ASSERT_EQ(quint32(w.image.size()), w.layout.totalSize());
    EXPECT_EQ(u32At(w.image, 0x08), 3u);
    EXPECT_EQ(u32At(w.image, 0x1C), 6503u);
    EXPECT_EQ(u16At(w.image, 0x32), 0x8000);
    EXPECT_EQ(w.image.mid(int(w.layout.posNameBlock()), 24), QByteArray("Rich preset 6503").leftJustified(24, '\0'));
    EXPECT_EQ(u16At(w.image, DeviceAt + 0x24), 0) << "the device gain is not written";
    EXPECT_EQ(u16At(w.image, DeviceAt + 0x26), 1265);
    EXPECT_EQ(u16At(w.image, DeviceAt + 0x28), 1170);
    EXPECT_EQ(u16At(w.image, DeviceAt + 0x2A), 1100);
    // Auto pre-delay, crossover type "Custom" (4), fall back to AES.
    EXPECT_EQ(u16At(w.image, DeviceAt + 0x2E), 0x0001 | 4 << 1 | 0x0040);
    EXPECT_EQ(quint8(w.image.at(DeviceAt + 0x30)), 3) << "96000 Hz";
    // Bit i stands for the link between input i and its next neighbour, so four inputs use three
    // bits.
    EXPECT_EQ(quint8(w.image.at(DeviceAt + 0x31)), 0b101) << "links 0 and 2 of three";
    // Hardware outputs: "output-map" -1 is 255.
    const int hardware = int(w.layout.posDeviceHardwareoutputBlock());
    EXPECT_EQ(w.image.mid(hardware, 8).toHex(), QByteArray("ff00000001010000"));
}

TEST(ZubPresetBinaryFileMapper, WritesInputAndOutputFields)
{
    const auto preset = richPreset(amplifier(), 6500, 2, 2, 8);
    const Written w(preset.get());
    // Input blocks are 28 bytes long; this is the second one.
    const int input1 = int(w.layout.posInputBlock()) + 28;
    // The eight bytes are four 16-bit numbers. Gain is stored as 800 plus ten times the dB value:
    // -2.5 dB gives 775, which is 0x0307 and appears as 0703.
    EXPECT_EQ(w.image.mid(input1 + 0x14, 8).toHex(),
              QByteArray("07030d000300"
                         "0400"))
        << "gain -2.5 dB, delay 13, mute and phase inversion, Analog2";
    const int output1 = w.output(1);
    EXPECT_EQ(u16At(w.image, output1 + 0x26), 51);
    EXPECT_EQ(u16At(w.image, output1 + 0x28), 8);
    // The same gain coding as for inputs: 785 stands for -1.5 dB.
    EXPECT_EQ(u16At(w.image, output1 + 0x2A), 785);
    EXPECT_EQ(u16At(w.image, output1 + 0x2C), 201);
    EXPECT_EQ(u16At(w.image, output1 + 0x2E), 800);
    EXPECT_EQ(u16At(w.image, output1 + 0x30), 4550);
    EXPECT_EQ(u16At(w.image, output1 + 0x32), 801);
    EXPECT_EQ(u16At(w.image, output1 + 0x34), 125);
    // Phase inversion, ignored by the power limiter, limiter type "2 Band", limiter configurable; output 1 is
    // not special and not muted, and the active bit is never written.
    EXPECT_EQ(u16At(w.image, output1 + 0x38), 0x0004 | 0x0008 | 1 << 4 | 0x0200);
    EXPECT_EQ(quint8(w.image.at(output1 + 0x3A)), 7) << "Aes1";

    const int crossover = int(w.layout.posOutputCrossoverFirBlock(1));
    // The expected bytes are split by field, so the place of a mismatch in the 16-byte record can
    // be counted off directly.
    EXPECT_EQ(w.image.mid(crossover, 16).toHex(),
              QByteArray("b4006209"
                         "0203"
                         "0107"
                         "4b00"
                         "c8"
                         "06"
                         "03"
                         "0d"
                         "0000"));
    const int peak = int(w.layout.posOutputBandPeaklimiterBlock(1));
    // The first four bytes of each 12-byte limiter record are left out of the comparison. The two
    // bands differ in their first number, 0x012c and 0x012d, and in their last, 1 and 2, so
    // swapped or repeated bands would be noticed.
    EXPECT_EQ(w.image.mid(peak + 4, 8).toHex(),
              QByteArray("2c01c9049101"
                         "0100"));
    EXPECT_EQ(w.image.mid(peak + 12 + 4, 8).toHex(),
              QByteArray("2d01c9049101"
                         "0200"));
    const int peakBand = int(w.layout.posBandPeaklimiterBiquadBlock(3));
    // This is an EQ slot (0xC000) with the active bit 0x1000 set; the frequency of 242 below means
    // 121 Hz.
    EXPECT_EQ(w.slotFlags(peakBand), 0xD100);
    EXPECT_EQ(w.slotFrequency(peakBand), 242);
    const int rms = int(w.layout.posOutputBandRmslimiterBlock(1));
    EXPECT_EQ(w.image.mid(rms + 4, 8).toHex(),
              QByteArray("14005e019600"
                         "0100"));
}

TEST(ZubPresetBinaryFileMapper, SkipsVirtualOutputs)
{
    const auto preset = plainPreset(3);
    for (int o = 0; o < 3; ++o) {
        preset->outputItem(o)->setChildDataFromVariant(MeasurementId, 10 + o);
        // Each output gets its own length, 4, 5 and 6 coefficients, so a length found in the image
        // tells which output it came from.
        setFir(preset->outputItem(o), coefficients(4 + o, o));
    }
    // With the middle output virtual, the third one moves up into block 1. Its measurement id 12
    // and its 6 coefficients are expected there.
    preset->outputItem(1)->setChildDataFromVariant(Virtual, true);
    const Written w(preset.get());
    EXPECT_EQ(quint8(w.image.at(0x39)), 2);
    EXPECT_EQ(u16At(w.image, w.output(1) + 0x28), 12);
    // An output block begins with the pointer to its coefficients. Those of the last output follow
    // directly after the 4 coefficients, or 16 bytes, of the first, with no gap for the virtual
    // one.
    EXPECT_EQ(u32At(w.image, w.output(1)), w.layout.posOutputFirBlock(0) + 4 * 4);
    EXPECT_EQ(u16At(w.image, w.output(1) + 0x36), 6);
    // The coefficients end the image, so its size also shows that the 5 coefficients of the
    // virtual output take no room.
    EXPECT_EQ(quint32(w.image.size()), w.layout.posOutputFirBlock(0) + 4 * (4 + 6));
}

TEST(ZubPresetBinaryFileMapper, WritesOnlyMuteAndInputTypeOfAnOutputThatIsOff)
{
    const auto preset = richPreset(amplifier(), 6500, 1, 2, 8);
    preset->outputItem(0)->setChildDataFromVariant(Inputtype, QStringLiteral("Off"));
    const Written w(preset.get());
    const QByteArray block = w.image.mid(w.output(0), 60);
    QByteArray expected = QByteArray(60, '\0');
    expected.replace(0, 24, w.image.mid(w.output(0), 24)); // the layout's pointers
    // The length stays although no coefficients are written, because the layout still reserves
    // their room.
    expected[0x36] = 8; // FIR length
    expected[0x38] = 0x02; // mute
    expected[0x3A] = 16; // "Off"
    EXPECT_EQ(block.toHex(), expected.toHex());
    // The room holds plain zeros, not scrambled ones: a zero run through the scrambler would come
    // out as the key itself.
    EXPECT_EQ(w.image.mid(int(w.layout.posOutputFirBlock(0)), 32), QByteArray(32, '\0'));
    // All 32 slots of the output must be empty, including those of special EQs and filters, which
    // otherwise keep their room even when inactive.
    EXPECT_EQ(w.image.mid(w.outputSlot(0, 0), 32 * 12), QByteArray(32 * 12, '\0'));
    // The other output of the same preset does have coefficients, which shows that the zeros above
    // come from the "Off" setting.
    EXPECT_NE(w.image.mid(int(w.layout.posOutputFirBlock(1)), 32), QByteArray(32, '\0'));
}

TEST(ZubPresetBinaryFileMapper, OrdersOutputSlotsSpecialFirst)
{
    const auto preset = plainPreset();
    TreeItem *output = preset->outputItem(0);
    addEq(output, "Bell", 1.0, 100.0, 1.0, true, true); // E1
    addEq(output, "Bell", 2.0, 200.0, 1.0, true, false); // E2
    addEq(output, "Bell", 3.0, 300.0, 1.0, true, true); // E3
    // Order 4 with a maximum order of 4 takes two slots, since each section covers up to two
    // orders.
    addFilter(output, "High Pass", "Butterworth", 4, 50.0, true, true, 4);
    addFilter(output, "Low Pass", "Butterworth", 2, 5000.0, true);
    const Written w(preset.get());
    // Slot: E1, E3, F1 twice, E2, F2, then nothing.
    EXPECT_EQ(w.slotFrequency(w.outputSlot(0, 0)), 200);
    EXPECT_EQ(w.slotFrequency(w.outputSlot(0, 1)), 600);
    // Section bit, active bit 0x1000, 0x0300 for a second-order high pass and 0x0001 for special.
    // The ordinary low pass further down lacks the last bit.
    EXPECT_EQ(w.slotFlags(w.outputSlot(0, 2)), SectionSlot | 0x1000 | 0x0300 | 0x0001);
    EXPECT_EQ(w.slotFlags(w.outputSlot(0, 3)), SectionSlot | 0x1000 | 0x0300 | 0x0001);
    EXPECT_EQ(w.slotFrequency(w.outputSlot(0, 4)), 400);
    EXPECT_EQ(w.slotFlags(w.outputSlot(0, 5)), SectionSlot | 0x1000 | 0x0100);
    EXPECT_EQ(w.slotFlags(w.outputSlot(0, 6)), 0);
    EXPECT_EQ(w.slotFlags(w.outputSlot(0, 0)) & EqSlot, EqSlot);

    // Read back: three EQs, special ones first; the sections are not EQs.
    const auto read = readBack(w.image);
    // The original order of E2 and E3 is lost: the reader can only return the EQs in slot order.
    const QList<TreeItem *> eqs = read->outputItem(0)->childrenByXmlTag(Eq);
    ASSERT_EQ(eqs.size(), 3);
    EXPECT_EQ(eqs[0]->getChildData(Frequency).toDouble(), 100.0);
    EXPECT_EQ(eqs[1]->getChildData(Frequency).toDouble(), 300.0);
    EXPECT_EQ(eqs[2]->getChildData(Frequency).toDouble(), 200.0);
    // The two filters come back as two items although they took three slots, so sections are not
    // counted as filters.
    EXPECT_EQ(read->outputItem(0)->childCountByXmlTag(Filter), 2);
}

TEST(ZubPresetBinaryFileMapper, WritesTheSectionsOfTheFiltersDesign)
{
    const auto preset = plainPreset();
    addFilter(preset->outputItem(0), "High Pass", "Linkwitz-Riley", 4, 80.0, true);
    const Written w(preset.get());
    // The expected sections are taken from the same kind of design at the default sampling data,
    // so the test checks how they are stored and not the filter mathematics.
    const QelAlgo::IirFilter design(80.0, QelAlgo::IirFilter::HighPass, QelAlgo::IirFilter::LinkwitzRiley, 4,
                                    QelAlgo::SamplingMetaData());
    // Has to stop the test on a mismatch, as the loop below indexes both sections.
    ASSERT_EQ(design.sections().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const int at = w.outputSlot(0, i);
        EXPECT_EQ(w.slotFlags(at), SectionSlot | 0x1000 | 0x0300);
        EXPECT_EQ(w.slotFrequency(at), quint16(qRound(design.sections()[i]->frequency() * 2)));
        // Quality is stored times 400 in 32 bits: a quality of 0.7071 becomes 283.
        EXPECT_EQ(u32At(w.image, at), quint32(qRound(design.sections()[i]->quality() * 400)));
        EXPECT_EQ(u16At(w.image, at + 6), 0) << "no gain";
    }
    EXPECT_EQ(w.slotFlags(w.outputSlot(0, 2)), 0);
}

// One filter and the slot flags it should leave in the image. The length of the flag list is also
// the expected number of slots, so a case with an empty list expects no room at all.
struct SlotCase
{
    const char *name;
    bool active;
    bool special;
    int order;
    int maxOrder; // where the description's filters have one
    QList<quint16> flags; // of the slots the filter takes
    // A function and not a reference, so the description is fetched when the test runs.
    const PresetDescription &(*description)() = &amplifier;
    int presetTypeId = 6500;
};

class ZubPresetBinaryFileMapperFilterSlots : public testing::TestWithParam<SlotCase>
{
};

TEST_P(ZubPresetBinaryFileMapperFilterSlots, TakesTheSlotsOfItsKind)
{
    const SlotCase &c = GetParam();
    const auto preset = plainPreset(1, c.description(), c.presetTypeId);
    TreeItem *filter
        = addFilter(preset->outputItem(0), "Low Pass", "Butterworth", c.order, 1000.0, c.active, c.special, c.maxOrder);
    // The static count must agree with what the writer does, which is checked separately through
    // the image below.
    EXPECT_EQ(PresetBinaryFileMapper::filterSlots(filter), c.flags.size());
    const Written w(preset.get(), c.description());
    // Goes beyond the longest expected list, so that a section written past the filter's room
    // shows up as a flag that is not zero.
    for (int slot = 0; slot < 8; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(w.slotFlags(w.outputSlot(0, slot)), slot < c.flags.size() ? c.flags[slot] : 0);
    }
}

// An ordinary active filter takes the sections of its order: order 5 gives one first-order
// section, 0x9000, and two second-order ones, 0x9100. A special filter takes the room of its
// maximum order instead, active or not. With order 2 and maximum 6 that is three slots: one holds
// the design with the active bit, and two only mark their room with 0x8001. Order 6 with maximum 2
// still gets a single slot. The case names become part of the test names, so they have to be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZubPresetBinaryFileMapperFilterSlots,
    testing::Values(SlotCase {"NeitherActiveNorSpecial", false, false, 4, 4, {}},
                    SlotCase {"InactiveSpecialKeepsItsRoom", false, true, 2, 4, {0x8001, 0x8001}},
                    SlotCase {"ActiveOddOrder", true, false, 5, 8, {0x9000, 0x9100, 0x9100}},
                    SlotCase {"SpecialDesignSmallerThanItsRoom", true, true, 2, 6, {0x9101, 0x8001, 0x8001}},
                    SlotCase {"SpecialDesignLargerThanItsRoom", true, true, 6, 2, {0x9101}},
                    // DOLK filters have no maximum order: a user-controllable one keeps the room of its own order.
                    SlotCase {"DolkSpecialWithoutMaximumOrder", true, true, 4, 0, {0x9101, 0x9101}, &dolk, 6401},
                    SlotCase {
                        "DolkInactiveSpecialWithoutMaximumOrder", false, true, 3, 0, {0x8001, 0x8001}, &dolk, 6401},
                    SlotCase {"DolkActiveFilter", true, false, 3, 0, {0x9000, 0x9100}, &dolk, 6401}),
    [](const testing::TestParamInfo<SlotCase> &info) { return std::string(info.param.name); });

TEST(ZubPresetBinaryFileMapper, ReadsInputEqsSpecialFirst)
{
    const auto preset = plainPreset();
    TreeItem *input = preset->inputItem(0);
    // Special and ordinary EQs are mixed, so a writer that kept the preset's order would fail.
    const bool special[] = {false, true, true, false, true, true};
    for (int i = 0; i < 6; ++i)
        addEq(input, "Bell", 0.0, 100.0 * (i + 1), 1.0, true, special[i]);
    const Written w(preset.get());
    // Slot 0 holds the first special EQ, 200 Hz stored as 400. Slot 4 follows the four special
    // ones and holds the first ordinary EQ, 100 Hz stored as 200.
    EXPECT_EQ(w.slotFrequency(w.inputSlot(0, 0)), 400);
    EXPECT_EQ(w.slotFrequency(w.inputSlot(0, 4)), 200);
    const auto read = readBack(w.image);
    const QList<TreeItem *> eqs = read->inputItem(0)->childrenByXmlTag(Eq);
    ASSERT_EQ(eqs.size(), 6);
    // Special EQs first, then the ordinary ones, each group in its original order.
    const double expected[] = {200, 300, 500, 600, 100, 400};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(eqs[i]->getChildData(Frequency).toDouble(), expected[i]) << i;
        EXPECT_EQ(eqs[i]->getChildData(IsSpecial).toBool(), i < 4) << i;
    }
}

TEST(ZubPresetBinaryFileMapper, ReadsWhatTheImageSaysOfGainDelayAndCrossoverType)
{
    const auto preset = plainPreset();
    preset->deviceItem()->setChildDataFromVariant(XoverType, QStringLiteral("IIR"));
    preset->outputItem(0)->setChildDataFromVariant(Delay, 100);
    preset->outputItem(0)->setChildDataFromVariant(PostFirDelay, 20);
    const Written written(preset.get());
    QByteArray image = written.image;
    // The mask picks bits 1 to 4, which hold the crossover type, and leaves out the neighbouring
    // flags. "IIR" is written as 3, yet the reader below returns "Custom".
    EXPECT_EQ(u16At(image, DeviceAt + 0x2E) & 0x001E, 3 << 1);
    // The writer leaves the device gain at 0, so the value has to be put into the image by hand.
    // 1000 reads as (1000 - 800) / 10 = 20 dB.
    putU16(image, DeviceAt + 0x24, 1000);
    // A post-FIR delay longer than the whole, which no writer makes.
    putU16(image, written.output(0) + int(offsetof(ZubBin::tOutput, postFirDelay)), 120);
    const auto read = readBack(image);
    EXPECT_EQ(read->deviceItem()->getChildData(XoverType).toString(), "Custom");
    EXPECT_EQ(read->deviceItem()->getChildData(Gain).toDouble(), 20.0);
    // The pre-FIR delay is the whole delay less the post-FIR part: 100 - 120 = -20. The reader
    // passes the negative result on; the writer is the side that refuses such a pair.
    EXPECT_EQ(read->outputItem(0)->getChildData(PreFirDelay).toInt(), -20);
}

TEST(ZubPresetBinaryFileMapper, ScramblesEachOutputsCoefficientsFromTheSameSeed)
{
    const auto preset = plainPreset(2);
    const FloatVector fir = coefficients(300, 5);
    setFir(preset->outputItem(0), fir);
    setFir(preset->outputItem(1), fir);
    const Written w(preset.get());
    const int first = int(w.layout.posOutputFirBlock(0));
    // 300 coefficients take 1200 bytes. Equal input gives equal bytes only if the key starts again
    // at the seed for each output; a key running on from output 0 would make the blocks differ.
    EXPECT_EQ(w.image.mid(first, 1200), w.image.mid(first + 1200, 1200));
    // Repeats the scrambling by hand, so an error made alike in writing and reading cannot hide
    // behind a successful round trip.
    quint32 key = ZubBin::FirKeySeed;
    for (int k = 0; k < fir.size(); ++k) {
        quint32 bits;
        std::memcpy(&bits, &fir[k], 4);
        ASSERT_EQ(u32At(w.image, first + 4 * k), bits ^ key) << k;
        key = ZubBin::nextKey(key);
    }
    const auto read = readBack(w.image);
    for (int o = 0; o < 2; ++o) {
        const FloatVector back = read->outputItem(o)->getChildData(Fir).value<FloatVector>();
        ASSERT_EQ(back.size(), fir.size());
        EXPECT_EQ(std::memcmp(back.constData(), fir.constData(), size_t(fir.size()) * 4), 0);
        // The tap count comes back equal to the number of coefficients.
        EXPECT_EQ(read->outputItem(o)->child(CrossoverFir, 0)->getChildData(Taps).toInt(), 300);
    }
}

// Refusals of presets that do not fit the image: nothing is returned, and nothing beyond a block is written.

TEST(ZubPresetBinaryFileMapper, RefusesMoreSlotsThanAnOutputHas)
{
    const auto preset = plainPreset(2);
    TreeItem *output = preset->outputItem(1);
    // Every EQ takes a slot, even one that is neither active nor special, such as the second here.
    // Filters differ: an ordinary inactive one takes none.
    for (int i = 0; i < 20; ++i)
        addEq(output, "Bell", 1.0, 100.0 + i, 1.0, i % 2 == 0, i % 3 == 0);
    addFilter(output, "High Pass", "Butterworth", 10, 50.0, true, true, 10);
    addFilter(output, "Low Pass", "Butterworth", 10, 5000.0, true, true, 10);
    // Inactive, but special with a maximum order of 4, so it reserves two slots despite its own
    // order of 1.
    TreeItem *last = addFilter(output, "Low Pass", "Butterworth", 1, 8000.0, false, true, 4);
    // 20 EQs and 5 + 5 + 2 sections fill the 32 slots exactly.
    const Written fits(preset.get());
    // The last of the 32 slots is in use, so this preset is right at the limit.
    EXPECT_NE(fits.slotFlags(fits.outputSlot(1, 31)), 0);
    // Output 0 has no filters, so its first eight-byte filter record stays empty even though
    // output 1 uses all its slots.
    EXPECT_EQ(fits.image.mid(int(fits.layout.posOutputFilterBlock(0)), 8), QByteArray(8, '\0'));

    // A maximum order of 10 raises the reserved room from two slots to five, and the total from 32
    // to 35.
    last->setChildDataFromVariant(MaxOrder, QStringLiteral("10"));
    const PresetBinaryFileMapper mapper(&amplifier());
    EXPECT_EQ(failureOf([&] { mapper.presetToBinary(preset.get()); }),
              "Too many biquads for /device[0]/output[1]: 35, the image holds 32");
}

TEST(ZubPresetBinaryFileMapper, RefusesMoreFirCoefficientsThanTheDeviceCounts)
{
    const PresetBinaryFileMapper mapper(&amplifier());
    const auto preset = plainPreset(2);
    setFir(preset->outputItem(0), FloatVector(40000));
    // 40000 + 25535 = 65535, the largest number 16 bits can hold; one more coefficient in either
    // output is refused below.
    setFir(preset->outputItem(1), FloatVector(25535));
    EXPECT_EQ(mapper.presetToBinary(preset.get()).size(), int(Written(preset.get()).layout.totalSize()));
    setFir(preset->outputItem(1), FloatVector(25536));
    EXPECT_EQ(failureOf([&] { mapper.presetToBinary(preset.get()); }),
              "Too many FIR coefficients for one image: 65536, at most 65535");
    // This output is too long by itself and the total is exceeded as well. The expected text names
    // the output, so the check of the single output has to come before that of the sum.
    setFir(preset->outputItem(1), FloatVector(70000));
    EXPECT_EQ(failureOf([&] { mapper.presetToBinary(preset.get()); }),
              "Too many FIR coefficients for /device[0]/output[1]: 70000, at most 65535");
}

// The image holds an output's whole delay and its post-FIR part; the device takes the pre-FIR part as their
// difference. A post-FIR delay longer than the whole, as a damaged file may hold, has no such part.
TEST(ZubPresetBinaryFileMapper, RefusesAPostFirDelayLongerThanTheOutputsDelay)
{
    const PresetBinaryFileMapper mapper(&amplifier());
    const auto preset = plainPreset(2);
    TreeItem *output = preset->outputItem(1);
    output->setChildDataFromVariant(TuvTags::Delay, 96);
    // Equal delays are the limit that is still accepted and leave a pre-FIR delay of 0.
    output->setChildDataFromVariant(TuvTags::PostFirDelay, 96);
    EXPECT_EQ(readBack(mapper.presetToBinary(preset.get()))->readValue(outputAddress(1).child(TuvTags::PreFirDelay)),
              QVariant(0));
    // Four samples more than the whole delay of 96 would need a pre-FIR delay of -4.
    output->setChildDataFromVariant(TuvTags::PostFirDelay, 100);
    EXPECT_EQ(failureOf([&] { mapper.presetToBinary(preset.get()); }),
              "The value 100 of device/output[1]/post-fir-delay is longer than the output's delay of 96 samples.");
}

struct NonFiniteCoefficientCase
{
    const char *name;
    float coefficient;
    const char *text;
};

class ZubPresetBinaryFileMapperNonFiniteCoefficient : public testing::TestWithParam<NonFiniteCoefficientCase>
{
};

// A coefficient that is no number would make the amplifier's FIR output garbage at full scale; a file may carry one
// ("nan", "inf" read as floats), so the image refuses it by its place instead of scrambling its bits.
TEST_P(ZubPresetBinaryFileMapperNonFiniteCoefficient, RefusesTheCoefficientByItsPlace)
{
    const NonFiniteCoefficientCase &c = GetParam();
    const PresetBinaryFileMapper mapper(&amplifier());
    const auto preset = plainPreset(2);
    // The first output holds finite coefficients, so the failure has to name the second one and
    // cannot just report the first it meets.
    setFir(preset->outputItem(0), coefficients(4, 0));
    FloatVector fir = coefficients(4, 1);
    // Index 2 is reported as "coefficient 3": the message counts coefficients from one, but
    // outputs from zero.
    fir[2] = c.coefficient;
    setFir(preset->outputItem(1), fir);
    EXPECT_EQ(failureOf([&] { mapper.presetToBinary(preset.get()); }),
              QStringLiteral("The value %1 of device/output[1]/fir coefficient 3 is not a finite number.")
                  .arg(QLatin1String(c.text)));
}

// Both infinities are listed because the message has to keep the sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZubPresetBinaryFileMapperNonFiniteCoefficient,
    testing::Values(NonFiniteCoefficientCase {"Nan", std::numeric_limits<float>::quiet_NaN(), "nan"},
                    NonFiniteCoefficientCase {"PlusInfinity", std::numeric_limits<float>::infinity(), "inf"},
                    NonFiniteCoefficientCase {"MinusInfinity", -std::numeric_limits<float>::infinity(), "-inf"}),
    [](const testing::TestParamInfo<NonFiniteCoefficientCase> &info) { return std::string(info.param.name); });

// A filter that cannot be written and the reason expected for it. Most reasons are wrapped in a
// text naming the filter; an unlisted characteristic brings its complete message with it.
struct DesignFailureCase
{
    const char *characteristic;
    int order;
    int characteristicCode; // written as a device integer when not -1
    const char *reason;
    // A characteristic outside its list is refused as a value before any design, also for an inactive filter.
    bool unlisted = false;
};

class ZubPresetBinaryFileMapperDesignFailure : public testing::TestWithParam<DesignFailureCase>
{
};

TEST_P(ZubPresetBinaryFileMapperDesignFailure, RefusesTheFilterByItsPlace)
{
    const DesignFailureCase &c = GetParam();
    LogCapture log;
    const auto preset = plainPreset(2);
    // A valid filter comes first, so the failing one is filter[1] and its index in the message is
    // really tested.
    addFilter(preset->outputItem(1), "Low Pass", "Butterworth", 2, 1000.0, true);
    TreeItem *filter = addFilter(preset->outputItem(1), "High Pass", c.characteristic, c.order, 90.0, true);
    // Puts the number in as an import from a binary would, which is how a value outside the list
    // can get into the tree.
    if (c.characteristicCode >= 0)
        filter->child(Characteristic, 0)->setDataFromBinaryImported(c.characteristicCode);
    const PresetBinaryFileMapper mapper(&amplifier());
    const QString expected = c.unlisted
        ? QString::fromLatin1(c.reason)
        : QStringLiteral("Cannot design filter /device[0]/output[1]/filter[1]: %1").arg(c.reason);
    EXPECT_EQ(failureOf([&] { mapper.presetToBinary(preset.get()); }), expected);
    // An inactive filter is not designed.
    filter->setChildDataFromVariant(Active, false);
    // With the filter switched off, the order errors disappear and the image is written, so an
    // empty text is expected. The unlisted characteristic is still refused, as it is checked as a
    // value.
    EXPECT_EQ(failureOf([&] { mapper.presetToBinary(preset.get()); }), c.unlisted ? expected : QString());
}

// The first two cases break a rule of the design, an odd order and an order above 10. The third
// has a valid order, so only its characteristic code can be the reason for the refusal.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZubPresetBinaryFileMapperDesignFailure,
    testing::Values(
        DesignFailureCase {"Linkwitz-Riley", 3, -1, "Logical error: Linkwitz-Riley filters need an even order!"},
        DesignFailureCase {"Bessel", 12, -1, "Logical error: Bessel filters are defined up to order 10 only!"},
        DesignFailureCase {"Butterworth", 4, 11,
                           "The value (no value) of device/output[1]/filter[1]/characteristic is not one of its listed "
                           "values.",
                           true}));

// Round trips: everything the image carries comes back; the image of what was read is the same image.

struct RoundTripCase
{
    const char *name;
    const PresetDescription &(*description)();
    int presetTypeId;
    int nInputs;
    int nOutputs;
    int nTaps;
};

class ZubPresetBinaryFileMapperRoundTrip : public testing::TestWithParam<RoundTripCase>
{
};

// Values of the tree that the image has no field for.
bool isCarried(const TreeItemAddress &address)
{
    for (const QLatin1String tag :
         {Powerlimiter, XoverLock, MeasurementMicDistance, SplLocked, DelayLocked, Ripple, IirsConfigurable, Virtual}) {
        if (address.contains(tag))
            return false;
    }
    // EQs count as carried elsewhere; only those below a crossover FIR are left out.
    if (address.contains(CrossoverFir) && address.contains(Eq))
        return false;
    // Excludes just the active flag of an output itself, an address of three levels. The active
    // flags of EQs and filters lie deeper and are still compared.
    return !(address.levelCount() == 3 && address.tagAt(1) == Output && address.lastTag() == Active);
}

// Compares leaf by leaf and then as a whole: the leaves show which value is lost, the item count
// shows additions, and the second image shows that writing what was read changes nothing.
TEST_P(ZubPresetBinaryFileMapperRoundTrip, CarriesEveryValueItHasAFieldFor)
{
    const RoundTripCase &c = GetParam();
    LogCapture log; // crossover EQs and other uncarried items are reported
    const PresetDescription &description = c.description();
    const auto original = richPreset(description, c.presetTypeId, c.nInputs, c.nOutputs, c.nTaps);
    const PresetBinaryFileMapper mapper(&description);
    const QByteArray image = mapper.presetToBinary(original.get());
    const auto read = mapper.binaryToPreset(image);

    EXPECT_EQ(read->presetTypeId(), c.presetTypeId);
    EXPECT_EQ(read->getName(), original->getName());
    EXPECT_EQ(read->nInputs(), c.nInputs);
    EXPECT_EQ(read->nOutputs(), c.nOutputs);
    int compared = 0;
    const QList<TreeItem *> leaves = TreeItemHelper::filterSubtree(
        original->rootItem(), [](const TreeItem *item) { return item->childCount() == 0; });
    for (const TreeItem *item : leaves) {
        const TreeItemAddress address = original->addressForItem(item);
        if (!isCarried(address))
            continue;
        SCOPED_TRACE(address.toString().toStdString());
        // Has to stop the test here, since the next line looks the item up by this address.
        ASSERT_TRUE(read->hasAddress(address));
        const TreeItem *back = read->itemForAddress(address);
        if (item->xmlTag() == Fir) {
            const FloatVector a = item->data().value<FloatVector>();
            const FloatVector b = back->data().value<FloatVector>();
            ASSERT_EQ(a.size(), b.size());
            // Coefficients must come back bit for bit, so the bytes are compared and not the float
            // values.
            EXPECT_EQ(std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(float)), 0);
        } else if (item->hasBinaryExportValue()) {
            // Compared by the integer that is exported, so a value finer than the image can store
            // does not count as a difference.
            EXPECT_EQ(back->binaryExportValue(), item->binaryExportValue());
        } else {
            EXPECT_EQ(back->data(), item->data());
        }
        ++compared;
    }
    // Guards against a loop that skips nearly everything and would then pass without having
    // checked much.
    EXPECT_GT(compared, 100);
    // Nothing was added that the original lacks.
    EXPECT_EQ(TreeItemHelper::filterSubtree(read->rootItem(), [](const TreeItem *) { return true; }).size(),
              TreeItemHelper::filterSubtree(original->rootItem(), [](const TreeItem *) { return true; }).size());

    EXPECT_EQ(mapper.presetToBinary(read.get()).toHex(), image.toHex());
    // Objects given to Qt's deleteLater are freed only when their events are processed, and no
    // event loop runs by itself in a test.
    TestSupport::drainDeferredDeletes();
}

// The cases vary the description, the preset type and the counts. The one with 0 taps covers
// outputs that have no coefficients at all.
INSTANTIATE_TEST_SUITE_P(Cases, ZubPresetBinaryFileMapperRoundTrip,
                         testing::Values(RoundTripCase {"Amplifier6500", &amplifier, 6500, 4, 4, 512},
                                         RoundTripCase {"Amplifier6503SixOutputs", &amplifier, 6503, 1, 6, 64},
                                         RoundTripCase {"AmplifierWithoutFir", &amplifier, 6500, 2, 3, 0},
                                         RoundTripCase {"Dolk6401", &dolk, 6401, 2, 6, 256}),
                         [](const testing::TestParamInfo<RoundTripCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(ZubPresetBinaryFileMapper, ReadsAsManyStereoLinksAsTheDescriptionHolds)
{
    // Eight inputs have seven neighbours, the description three links: the image keeps those three.
    const auto preset = richPreset(amplifier(), 6500, 8, 1, 0);
    const QByteArray image = PresetBinaryFileMapper(&amplifier()).presetToBinary(preset.get());
    // Links 0 and 2 are set, which gives bits 0 and 2. Links beyond the third leave no bits in the
    // byte.
    EXPECT_EQ(quint8(image.at(DeviceAt + 0x31)), 0b101);
    const auto read = readBack(image);
    ASSERT_EQ(read->deviceItem()->childCountByXmlTag(StereoLink), 3);
    EXPECT_EQ(readBoolValues(read.get(), TreeItemBatchAddress {Device, StereoLink, TreeItemBatchAddress::Wildcard {}}),
              QVector<bool>({true, false, true}));
}

TEST(ZubPresetBinaryFileMapper, ReadsAnImageOfOneInputWithoutStereoLinks)
{
    // A single input has no neighbour to be linked with, so the reader must not create link items.
    const auto preset = richPreset(amplifier(), 6500, 1, 1, 0);
    const auto read = readBack(Written(preset.get()).image);
    EXPECT_EQ(read->deviceItem()->childCountByXmlTag(StereoLink), 0);
}

// Images are untrusted: every damage is refused with TreeImportFailure and nothing is read outside the image.

class ZubPresetBinaryFileMapperDamage : public testing::Test
{
protected:
    void SetUp() override
    {
        // Two inputs, two outputs and 16 coefficients per output; the damages below are sized to
        // these counts.
        preset = richPreset(amplifier(), 6500, 2, 2, 16);
        const Written w(preset.get());
        image = w.image;
        // The layout is copied because the object it comes from ends with this method.
        layout = std::make_unique<AddressSchemer>(w.layout);
    }

    // Returns the text of the refusal, or an empty string when the image is read without one, so
    // tests can check both outcomes through the same call.
    QString readFailure(const QByteArray &damaged) const
    {
        const QByteArray copy = damaged;
        const QString failure = failureOf([&] { readBack(damaged); });
        EXPECT_EQ(damaged, copy);
        return failure;
    }

    std::unique_ptr<DevicePreset> preset;
    QByteArray image;
    std::unique_ptr<AddressSchemer> layout;
};

TEST_F(ZubPresetBinaryFileMapperDamage, RefusesEveryTruncation)
{
    // The undamaged image has to be readable, otherwise the refusals below would prove nothing
    // about the truncation.
    ASSERT_TRUE(readFailure(image).isEmpty());
    // The last output's coefficients end the image, so no prefix is a whole image.
    for (int size = 0; size < image.size(); size += size < 80 ? 1 : 7) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(readFailure(image.left(size)).isEmpty());
    }
    // Steps of seven may miss the smallest possible cut, a single lost byte, so it is tested by
    // itself.
    EXPECT_FALSE(readFailure(image.left(image.size() - 1)).isEmpty());
    TestSupport::drainDeferredDeletes();
}

struct Damage
{
    const char *name;
    // Changes the image in place; the layout is passed along so that a damage can find the block
    // it aims at.
    std::function<void(QByteArray &, const AddressSchemer &)> apply;
    const char *failure;
};

TEST_F(ZubPresetBinaryFileMapperDamage, RefusesDamagedFields)
{
    const int output1 = int(layout->posOutputBlock()) + 60;
    // Each entry breaks one field. The input pointer 0xFFFFFFF0 plus two blocks of 28 bytes wraps
    // in 32 bits to 0x28, which would look like a valid end if the sum were checked in that width.
    // A pointer 40 bytes before the end leaves room for one input block but not for two. The FIR
    // length of 17 is one more than the 16 coefficients that end the image.
    const Damage damages[] = {
        {"device pointer past the end", [](QByteArray &b, const AddressSchemer &) { putU32(b, 0x18, b.size() - 10); },
         "Pointer out of bounds"},
        {"base address above the pointers", [](QByteArray &b, const AddressSchemer &) { putU32(b, 0x00, 0x100); },
         "Pointer out of bounds"},
        {"input pointer wrapping", [](QByteArray &b, const AddressSchemer &) { putU32(b, DeviceAt + 4, 0xFFFFFFF0u); },
         "Pointer out of bounds"},
        {"more inputs than blocks",
         [](QByteArray &b, const AddressSchemer &s) { putU32(b, DeviceAt + 4, s.totalSize() - 40); },
         "Pointer out of bounds"},
        {"FIR length past the end", [=](QByteArray &b, const AddressSchemer &) { putU16(b, output1 + 0x36, 17); },
         "Pointer out of bounds"},
        {"FIR pointer past the end",
         [=](QByteArray &b, const AddressSchemer &) { putU32(b, output1, quint32(b.size() - 8)); },
         "Pointer out of bounds"},
        {"name without zero byte",
         [](QByteArray &b, const AddressSchemer &s) { b.replace(int(s.posNameBlock()), 24, QByteArray(24, 'x')); },
         "Name misses 0 termination"},
        {"limiter band outside",
         [](QByteArray &b, const AddressSchemer &s) {
             // Leaves 11 bytes up to the end of the image, one fewer than a 12-byte slot needs.
             putU32(b, int(s.posOutputBandRmslimiterBlock(1)), quint32(b.size() - 11));
         },
         "Pointer out of bounds"},
        {"more outputs than the description", [](QByteArray &b, const AddressSchemer &) { b[0x39] = char(200); },
         "Failed to build tree."},
        {"more hardware outputs than the description", [](QByteArray &b, const AddressSchemer &) { b[0x3B] = char(7); },
         "Failed to build tree."},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.name);
        // Every damage starts from the whole image, so effects of earlier entries cannot add up.
        QByteArray damaged = image;
        d.apply(damaged, *layout);
        // Created inside the loop, so that the warning looked for below belongs to this damage.
        LogCapture log;
        EXPECT_EQ(readFailure(damaged), d.failure);
        // The general text "Failed to build tree." does not say what was wrong, so the test also
        // expects a warning in the log.
        if (QLatin1String(d.failure) == QLatin1String("Failed to build tree.")) {
            EXPECT_TRUE(log.contains(QtWarningMsg, "Failed to read binary:"));
        }
    }
    TestSupport::drainDeferredDeletes();
}

TEST_F(ZubPresetBinaryFileMapperDamage, ReadsAnUnknownCharacteristicAsAValueTheWriterRefuses)
{
    // A filter record from a damaged image: the tree takes it, the next image write refuses it by name.
    const int record = int(layout->posOutputFilterBlock(0)) + 8;
    image[record + 5] = char(9);
    LogCapture log;
    // Reading succeeds here: the unknown code ends up in the tree as an item without a value, and
    // only the write below fails.
    const auto read = readBack(image);
    EXPECT_EQ(failureOf([&] { PresetBinaryFileMapper(&amplifier()).presetToBinary(read.get()); }),
              "The value (no value) of device/output/filter[1]/characteristic is not one of its listed values.");
    TestSupport::drainDeferredDeletes();
}

} // namespace
