/*
 * Writes limiters, band limiters and compressors from a preset tree into their binary records,
 * compares the bytes as hex, and reads the records back into tree items. Before reading, tests
 * commonly put different values into the target, so that a match must come from the record. Band
 * limiters need more than a record: BandImage supplies one followed by its biquad slots, reached
 * through a pointer in the record. The remaining tests cover absent children, records not marked
 * present, unknown types, slot limits and the number of biquads that filters need.
 */
#include "binary/shared/bandlimiterblock.h"
#include "binary/shared/binarymapperbase.h"
#include "binary/shared/eqfilterrecords.h"
#include "binary/shared/limiterrecords.h"
#include "binary/shared/pointercorrection.h"
#include "binary/shared/tbandlimiter.h"
#include "binary/shared/tbiquad.h"
#include "binary/shared/tcompressor.h"
#include "binary/shared/tlimiter.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include "binary/shared/imagebytes.h"
#include "support/eventloop.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace TuvTags;

// The Ryn test description has every limiter kind, band limiters with up to three EQs, and a compressor.
const PresetDescription &description()
{
    // Shared by the fixture's preset, the reader and the extra presets made in tests, which take
    // its address; being static, it outlives them.
    static const PresetDescription d(testDataPath("/binary/ryn/ryn.xml"));
    return d;
}

using ImageBytes::recordFromHex;

template<typename Record> QByteArray hexOf(const Record &record)
{
    return ImageBytes::bytesOf(record).toHex();
}

void setDeviceInteger(TreeItem *item, const QString &tag, int value)
{
    // Takes the value in the device's integer form, so expected record bytes can be worked out
    // directly from the numbers in a test.
    item->setChildDataFromBinaryImported(tag, value);
}

int deviceInteger(const TreeItem *item, const QString &tag)
{
    // Looks at the first child of the tag and converts back to the device's integer form, the
    // counterpart of setDeviceInteger.
    return item->child(tag, 0)->binaryExportValue();
}

// A limiter item of the tag: the power limiter of the device, the others made below input 0.
TreeItem *limiterOf(const DevicePreset *preset, const QString &tag)
{
    // The power limiter already exists below the device, so it is only looked up.
    if (tag == Powerlimiter)
        return preset->deviceItem()->child(Powerlimiter, 0);
    TreeItem *input = preset->inputItem(0);
    // Reuses the input's existing limiter, so that repeated calls for one tag return the same item
    // and do not add a second one.
    return input->hasChild(tag) ? input->child(tag, 0) : input->createChild(tag);
}

class LimiterRecords : public ::testing::Test
{
protected:
    LimiterRecords()
        : preset(std::make_unique<DevicePreset>(&description()))
    {
    }
    // The drain runs in the destructor's body, before the members, and with them preset, are
    // destroyed.
    ~LimiterRecords() override { TestSupport::drainDeferredDeletes(); }

    TreeItem *limiter(const QString &tag) const { return limiterOf(preset.get(), tag); }

    std::unique_ptr<DevicePreset> preset;
    Shared::BinaryMapperBase reader {&description()};
};

struct LimiterCase
{
    const char *name;
    const char *tag;
    // The first 16-bit field of the record: the attack rate of a peak limiter, the time constant
    // of the other kinds.
    int timeOrAttack;
    int release;
    int threshold;
    // Used for peak limiters only; the test neither sets nor checks it for the other kinds.
    bool lookahead;
    bool active;
    // The 8 record bytes: three 16-bit numbers, low byte first, then the flags. For example 1000
    // is 0x03E8 and appears as e803.
    const char *hex;
};

class LimiterRecord : public LimiterRecords, public ::testing::WithParamInterface<LimiterCase>
{
};

