/*
 * Tests the mapper that turns a preset tree into a Ryn image and an image back into a tree. Most
 * tests start from richPreset(), whose values differ from item to item so that a swapped field or
 * channel shows up, or from an empty preset when one detail matters. They write the image, in
 * places patch bytes in it at positions taken from a schemer for the same description, and then
 * compare the tree read back, the raw bytes or the log. Two parameterized groups list the presets
 * that cannot be written and the damaged images that cannot be read, with the message expected for
 * each.
 */
#include "binary/ryn/addressschemer.h"
#include "binary/ryn/presetbinaryfilemapper.h"
#include "binary/shared/tbandlimiter.h"
#include "binary/shared/tbiquad.h"
#include "preset/devicepreset.h"
#include "preset/floatvector.h"
#include "preset/qelexception.h"
#include "preset/routingmatrix.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include "binary/shared/imagebytes.h"
#include "rynfixture.h"
#include "support/eventloop.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace {

using namespace TuvTags;
using ImageBytes::failureOf;
using ImageBytes::putU32;
using ImageBytes::u32At;
using RynFixture::putU16;
using RynFixture::u16At;

// The 16-bit status word of the file header. Bit 0x8000 marks a complete image and 0x4000 one
// whose biquads are already computed.
constexpr int StatusOffset = 0x32;
constexpr int VersionOffset = 0x08;
constexpr int DeviceOffset = 60;
// Logged while reading a band limiter record whose type bits name neither a peak nor an RMS
// limiter, as in an unused record.
const QString LimiterTypeWarning = QStringLiteral("Could not identify type of limiter! I will skip this outputItem!");

// Takes the value as the integer the device stores, the same form in which binaryExportValue()
// returns it. Tests can so compare numbers without converting units.
void set(TreeItem *item, const QString &tag, int deviceInteger)
{
    item->setChildDataFromBinaryImported(tag, deviceInteger);
}

// Derives the limiter's values from the seed, so that two limiters with different seeds cannot be
// mistaken for one another. Peak limiters have an attack rate where RMS limiters have a time
// constant; seed 2 gives 12 for either, a release of 102, a threshold of 1002 and an EQ frequency
// of 402.
void setBandLimiter(TreeItem *limiter, int seed)
{
    set(limiter, limiter->xmlTag() == BandPeaklimiter ? QString(AttackRate) : QString(Timeconstant), 10 + seed);
    set(limiter, ReleaseRate, 100 + seed);
    set(limiter, Powerthreshold, 1000 + seed);
    limiter->setChildDataFromVariant(Active, seed % 2 == 0);
    // Not every limiter has a lookahead item, so its presence is asked for first.
    if (limiter->hasChild(Lookahead))
        limiter->setChildDataFromVariant(Lookahead, seed % 3 == 0);
    set(limiter->child(Eq, 0), Frequency, 400 + seed);
}

// A preset with a value of its own in every item that the image carries back.
std::unique_ptr<DevicePreset> richPreset()
{
    std::unique_ptr<DevicePreset> preset = RynFixture::emptyPreset();
    preset->setName(QStringLiteral("Ryn Test"));
    TreeItem *device = preset->deviceItem();
    set(device, Samplerate, 3);
    set(device, Sls, 2);
    set(device, AlgorithmId, 7);
    set(device, NUnits, 3);
    TreeItem *power = device->child(Powerlimiter, 0);
    set(power, Timeconstant, 30);
    set(power, ReleaseRate, 700);
    set(power, Powerthreshold, 6500);
    power->setChildDataFromVariant(Active, true);

    device->resizeChildArray(BeamParameter, 2);
    for (int i = 0; i < 2; ++i) {
        TreeItem *beam = device->child(BeamParameter, i);
        // Beam numbers start at 1 and follow the index, because the reader derives the number from
        // the place of the record. Another numbering would not survive the round trip.
        beam->setChildDataFromVariant(Nr, i + 1);
        set(beam, BeamWidth, 100 + i);
        set(beam, BeamTilt, i == 0 ? -150 : 150);
        set(beam, BeamFocus, 1000 + i);
        set(beam, BeamAc, 17 + i);
        set(beam, Gain, 760 + i);
        beam->setChildDataFromVariant(Mute, i == 1);
    }
    device->resizeChildArray(Xhardwareinput, 4);
    for (int i = 0; i < 4; ++i) {
        TreeItem *hardwareInput = device->child(Xhardwareinput, i);
        set(hardwareInput, Gain, 790 + i);
        set(hardwareInput, Inputtype, i);
        hardwareInput->setChildDataFromVariant(Active, i % 2 == 1);
        hardwareInput->setChildDataFromVariant(Aesspdifswitch, i >= 2);
        set(hardwareInput, StereoChannel, i % 3);
    }
    device->resizeChildArray(Input, 4);
    for (int i = 0; i < 4; ++i) {
        TreeItem *input = preset->inputItem(i);
        set(input, Delay, 10 * i + 1);
        set(input, Gain, 700 + i);
        // The four switches are each on at a different input, so two flag bits that were exchanged
        // would show as a difference.
        input->setChildDataFromVariant(Mute, i == 0);
        input->setChildDataFromVariant(PhaseInversion, i == 1);
        input->setChildDataFromVariant(Attenuate, i == 2);
        input->setChildDataFromVariant(AutoRange, i == 3);
        set(input, Sensitivity, 30 + i);
        set(input, SensitivityMin, 5 + i);
        set(input, SensitivityMax, 70 + i);
        input->setChildDataFromVariant(PilotActive, i % 2 == 1);
        set(input, PilotFrequency, 19000 + i);
        set(input, PilotThreshold, 50 + i);
        // The FIRs fill their blocks completely, 1024 coefficients here and 512 at the outputs. A
        // shorter one would come back padded with zeros and differ from the original.
        RynFixture::setFir(input, RynFixture::ramp(1024, float(i), 0.25f));
        // Input i gets i + 1 EQs, so the inputs hold 1, 2, 3 and 4 and the number read back is
        // tested along with the values.
        for (int e = 0; e <= i; ++e) {
            TreeItem *eq = input->createChild(Eq);
            set(eq, Eqtype, e);
            set(eq, Frequency, 200 + 10 * e + i);
            set(eq, Gain, 780 - e);
            set(eq, Quality, 564 + i);
            eq->setChildDataFromVariant(Active, e % 2 == 0);
        }
    }
    preset->setNOutputs(8);
    for (int o = 0; o < 8; ++o) {
        TreeItem *output = preset->outputItem(o);
        output->setChildDataFromVariant(Name, QStringLiteral("Out %1").arg(o + 1));
        set(output, Delay, 48 * o);
        set(output, Gain, 800 - o);
        set(output, Maxw, 400 + o);
        set(output, Maxv, 2000 + o);
        set(output, Impedance, 800 + o);
        output->setChildDataFromVariant(Mute, o == 3);
        output->setChildDataFromVariant(PhaseInversion, o == 4);
        RynFixture::setFir(output, RynFixture::ramp(512, -float(o), 0.5f));
        // Seeds run through the outputs in steps of three: output 0 uses 0 to 2, output 7 uses 21
        // to 23, and no two limiters share one.
        setBandLimiter(output->child(BandPeaklimiter, 0), 3 * o);
        setBandLimiter(output->child(BandPeaklimiter, 1), 3 * o + 1);
        setBandLimiter(output->child(BandRmslimiter, 0), 3 * o + 2);
    }
    return preset;
}

// Gives the path from the root down to the item, with the position in brackets, to locate a
// mismatch deep inside the tree.
std::string describe(const TreeItem *item)
{
    QString path;
    // The walk goes upwards from the item, hence the prepending.
    for (const TreeItem *i = item; i; i = i->parent())
        path.prepend(QStringLiteral("/%1[%2]").arg(i->xmlTag()).arg(i->position()));
    return path.toStdString();
}

// Children are compared tag by tag: a read tree holds its repeated items in their own order, not in the order in
// which a preset happened to grow them.
void expectSameTree(const TreeItem *expected, const TreeItem *actual)
{
    // A failed ASSERT returns from this call alone. The caller goes on with the next sibling, so
    // one run can report several differing branches.
    ASSERT_EQ(expected->xmlTag(), actual->xmlTag()) << describe(actual);
    EXPECT_EQ(expected->data(), actual->data()) << describe(actual) << ": " << expected->data().toString().toStdString()
                                                << " vs " << actual->data().toString().toStdString();
    // Equal totals here, together with equal counts per tag below, rule out extra children whose
    // tag is missing from the expected tree.
    ASSERT_EQ(expected->childCount(), actual->childCount()) << describe(actual);
    QStringList tags;
    for (const TreeItem *child : expected->childItems()) {
        if (!tags.contains(child->xmlTag()))
            tags.append(child->xmlTag());
    }
    for (const QString &tag : tags) {
        const QList<TreeItem *> expectedChildren = expected->childrenByXmlTag(tag);
        const QList<TreeItem *> actualChildren = actual->childrenByXmlTag(tag);
        ASSERT_EQ(expectedChildren.size(), actualChildren.size()) << describe(actual) << " " << tag.toStdString();
        for (int i = 0; i < expectedChildren.size(); ++i)
            expectSameTree(expectedChildren.at(i), actualChildren.at(i));
    }
}

class RynPresetBinaryFileMapper : public ::testing::Test
{
protected:
    // Presets local to a test are gone by the time the fixture is destroyed, so deletions they
    // left to the event loop can be carried out here.
    ~RynPresetBinaryFileMapper() override { TestSupport::drainDeferredDeletes(); }