TEST_P(LimiterRecord, WritesTheBytesAndReadsThemBack)
{
    const LimiterCase &c = GetParam();
    const QString tag = QLatin1String(c.tag);
    const bool isPeak = tag == Peaklimiter;
    // The tag depends on the kind, while the place in the record stays the same.
    const QString timeTag = isPeak ? QString(AttackRate) : QString(Timeconstant);
    TreeItem *item = limiter(tag);
    setDeviceInteger(item, timeTag, c.timeOrAttack);
    setDeviceInteger(item, ReleaseRate, c.release);
    setDeviceInteger(item, Powerthreshold, c.threshold);
    item->setChildDataFromVariant(Active, c.active);
    if (isPeak)
        item->setChildDataFromVariant(Lookahead, c.lookahead);

    tLimiter record {};
    Shared::writeLimiter(item, record);
    EXPECT_EQ(hexOf(record), QByteArray(c.hex));

    // Reading goes into a second preset, so the numbers found there cannot be left over from
    // writing.
    const DevicePreset other(&description());
    TreeItem *target = limiterOf(&other, tag);
    // Both flags start out inverted, so the reader has to clear them as well as set them.
    target->setChildDataFromVariant(Active, !c.active);
    if (isPeak)
        target->setChildDataFromVariant(Lookahead, !c.lookahead);
    reader.readLimiter(target, record);
    EXPECT_EQ(deviceInteger(target, timeTag), c.timeOrAttack);
    EXPECT_EQ(deviceInteger(target, ReleaseRate), c.release);
    EXPECT_EQ(deviceInteger(target, Powerthreshold), c.threshold);
    EXPECT_EQ(target->getChildData(Active).toBool(), c.active);
    if (isPeak) {
        EXPECT_EQ(target->getChildData(Lookahead).toBool(), c.lookahead);
    }
}

// In the flag byte 0x80 marks the record as present, 0x08 as active and 0x10 as having lookahead,
// and the kind is held in 0x60. So d8 is 0x80 + 0x40 + 0x10 + 0x08 for a peak limiter, e8 is 0x80
// + 0x60 + 0x08 for an RMS one, and a8 is 0x80 + 0x20 + 0x08 for a power one. The threshold of
// 65000 needs the full unsigned 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Shared, LimiterRecord,
    ::testing::Values(LimiterCase {"PeakLookaheadActive", "peaklimiter", 10, 20, 1000, true, true, "0a001400e803d800"},
                      LimiterCase {"PeakPlain", "peaklimiter", 10, 20, 1000, false, false, "0a001400e803c000"},
                      LimiterCase {"RmsActive", "rmslimiter", 15, 2000, 500, false, true, "0f00d007f401e800"},
                      LimiterCase {"PowerActive", "powerlimiter", 30, 700, 65000, false, true, "1e00bc02e8fda800"},
                      LimiterCase {"PowerInactive", "powerlimiter", 1, 1, 1, false, false, "010001000100a000"}),
    [](const ::testing::TestParamInfo<LimiterCase> &info) { return std::string(info.param.name); });

TEST_F(LimiterRecords, LimiterRecordWithoutPresentBitIsNotRead)
{
    TreeItem *item = limiter(Rmslimiter);
    setDeviceInteger(item, Timeconstant, 15);
    // The time constant in this record is 0x64, or 100, so the 15 set before shows whether
    // anything was read.
    const tLimiter record = recordFromHex<tLimiter>("6400c8002c016800"); // flags 0x68: RMS, active, not present
    reader.readLimiter(item, record);
    EXPECT_EQ(deviceInteger(item, Timeconstant), 15);
    EXPECT_FALSE(item->getChildData(Active).toBool());
}

TEST_F(LimiterRecords, LimiterKindsZeroAndOneReadLikeRms)
{
    // The flag bytes 88 and a8 differ only in 0x20, the kind. Both records lead to the time
    // constant being filled from the first field, as for an RMS limiter.
    for (const char *hex : {"2100420063008800", "210042006300a800"}) { // kind 0 and kind 1, active, present
        TreeItem *item = limiter(Powerlimiter);
        reader.readLimiter(item, recordFromHex<tLimiter>(hex));
        EXPECT_EQ(deviceInteger(item, Timeconstant), 0x21) << hex;
        EXPECT_EQ(deviceInteger(item, ReleaseRate), 0x42) << hex;
        EXPECT_EQ(deviceInteger(item, Powerthreshold), 0x63) << hex;
        EXPECT_TRUE(item->getChildData(Active).toBool()) << hex;
    }
}

TEST_F(LimiterRecords, MissingNumericChildFailsAndMissingFlagCountsAsFalse)
{
    TreeItem *item = limiter(Peaklimiter);
    item->setChildDataFromVariant(Active, true);
    // Removing the child is different from setting it to false: the writer must cope with its
    // absence.
    item->removeChild(item->child(Active, 0));
    tLimiter record {};
    Shared::writeLimiter(item, record);
    EXPECT_EQ(record.flags & tLimiter::ActiveFlag, 0);

    // A number has no such fallback, so both directions throw when its child is absent.
    item->removeChild(item->child(AttackRate, 0));
    tLimiter second {};
    EXPECT_THROW(Shared::writeLimiter(item, second), ChildNotFoundError);
    EXPECT_THROW(reader.readLimiter(item, recordFromHex<tLimiter>("0a001400e803d800")), ChildNotFoundError);
}