    // Returns the message of the failure, or an empty string if the image was read.
    QString readFailure(const QByteArray &image) const
    {
        return failureOf([&] { mapper.binaryToPreset(image); });
    }
    QString writeFailure(const DevicePreset *preset) const
    {
        return failureOf([&] { mapper.presetToBinary(preset); });
    }
    // Byte offset of a band limiter record in the image, with output and limiter both counted from
    // 0. Output 1, limiter 2 lies 4 * 12 + 2 * 12 = 72 bytes into the band limiters.
    int bandLimiterOffset(int output, int limiter) const
    {
        return int(schemer.posOutputLimiterBlock(quint8(output))) + tBandLimiter::Size * limiter;
    }

    Ryn::PresetBinaryFileMapper mapper {&RynFixture::description()};
    // Built from the same description as the mapper; the offsets used to patch and inspect images
    // hold for no other layout.
    Ryn::AddressSchemer schemer {&RynFixture::description()};
};

TEST_F(RynPresetBinaryFileMapper, PresetRoundTripsThroughItsImage)
{
    const std::unique_ptr<DevicePreset> preset = richPreset();
    const QByteArray image = mapper.presetToBinary(preset.get());
    ASSERT_EQ(quint32(image.size()), schemer.totalSize());

    // The capture starts after writing, so what it holds comes from the read.
    LogCapture log;
    const std::unique_ptr<DevicePreset> read = mapper.binaryToPreset(image);
    expectSameTree(preset->deviceItem(), read->deviceItem());
    EXPECT_EQ(read->presetTypeId(), RynFixture::PresetTypeId);
    EXPECT_EQ(read->getName(), QStringLiteral("Ryn Test"));
    EXPECT_EQ(read->routingMatrix()->outputCount(), 8);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Reading binary file version 2 ...")));
    // The fourth band limiter record of every output is empty.
    int typeWarnings = 0;
    for (const LogCapture::Entry &entry : log.entries())
        typeWarnings += entry.type == QtWarningMsg && entry.text == LimiterTypeWarning ? 1 : 0;
    // Two peak limiters and one RMS limiter take three of the four records, which leaves one
    // warning for each of the 8 outputs.
    EXPECT_EQ(typeWarnings, 8);

    // Writing the tree again must give the same bytes, which also covers parts of the image that
    // the tree comparison does not look at.
    EXPECT_EQ(mapper.presetToBinary(read.get()), image);
}

// A rename writes only the name into the stored image: a name the field cannot hold in Latin-1 is refused as a whole
// preset's is, not stored with question marks for the device to list.
TEST_F(RynPresetBinaryFileMapper, RenameRefusesANameOutsideLatin1)
{
    const QByteArray image = mapper.presetToBinary(richPreset().get());
    const QString foreign = QStringLiteral("\u0141\u00f3d\u017a");
    // The name passes the preset's own rule, so the refusal below can come from nothing but the
    // limits of the image.
    ASSERT_TRUE(DevicePreset::isValidName(foreign));
    EXPECT_EQ(failureOf([&] { mapper.renamedImage(image, foreign); }).toStdString(),
              QStringLiteral("The value %1 of device/name has characters outside Latin-1, which the device cannot "
                             "store.")
                  .arg(foreign)
                  .toStdString());
    // The umlaut is part of Latin-1 and has to survive the rename.
    EXPECT_EQ(mapper.binaryToPreset(mapper.renamedImage(image, QStringLiteral("B\u00fchne")))->getName(),
              QStringLiteral("B\u00fchne"));
}

TEST_F(RynPresetBinaryFileMapper, HeaderCarriesTypeVersionUnitsAndCompleteFlag)
{
    const QByteArray image = mapper.presetToBinary(richPreset().get());
    EXPECT_EQ(u32At(image, VersionOffset), 2u);
    EXPECT_EQ(u32At(image, 0x1C), quint32(RynFixture::PresetTypeId));
    // The number of units is stored in the file header, although the preset keeps it as a child of
    // the device.
    EXPECT_EQ(quint8(image.at(0x3A)), 3);
    EXPECT_EQ(u16At(image, StatusOffset), 0x8000);
    // The 7 is the algorithm id. The 02 after it is already there in a blank image, and the last
    // 02 is the sls value.
    EXPECT_EQ(image.mid(DeviceOffset + 0x1D, 4).toHex(), QByteArray("03070202"));
}

// An empty failure text stands for an image that is read.
struct StatusCase
{
    quint16 status;
    const char *failure;
};

class RynPresetBinaryFileMapperStatus : public RynPresetBinaryFileMapper,
                                        public ::testing::WithParamInterface<StatusCase>
{
};

TEST_P(RynPresetBinaryFileMapperStatus, OnlyCompleteImagesWithoutComputedBiquadsAreRead)
{
    QByteArray image = mapper.presetToBinary(RynFixture::emptyPreset().get());
    putU16(image, StatusOffset, GetParam().status);
    EXPECT_EQ(readFailure(image).toStdString(), std::string(GetParam().failure));
}