// A band limiter record at offset 0 whose biquads follow it.
struct BandImage
{
    // The members are initialised in the order of their declaration, and bytes must come first
    // because correction takes its address and size. That address has to stay valid, so bytes must
    // not be resized or made to detach once it is built.
    explicit BandImage(int nSlots)
        : bytes(tBandLimiter::Size + nSlots * tBiquad::Size, '\0')
        , correction(bytes.data(), bytes.size(), 0)
    {
        // The record starts with the pointer to its biquads. They follow directly, so with a base
        // of 0 it is the record's own size, 12.
        ImageBytes::putU32(bytes, 0, tBandLimiter::Size);
    }

    BandLimiterBlock block()
    {
        // Each call makes a new wrapper over the same bytes, so a later block sees what an earlier
        // one wrote.
        return BandLimiterBlock(reinterpret_cast<tBandLimiter *>(correction.begin()), correction);
    }
    const tBiquad &slot(int i) const
    {
        return *reinterpret_cast<const tBiquad *>(bytes.constData() + tBandLimiter::Size + i * tBiquad::Size);
    }

    QByteArray bytes;
    PointerCorrection correction;
};

TreeItem *bandLimiterWithEqs(TreeItem *output, const QString &tag, int nEqs)
{
    TreeItem *limiter = output->child(tag, 0);
    // Sets the number of EQs exactly, whatever number the description provides by default.
    limiter->resizeChildArray(Eq, nEqs);
    for (int i = 0; i < nEqs; ++i) {
        TreeItem *eq = limiter->child(Eq, i);
        // Frequencies of 200, 400, 600 and gains of 700, 701, 702 tell the EQs apart, so a change
        // in their order would show.
        setDeviceInteger(eq, Frequency, 200 * (i + 1));
        setDeviceInteger(eq, Gain, 700 + i);
        eq->setChildDataFromVariant(Active, true);
    }
    return limiter;
}

TEST_F(LimiterRecords, PeakBandLimiterFillsItsFirstSlotsAndReadsBackItsEqs)
{
    TreeItem *limiter = bandLimiterWithEqs(preset->outputItem(0), BandPeaklimiter, 3);
    setDeviceInteger(limiter, AttackRate, 10);
    setDeviceInteger(limiter, ReleaseRate, 20);
    setDeviceInteger(limiter, Powerthreshold, 1000);
    limiter->setChildDataFromVariant(Lookahead, true);
    limiter->setChildDataFromVariant(Active, true);

    // Five slots for three EQs, to show that the surplus ones remain zero.
    BandImage image(5);
    Shared::writeBandLimiter(limiter, image.block(), 5);
    // 0c000000 is the biquad pointer; the rest has the layout of a plain limiter record, here with
    // the flags d8 for present, peak, lookahead and active.
    EXPECT_EQ(image.bytes.left(tBandLimiter::Size).toHex(), QByteArray("0c0000000a001400e803d800"));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(image.slot(i).isEqSlot()) << i;
    for (int i = 3; i < 5; ++i)
        EXPECT_EQ(hexOf(image.slot(i)), QByteArray(24, '0')) << i;

    const DevicePreset other(&description());
    TreeItem *target = other.outputItem(0)->child(BandPeaklimiter, 0);
    // All five slots are offered, but only the three marked as EQs become children; the empty ones
    // are passed over.
    Shared::readBandLimiter(target, image.block(), 5);
    EXPECT_EQ(deviceInteger(target, AttackRate), 10);
    EXPECT_EQ(deviceInteger(target, ReleaseRate), 20);
    EXPECT_EQ(deviceInteger(target, Powerthreshold), 1000);
    EXPECT_TRUE(target->getChildData(Lookahead).toBool());
    EXPECT_TRUE(target->getChildData(Active).toBool());
    // Stops the test here if the count is wrong, since the loop below looks up three EQs.
    ASSERT_EQ(target->childCountByXmlTag(Eq), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(deviceInteger(target->child(Eq, i), Frequency), 200 * (i + 1));
        EXPECT_EQ(deviceInteger(target->child(Eq, i), Gain), 700 + i);
    }
}

TEST_F(LimiterRecords, RmsBandLimiterRoundTrips)
{
    TreeItem *limiter = bandLimiterWithEqs(preset->outputItem(0), BandRmslimiter, 1);
    setDeviceInteger(limiter, Timeconstant, 7);
    setDeviceInteger(limiter, ReleaseRate, 300);
    setDeviceInteger(limiter, Powerthreshold, 40);

    BandImage image(1);
    Shared::writeBandLimiter(limiter, image.block(), 1);
    // 7, 300 and 40 appear as 0700, 2c01 and 2800. The flags e0 are 0x80 for present and 0x60 for
    // RMS, without 0x08 because the limiter is not active.
    EXPECT_EQ(image.bytes.left(tBandLimiter::Size).toHex(), QByteArray("0c00000007002c012800e000"));
    EXPECT_EQ(image.block().limiterType(), quint8(BandLimiterBlock::RmsLimiter));

    const DevicePreset other(&description());
    TreeItem *target = other.outputItem(0)->child(BandRmslimiter, 0);
    // Starts out active, so that the inactive record has to clear it.
    target->setChildDataFromVariant(Active, true);
    Shared::readBandLimiter(target, image.block(), 1);
    EXPECT_EQ(deviceInteger(target, Timeconstant), 7);
    EXPECT_EQ(deviceInteger(target, ReleaseRate), 300);
    EXPECT_EQ(deviceInteger(target, Powerthreshold), 40);
    EXPECT_FALSE(target->getChildData(Active).toBool());
    EXPECT_EQ(target->childCountByXmlTag(Eq), 1);
}

TEST_F(LimiterRecords, BandLimiterWithMoreEqsThanSlotsIsRefusedUntouched)
{
    TreeItem *limiter = bandLimiterWithEqs(preset->outputItem(0), BandPeaklimiter, 3);
    // The image has room for three slots while the writer is told of two, so the refusal comes
    // from the count and not from the image's bounds.
    BandImage image(3);
    // Copies the bytes through a pointer on purpose. A plain QByteArray copy would share the
    // storage, and as the block writes there through a raw pointer, both arrays would change
    // together and always compare equal.
    const QByteArray before(image.bytes.constData(), image.bytes.size());
    EXPECT_EQ(ImageBytes::failureOf([&] { Shared::writeBandLimiter(limiter, image.block(), 2); }),
              QStringLiteral("Band limiter has 3 EQs but only 2 biquad slots"));
    EXPECT_EQ(image.bytes, before);
}

TEST_F(LimiterRecords, BandLimiterTypeIsOredIntoTheFlags)
{
    BandImage image(1);
    image.block().setLimiterType(BandLimiterBlock::PeakLimiter);
    Shared::writeBandLimiter(bandLimiterWithEqs(preset->outputItem(0), BandRmslimiter, 1), image.block(), 1);
    EXPECT_EQ(image.block().limiterType(), 3);
}

TEST_F(LimiterRecords, BandLimiterWithoutPresentBitOrOfUnknownTypeKeepsItsValues)
{
    TreeItem *target = preset->outputItem(0)->child(BandPeaklimiter, 0);
    setDeviceInteger(target, AttackRate, 55);
    BandImage image(1);
    // Byte 10 holds the flags, after the 4-byte pointer and three 16-bit numbers. Here they are
    // 0x40 + 0x08, without the 0x80 that marks the record as present.
    image.bytes[10] = char(0x48); // peak, active, not present
    Shared::readBandLimiter(target, image.block(), 1);
    EXPECT_EQ(deviceInteger(target, AttackRate), 55);
    EXPECT_EQ(target->childCountByXmlTag(Eq), 1);

    image.bytes[10] = char(0x88); // type 0, active, present: only the shared fields are read
    // This is the low byte of the first number. For type 0 it is not taken over as an attack rate,
    // so the value stays at 55.
    image.bytes[4] = 9;
    Shared::readBandLimiter(target, image.block(), 1);
    EXPECT_EQ(deviceInteger(target, AttackRate), 55);
    EXPECT_TRUE(target->getChildData(Active).toBool());
    // The EQs are read even for an unknown type: the single slot is empty, so the existing child
    // is removed.
    EXPECT_EQ(target->childCountByXmlTag(Eq), 0);
}