// Completeness is checked first, so 0x4000 alone is reported as not valid rather than as computed.
// 0x9234 has 0x8000 set and 0x4000 clear and is accepted; its remaining bits do not matter.
INSTANTIATE_TEST_SUITE_P(Ryn, RynPresetBinaryFileMapperStatus,
                         ::testing::Values(StatusCase {0x0000, "File not valid"}, StatusCase {0x4000, "File not valid"},
                                           StatusCase {0xC000, "Biquads already calculated"}, StatusCase {0x8000, ""},
                                           StatusCase {0x9234, ""}));

TEST_F(RynPresetBinaryFileMapper, BandLimitersAreStoredInTheOrderOfTheOutputsChildren)
{
    std::unique_ptr<DevicePreset> preset = RynFixture::emptyPreset();
    TreeItem *output = preset->outputItem(0);
    TreeItem *rms = output->child(BandRmslimiter, 0);
    // Moving the RMS limiter between the two peak limiters makes the order of the children differ
    // from an order grouped by type.
    output->insertChild(rms, output->child(BandPeaklimiter, 1)); // peak, rms, peak
    setBandLimiter(output->child(BandPeaklimiter, 0), 0);
    setBandLimiter(rms, 1);
    setBandLimiter(output->child(BandPeaklimiter, 1), 2);

    const QByteArray image = mapper.presetToBinary(preset.get());
    const int flagsByte = 10;
    // The type bits read 0x40 for a peak limiter and 0x60 for an RMS limiter, so the three records
    // repeat the order of the children.
    EXPECT_EQ(quint8(image.at(bandLimiterOffset(0, 0) + flagsByte)) & tBandLimiter::TypeMask, 0x40);
    EXPECT_EQ(quint8(image.at(bandLimiterOffset(0, 1) + flagsByte)) & tBandLimiter::TypeMask, 0x60);
    EXPECT_EQ(quint8(image.at(bandLimiterOffset(0, 2) + flagsByte)) & tBandLimiter::TypeMask, 0x40);
    // The unused fourth record still has its biquad pointer in the first 4 bytes; the 8 bytes
    // behind it stay zero.
    EXPECT_EQ(image.mid(bandLimiterOffset(0, 3) + 4, 8), QByteArray(8, '\0'));

    LogCapture log;
    const std::unique_ptr<DevicePreset> read = mapper.binaryToPreset(image);
    // The single warning belongs to that fourth record of output 0; unused outputs add none.
    EXPECT_EQ(log.count(QtWarningMsg), 1);
    EXPECT_TRUE(log.contains(QtWarningMsg, LimiterTypeWarning));
    const TreeItem *readOutput = read->outputItem(0);
    // Reading sorts the records back by type: seeds 0 and 2 go to the two peak limiters (10 and
    // 12), seed 1 to the RMS limiter (11).
    EXPECT_EQ(readOutput->child(BandPeaklimiter, 0)->child(AttackRate, 0)->binaryExportValue(), 10);
    EXPECT_EQ(readOutput->child(BandRmslimiter, 0)->child(Timeconstant, 0)->binaryExportValue(), 11);
    EXPECT_EQ(readOutput->child(BandPeaklimiter, 1)->child(AttackRate, 0)->binaryExportValue(), 12);
    EXPECT_EQ(readOutput->child(BandPeaklimiter, 1)->child(Eq, 0)->child(Frequency, 0)->binaryExportValue(), 402);
}

// The description allows more RMS band limiters than a new output has; those beyond come back as children of their own.
TEST_F(RynPresetBinaryFileMapper, BandLimitersBeyondTheDefaultChildrenAreReadBack)
{
    std::unique_ptr<DevicePreset> preset = richPreset();
    TreeItem *output = preset->outputItem(2);
    // Two peak and two RMS limiters now fill the four records of this output.
    output->resizeChildArray(BandRmslimiter, 2);
    setBandLimiter(output->child(BandRmslimiter, 1), 40);

    const std::unique_ptr<DevicePreset> read = mapper.binaryToPreset(mapper.presetToBinary(preset.get()));
    const TreeItem *readOutput = read->outputItem(2);
    ASSERT_EQ(readOutput->childCountByXmlTag(BandRmslimiter), 2);
    const TreeItem *second = readOutput->child(BandRmslimiter, 1);
    EXPECT_EQ(second->child(Timeconstant, 0)->binaryExportValue(), 50);
    EXPECT_EQ(second->child(ReleaseRate, 0)->binaryExportValue(), 140);
    EXPECT_EQ(second->child(Powerthreshold, 0)->binaryExportValue(), 1040);
    EXPECT_EQ(second->child(Eq, 0)->child(Frequency, 0)->binaryExportValue(), 440);
    // The first RMS limiter keeps its own seed, 3 * 2 + 2 = 8, and so its time constant of 18.
    EXPECT_EQ(readOutput->child(BandRmslimiter, 0)->child(Timeconstant, 0)->binaryExportValue(), 18);
    // The additional child must appear at output 2 and not at its neighbour.
    EXPECT_EQ(read->outputItem(1)->childCountByXmlTag(BandRmslimiter), 1);
}