TEST_F(LimiterRecords, BandLimiterBiquadPointerOutsideTheImageIsRefused)
{
    TreeItem *limiter = bandLimiterWithEqs(preset->outputItem(0), BandPeaklimiter, 1);
    BandImage image(1);
    // The image is 12 + 12 = 24 bytes long, and a biquad starting at 13 would end at 25.
    ImageBytes::putU32(image.bytes, 0, tBandLimiter::Size + 1);
    EXPECT_EQ(ImageBytes::failureOf([&] { Shared::writeBandLimiter(limiter, image.block(), 1); }),
              QStringLiteral("Pointer out of bounds"));
    // The record must be marked as present, or the reader would return before it follows the
    // pointer.
    image.bytes[10] = char(0x80 | 0x40);
    EXPECT_EQ(ImageBytes::failureOf([&] { Shared::readBandLimiter(limiter, image.block(), 1); }),
              QStringLiteral("Pointer out of bounds"));
}

struct FilterCountCase
{
    QList<int> orders;
    int biquads;
};

class CountFilterBiquads : public LimiterRecords, public ::testing::WithParamInterface<FilterCountCase>
{
};

TEST_P(CountFilterBiquads, AddsHalfOfEachOrderRoundedUp)
{
    TreeItem *input = preset->inputItem(0);
    for (const int order : GetParam().orders)
        input->createChild(Filter)->setChildDataFromVariant(Order, QString::number(order));
    EXPECT_EQ(Shared::countFilterBiquads(input), GetParam().biquads);
}

// Rounding applies to each filter separately: 1, 2, 3, 4 give 1 + 1 + 2 + 2 = 6, whereas half of
// their sum would be 5. Likewise 15 and 1 give 8 + 1 = 9 and not 8.
INSTANTIATE_TEST_SUITE_P(Shared, CountFilterBiquads,
                         ::testing::Values(FilterCountCase {{}, 0}, FilterCountCase {{1, 2, 3, 4}, 6},
                                           FilterCountCase {{16}, 8}, FilterCountCase {{15, 1}, 9}));

TEST_F(LimiterRecords, FilterWithoutOrderFailsTheCount)
{
    TreeItem *filter = preset->inputItem(0)->createChild(Filter);
    // A new filter comes with an order, so it has to be removed to provoke the failure.
    filter->removeChild(filter->child(Order, 0));
    EXPECT_THROW(Shared::countFilterBiquads(preset->inputItem(0)), ChildNotFoundError);
}

TEST_F(LimiterRecords, CompressorWritesTheBytesAndReadsThemBack)
{
    TreeItem *compressor = preset->deviceItem()->createChild(Compressor);
    setDeviceInteger(compressor, Attack, 5);
    setDeviceInteger(compressor, Release, 300);
    // -10 dB: factor 2, offset 120.
    setDeviceInteger(compressor, Threshold, 100);
    setDeviceInteger(compressor, Ratio, 4);
    compressor->setChildDataFromVariant(Active, true);
    compressor->setChildDataFromVariant(AutoGainFlag, false);

    tCompressor record {};
    record.flags = tCompressor::AutoGainFlag; // cleared by a false value
    Shared::writeCompressor(compressor, record);
    // 5 and 300 take 16 bits each, low byte first. Then come the threshold 100 as the single byte
    // 64, the flag byte 01 for active, and the ratio 4.
    EXPECT_EQ(hexOf(record), QByteArray("05002c0164010400"));

    TreeItem *target = preset->deviceItem()->child(Compressor, 0);
    // Both flags are inverted first, so reading has to set one and clear the other.
    target->setChildDataFromVariant(Active, false);
    target->setChildDataFromVariant(AutoGainFlag, true);
    Shared::readCompressor(target, record);
    EXPECT_EQ(deviceInteger(target, Attack), 5);
    EXPECT_EQ(deviceInteger(target, Release), 300);
    EXPECT_EQ(deviceInteger(target, Threshold), 100);
    EXPECT_EQ(deviceInteger(target, Ratio), 4);
    EXPECT_TRUE(target->getChildData(Active).toBool());
    EXPECT_FALSE(target->getChildData(AutoGainFlag).toBool());

    // Every record is read: there is no present bit.
    Shared::readCompressor(target, recordFromHex<tCompressor>("0100020003020500"));
    EXPECT_EQ(deviceInteger(target, Attack), 1);
    EXPECT_EQ(deviceInteger(target, Ratio), 5);
    EXPECT_FALSE(target->getChildData(Active).toBool());
    EXPECT_TRUE(target->getChildData(AutoGainFlag).toBool());
}

} // namespace