// Pairs the channel value written with the flag word expected in the image and the value read from
// it.
struct StereoCase
{
    int value;
    quint16 flags;
    int readBack;
};

class RynPresetBinaryFileMapperStereo : public RynPresetBinaryFileMapper,
                                        public ::testing::WithParamInterface<StereoCase>
{
};

TEST_P(RynPresetBinaryFileMapperStereo, StereoChannelTravelsAsTwoFlagBits)
{
    std::unique_ptr<DevicePreset> preset = RynFixture::emptyPreset();
    TreeItem *hardwareInput = preset->deviceItem()->createChild(Xhardwareinput);
    set(hardwareInput, StereoChannel, GetParam().value);
    const QByteArray image = mapper.presetToBinary(preset.get());
    // The whole flag word is compared, so a stray bit besides the two for the channel would fail
    // as well.
    EXPECT_EQ(u16At(image, int(schemer.posHardwareInputs()) + 2), GetParam().flags);
    const std::unique_ptr<DevicePreset> read = mapper.binaryToPreset(image);
    // Every hardware input record is read: there is no present bit.
    ASSERT_EQ(read->deviceItem()->childCountByXmlTag(Xhardwareinput), 4);
    EXPECT_EQ(read->deviceItem()->child(Xhardwareinput, 0)->child(StereoChannel, 0)->binaryExportValue(),
              GetParam().readBack);
}

// Channel 1 sets 0x4 and channel 2 sets 0x8. Value 3 has no bit pattern of its own: it is written
// as 0 and comes back as 0.
INSTANTIATE_TEST_SUITE_P(Ryn, RynPresetBinaryFileMapperStereo,
                         ::testing::Values(StereoCase {0, 0x0, 0}, StereoCase {1, 0x4, 1}, StereoCase {2, 0x8, 2},
                                           StereoCase {3, 0x0, 0}));

TEST_F(RynPresetBinaryFileMapper, OlderVersionsLackPilotToneAndBandLimiters)
{
    const std::unique_ptr<DevicePreset> preset = richPreset();
    QByteArray image = mapper.presetToBinary(preset.get());
    // Serves as the reference for items that an older version does not carry and that therefore
    // keep their default.
    const std::unique_ptr<DevicePreset> defaults = RynFixture::emptyPreset();
    const TreeItem *defaultInput = defaults->inputItem(0);
    const TreeItem *defaultOutput = defaults->outputItem(0);

    // Only the version number changes; the pilot tone bytes stay in the image, so finding defaults
    // proves that the reader passes them over.
    putU32(image, VersionOffset, 1);
    std::unique_ptr<DevicePreset> read = mapper.binaryToPreset(image);
    const TreeItem *input = read->inputItem(1);
    EXPECT_EQ(input->getChildData(PilotActive), defaultInput->getChildData(PilotActive));
    EXPECT_EQ(input->getChildData(PilotFrequency), defaultInput->getChildData(PilotFrequency));
    EXPECT_EQ(input->getChildData(PilotThreshold), defaultInput->getChildData(PilotThreshold));
    // The other fields of the same record are still read: 700 + 1 for input 1.
    EXPECT_EQ(input->child(Gain, 0)->binaryExportValue(), 701);
    // Version 1 already has the band limiters, so the output must come back in full.
    expectSameTree(preset->outputItem(2), read->outputItem(2));

    putU32(image, VersionOffset, 0);
    LogCapture log;
    read = mapper.binaryToPreset(image);
    // At version 0 the band limiter records are not examined, so even the empty fourth one gives
    // no warning.
    EXPECT_FALSE(log.contains(LimiterTypeWarning));
    for (const QString &tag : {QString(BandPeaklimiter), QString(BandRmslimiter)})
        expectSameTree(defaultOutput->child(tag, 0), read->outputItem(2)->child(tag, 0));
    // The output's own fields do not depend on the version: 48 * 2 = 96.
    EXPECT_EQ(read->outputItem(2)->child(Delay, 0)->binaryExportValue(), 96);
}

TEST_F(RynPresetBinaryFileMapper, BeamsWithoutPresentBitAreLeftOutAndNumbersFollowTheRecords)
{
    QByteArray image = mapper.presetToBinary(richPreset().get());
    const int firstBeam = int(schemer.posBeamParameters());
    // Bit 0 of a beam's first word is its present bit; the other bits are kept.
    putU16(image, firstBeam, u16At(image, firstBeam) & ~quint16(1));
    const std::unique_ptr<DevicePreset> read = mapper.binaryToPreset(image);
    ASSERT_EQ(read->deviceItem()->childCountByXmlTag(BeamParameter), 1);
    const TreeItem *beam = read->deviceItem()->child(BeamParameter, 0);
    // The beam is now the first child but still carries number 2, as the number comes from the
    // place of its record in the image.
    EXPECT_EQ(beam->getChildData(Nr).toInt(), 2);
    EXPECT_EQ(beam->child(BeamWidth, 0)->binaryExportValue(), 101);
    EXPECT_TRUE(beam->getChildData(Mute).toBool());
}

TEST_F(RynPresetBinaryFileMapper, BeamTiltIsSignedAndReciprocalFocusTakesThePlaceOfTheFocus)
{
    std::unique_ptr<DevicePreset> preset = richPreset();
    TreeItem *beam = preset->deviceItem()->child(BeamParameter, 1);
    beam->createChild(BeamReciprocalFocus);
    set(beam, BeamReciprocalFocus, 4321);
    const QByteArray image = mapper.presetToBinary(preset.get());
    const int firstBeam = int(schemer.posBeamParameters());
    // Six little-endian words: flags 1 for present, width 100, tilt -150 as 0xFF6A, focus 1000,
    // gain 760 and 17 for the last.
    EXPECT_EQ(image.mid(firstBeam, 12).toHex(), QByteArray("010064006affe803f8021100"));
    // The flags are 3 because this beam is also muted. The fourth word is 4321 (0x10E1), the
    // reciprocal focus, instead of the focus 1001 that the beam also has.
    EXPECT_EQ(image.mid(firstBeam + 12, 12).toHex(), QByteArray("030065009600e110f9021200"));
}

TEST_F(RynPresetBinaryFileMapper, UnknownDeviceChildIsLoggedAndSkipped)
{
    std::unique_ptr<DevicePreset> preset = richPreset();
    const QByteArray plain = mapper.presetToBinary(preset.get());
    preset->deviceItem()->createChild(Compressor);
    LogCapture log;
    // The unknown child must not shift or change a single byte of what is written for the known
    // ones.
    EXPECT_EQ(mapper.presetToBinary(preset.get()), plain);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Ignoring item with tag compressor (child of device)")));
}

// The limiter pointers of the inputs lead to output 0's band limiters. Writing an input limiter
// there would overwrite them, so the image has to stay equal to the one written without it.
TEST_F(RynPresetBinaryFileMapper, InputLimitersAreSkippedAndLeaveTheBandLimitersAlone)
{
    std::unique_ptr<DevicePreset> preset = richPreset();
    const QByteArray plain = mapper.presetToBinary(preset.get());
    TreeItem *input = preset->inputItem(0);
    set(input->createChild(Peaklimiter), AttackRate, 99);
    set(input->createChild(Rmslimiter), Timeconstant, 98);
    LogCapture log;
    EXPECT_EQ(mapper.presetToBinary(preset.get()), plain);
    EXPECT_TRUE(log.contains(
        QtWarningMsg, QStringLiteral("Ignoring input limiter with tag peaklimiter (the image has no room for it)")));
    EXPECT_TRUE(log.contains(
        QtWarningMsg, QStringLiteral("Ignoring input limiter with tag rmslimiter (the image has no room for it)")));
}

TEST_F(RynPresetBinaryFileMapper, ValuesWrittenButNotReadBack)
{
    std::unique_ptr<DevicePreset> preset = RynFixture::emptyPreset();
    TreeItem *input = preset->inputItem(0);
    input->setChildDataFromVariant(PhantomPower, true);
    input->setChildDataFromVariant(Highpass, true);
    set(input, Hardwareinput, 9);
    TreeItem *output = preset->outputItem(0);
    set(output, Extgain, 321);
    output->setChildDataFromVariant(Ignoredbypowerlimiter, true);
    set(output->createChild(Filter), Order, 2); // 2 slots kept free
    set(output->createChild(Eq), Frequency, 5000);

    const QByteArray image = mapper.presetToBinary(preset.get());
    const int inputRecord = int(schemer.posInputs());
    const int outputRecord = int(schemer.posOutputs());
    // 0x8000 marks the input as present; the other two bits come from the switches set above.
    EXPECT_EQ(u16At(image, inputRecord + 0x14), 0x8000 | 0x1000 | 0x0800);
    EXPECT_EQ(quint8(image.at(inputRecord + 0x16)), 9);
    EXPECT_EQ(u16At(image, outputRecord + 0x14), 321);
    EXPECT_EQ(u16At(image, outputRecord + 0x1C), 0x8000 | 0x1000);
    // The filter comes first and reserves two slots, so the EQ lands in the third, 2 * 12 = 24
    // bytes into output 0's biquads. Its frequency stands at byte 8 of the slot.
    const int eqSlot = int(schemer.posOutputBiquadBlock(0)) + 2 * tBiquad::Size;
    EXPECT_EQ(u16At(image, eqSlot + 8), 5000);

    const std::unique_ptr<DevicePreset> read = mapper.binaryToPreset(image);
    const std::unique_ptr<DevicePreset> defaults = RynFixture::emptyPreset();
    // A preset read from the device has the defaults here, whatever the image holds for these
    // items.
    for (const QString &tag : {QString(PhantomPower), QString(Highpass), QString(Hardwareinput)})
        EXPECT_EQ(read->inputItem(0)->getChildData(tag), defaults->inputItem(0)->getChildData(tag))
            << tag.toStdString();
    EXPECT_EQ(read->outputItem(0)->getChildData(Extgain), defaults->outputItem(0)->getChildData(Extgain));
    // The EQ went into the image, but output EQs do not return to the tree; input EQs do, as the
    // round trip shows.
    EXPECT_EQ(read->outputItem(0)->childCountByXmlTag(Eq), 0);
}

// A change that makes the rich preset unfit for the image, with the message expected on writing.
// The name becomes the suffix of the test and may hold letters, digits and underscores only.
struct WriteRefusal
{
    const char *name;
    std::function<void(DevicePreset *)> change;
    const char *failure;
};

class RynPresetBinaryFileMapperRefusal : public RynPresetBinaryFileMapper,
                                         public ::testing::WithParamInterface<WriteRefusal>
{
};

TEST_P(RynPresetBinaryFileMapperRefusal, PresetThatDoesNotFitIsRefused)
{
    // Starting from a preset that can be written leaves the one change as the reason for the
    // refusal.
    std::unique_ptr<DevicePreset> preset = richPreset();
    GetParam().change(preset.get());
    EXPECT_EQ(writeFailure(preset.get()).toStdString(), std::string(GetParam().failure));
}

// The cases go one step past a limit: a ninth output, 2 peak + 3 RMS = 5 band limiters for four
// records, or a second EQ in a limiter with one slot. Messages about outputs, inputs and band
// limiters count from 1, so input index 2 is called input 3.
INSTANTIATE_TEST_SUITE_P(
    Ryn, RynPresetBinaryFileMapperRefusal,
    ::testing::Values(
        WriteRefusal {"NinthOutput", [](DevicePreset *p) { p->setNOutputs(9); },
                      "Output 9 does not fit into the image (8 at most)"},
        WriteRefusal {"FifthBandLimiter",
                      [](DevicePreset *p) { p->outputItem(5)->resizeChildArray(BandRmslimiter, 3); },
                      "Band limiter 5 does not fit into the image (4 at most)"},
        WriteRefusal {"SecondBandLimiterEq",
                      [](DevicePreset *p) { p->outputItem(0)->child(BandPeaklimiter, 1)->createChild(Eq); },
                      "Band limiter has 2 EQs but only 1 biquad slots"},
        WriteRefusal {"InputEqsBeyondTheirSlots",
                      [](DevicePreset *p) {
                          TreeItem *input = p->inputItem(2); // 3 EQs
                          // The three EQs leave 7 of the 10 slots free, and a filter of order 16
                          // needs more than that.
                          input->createChild(Filter)->setChildDataFromVariant(Order, QStringLiteral("16"));
                      },
                      "Input 3 needs more than its 10 biquad slots"},
        WriteRefusal {"OutputEqsBeyondTheirSlots",
                      [](DevicePreset *p) {
                          TreeItem *output = p->outputItem(6);
                          output->createChild(Filter)->setChildDataFromVariant(Order, QStringLiteral("4"));
                          // Nine EQs alone would fit into the ten slots; together with those of
                          // the filter they do not.
                          output->resizeChildArray(Eq, 9);
                      },
                      "Output 7 needs more than its 10 biquad slots"},
        WriteRefusal {"LongInputFir",
                      [](DevicePreset *p) { RynFixture::setFir(p->inputItem(1), FloatVector(1025, 0.5f)); },
                      "FIR of 1025 coefficients does not fit into its block of 1024"},
        WriteRefusal {"LongOutputFir",
                      [](DevicePreset *p) { RynFixture::setFir(p->outputItem(7), FloatVector(600, 0.5f)); },
                      "FIR of 600 coefficients does not fit into its block of 512"},
        // A coefficient that is no number would drive the channel with garbage at full scale.
        WriteRefusal {
            "NanInInputFir",
            [](DevicePreset *p) {
                // In the message the path counts channels from 0 but coefficients from 1, so the
                // third element at input index 1 is input[1], coefficient 3.
                RynFixture::setFir(p->inputItem(1), FloatVector {0.5f, 0.25f, std::numeric_limits<float>::quiet_NaN()});
            },
            "The value nan of device/input[1]/fir coefficient 3 is not a finite number."},
        WriteRefusal {"InfinityInOutputFir",
                      [](DevicePreset *p) {
                          // Infinity is refused like a NaN; the sign shows up in the message.
                          RynFixture::setFir(p->outputItem(7), FloatVector {-std::numeric_limits<float>::infinity()});
                      },
                      "The value -inf of device/output[7]/fir coefficient 1 is not a finite number."},
        // Name fields hold Latin-1: other letters would reach the device as question marks.
        WriteRefusal {"PresetNameOutsideLatin1",
                      [](DevicePreset *p) { p->setName(QStringLiteral("\u0141\u00f3d\u017a")); },
                      "The value \u0141\u00f3d\u017a of device/name has characters outside Latin-1, which the device "
                      "cannot store."},
        WriteRefusal {"OutputNameOutsideLatin1",
                      [](DevicePreset *p) {
                          // The umlaut would be accepted; it is the arrow that lies outside
                          // Latin-1.
                          p->outputItem(2)->setChildDataFromVariant(Name, QStringLiteral("B\u00fchne \u2192 L"));
                      },
                      "The value B\u00fchne \u2192 L of device/output[2]/name has characters outside Latin-1, which "
                      "the device cannot store."}),
    [](const ::testing::TestParamInfo<WriteRefusal> &info) { return std::string(info.param.name); });

// A patch to a good image, with the message expected on reading. The schemer gives the patch its
// positions.
struct Damage
{
    const char *name;
    std::function<void(QByteArray &, const Ryn::AddressSchemer &)> damage;
    const char *failure;
};

class RynPresetBinaryFileMapperDamage : public RynPresetBinaryFileMapper, public ::testing::WithParamInterface<Damage>
{
};

TEST_P(RynPresetBinaryFileMapperDamage, DamagedImageIsRefused)
{
    // The image is whole before the patch, so the refusal has to come from the damage.
    QByteArray image = mapper.presetToBinary(richPreset().get());
    GetParam().damage(image, schemer);
    const QByteArray given = image;
    EXPECT_EQ(readFailure(image).toStdString(), std::string(GetParam().failure));
    EXPECT_EQ(image, given);
}

// Bounds are checked for the whole record, not just its start: a device pointer 10 bytes before
// the end is refused because the block takes 36. Chopping 30 bytes removes the last name field and
// 6 bytes of the one before, and 59 bytes are one short of the header.
INSTANTIATE_TEST_SUITE_P(
    Ryn, RynPresetBinaryFileMapperDamage,
    ::testing::Values(
        Damage {"PresetNameWithoutTerminator",
                [](QByteArray &image, const Ryn::AddressSchemer &s) {
                    // Filling the 24 bytes removes the terminator without touching the input names
                    // behind it.
                    image.replace(int(s.posNameBlock()), 24, QByteArray(24, 'n'));
                },
                "Name misses 0 termination"},
        Damage {"OutputNameWithoutTerminator",
                [](QByteArray &image, const Ryn::AddressSchemer &s) {
                    image.replace(int(s.posOutputName(5)), 24, QByteArray(24, 'n'));
                },
                "Name misses 0 termination"},
        Damage {"InputsPointerPastTheEnd",
                [](QByteArray &image, const Ryn::AddressSchemer &s) {
                    // 20 bytes are left behind this position, too few even for the first input
                    // record of 28.
                    putU32(image, DeviceOffset + 0x08, s.totalSize() - 20);
                },
                "Pointer out of bounds"},
        Damage {"DevicePointerPastTheEnd",
                [](QByteArray &image, const Ryn::AddressSchemer &s) { putU32(image, 0x18, s.totalSize() - 10); },
                "Pointer out of bounds"},
        Damage {"TruncatedNameBlock", [](QByteArray &image, const Ryn::AddressSchemer &) { image.chop(30); },
                "Pointer out of bounds"},
        Damage {"ShorterThanTheHeader", [](QByteArray &image, const Ryn::AddressSchemer &) { image.truncate(59); },
                "Image shorter than its header"},
        Damage {"BeamRecordsPastTheEnd",
                [](QByteArray &image, const Ryn::AddressSchemer &s) {
                    // The first record is the zero tail of the last name field, the second lies past the end.
                    putU32(image, DeviceOffset + 0x10, s.totalSize() - 12);
                },
                "Pointer out of bounds"},
        Damage {"MoreInputsThanTheDescriptionAllows",
                [](QByteArray &image, const Ryn::AddressSchemer &s) {
                    image[0x38] = char(5); // input 4 is output 0's record, whose amplifier gain reads as present
                    // The word at 0x14 holds the flags of an input but the amplifier gain of an
                    // output. With 0x8000 in it the record counts as a present fifth input, which
                    // the tree cannot take because the description allows four.
                    putU16(image, int(s.posOutputs()) + 0x14, 0x8000);
                },
                "Failed to build tree."},
        Damage {"MorePeakBandLimitersThanChildren",
                [](QByteArray &image, const Ryn::AddressSchemer &s) {
                    // The third record of output 1 is its RMS limiter, and byte 10 of the record
                    // holds the type bits.
                    const int flags = int(s.posOutputLimiterBlock(1)) + 2 * tBandLimiter::Size + 10;
                    // Exchanging just the type bits turns it into a third peak limiter, for which
                    // the tree has no place; the other flags in the byte are kept.
                    image[flags] = char((quint8(image.at(flags)) & ~tBandLimiter::TypeMask) | 0x40);
                },
                "Failed to build tree."}),
    [](const ::testing::TestParamInfo<Damage> &info) { return std::string(info.param.name); });

} // namespace
