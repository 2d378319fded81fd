/*
 * Checks where the Sorrelby layout puts each block, that a fresh image carries those positions in
 * its header and records, and that names and flags are written to their places. A fixture makes
 * descriptions from bare counts in a temporary directory, the schemer is built from such a
 * description and the binary file from the schemer. Most expected numbers are absolute offsets for
 * one small example, so a changed record size moves every position behind it.
 */
#include "binary/sorrelby/addressschemer.h"
#include "binary/sorrelby/binaryfile.h"
#include "binary/sorrelby/namefield.h"
#include "preset/qelexception.h"

#include "binary/shared/imagebytes.h"
#include "binary/sorrelby/sorrelbytestsupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>

namespace {

using ImageBytes::failureOf;
using ImageBytes::u32At;
using SorrelbyTest::Counts;
using SorrelbyTest::countsDescription;

quint8 byteAt(const QByteArray &bytes, int offset)
{
    return quint8(bytes.at(offset));
}

quint16 u16At(const QByteArray &bytes, int offset)
{
    // Reads byte by byte order of the image, not of the machine; the offset needs no alignment but
    // must leave two bytes.
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

class SorrelbyAddressSchemer : public ::testing::Test
{
protected:
    std::unique_ptr<PresetDescription> describe(const Counts &counts) { return countsDescription(dir, counts); }

    // GoogleTest makes a new fixture for every test, so each one has its own directory, which is
    // removed with the fixture.
    QTemporaryDir dir;
};

// 2 inputs, 2 outputs, 1 controller, 2 and 3 EQs, 1 compressor, a peak and an RMS limiter.
const Counts ExampleCounts {2, 2, 1, 2, 3, 1, 1, 1};

TEST_F(SorrelbyAddressSchemer, LaysOutTheBlocksOneAfterAnother)
{
    const auto description = describe(ExampleCounts);
    const Sorrelby::AddressSchemer schemer(description.get());
    // Header 60 bytes, device record 28, two inputs of 28, two outputs of 32 and four crosspoints
    // of 2 lead to 216. Then come 4 input biquads and 6 output biquads of 12, which lead to 336.
    EXPECT_EQ(schemer.posDeviceBlock(), 60u);
    EXPECT_EQ(schemer.posInputs(), 88u);
    EXPECT_EQ(schemer.posOutputs(), 144u);
    EXPECT_EQ(schemer.posRoutingMatrix(), 208u);
    EXPECT_EQ(schemer.posInputBiquadBlock(0), 216u);
    EXPECT_EQ(schemer.posInputBiquadBlock(1), 240u);
    EXPECT_EQ(schemer.posOutputBiquadBlock(0), 264u);
    EXPECT_EQ(schemer.posOutputBiquadBlock(1), 300u);
    // Two compressors of 8 bytes end at 352 and four limiters of 8 at 384. The controller takes 20
    // bytes and the group block 64, so the names start at 468; five of 24 bytes, the preset's own,
    // two inputs and two outputs, end at 588.
    EXPECT_EQ(schemer.posInputLimiterBlock(0), 336u);
    EXPECT_EQ(schemer.posInputLimiterBlock(1), 344u);
    EXPECT_EQ(schemer.posOutputLimiterBlock(0), 352u);
    EXPECT_EQ(schemer.posOutputLimiterBlock(1), 368u);
    EXPECT_EQ(schemer.posOpenMicControllers(), 384u);
    EXPECT_EQ(schemer.posGroupBlock(), 404u);
    EXPECT_EQ(schemer.posNameBlock(), 468u);
    EXPECT_EQ(schemer.posInputName(1), 516u);
    EXPECT_EQ(schemer.posOutputName(0), 540u);
    EXPECT_EQ(schemer.posInputFirBlock(0), 0u);
    EXPECT_EQ(schemer.totalSize(), 588u);
    // One peak and one RMS limiter, counted together per output.
    EXPECT_EQ(schemer.nLimiterOutput(), 2);
    EXPECT_EQ(schemer.nGroups(), 8);
    EXPECT_EQ(schemer.nHardwareoutputs(), 0);
}

TEST_F(SorrelbyAddressSchemer, FreshImageCarriesTheLayoutInHeaderAndRecords)
{
    const auto description = describe(ExampleCounts);
    const Sorrelby::AddressSchemer schemer(description.get());
    const Sorrelby::BinaryFile file(schemer);
    const QByteArray image = file.data();
    // Has to stop the test on failure, since the reads below use fixed offsets into these bytes.
    ASSERT_EQ(image.size(), 588);

    // Header: size, name, group and device pointers, counts.
    EXPECT_EQ(u32At(image, 0x00), 0u);
    // The size without the header: 588 - 60 = 528.
    EXPECT_EQ(u32At(image, 0x04), 528u);
    EXPECT_EQ(u32At(image, 0x08), 1u);
    EXPECT_EQ(u32At(image, 0x10), 468u);
    EXPECT_EQ(u32At(image, 0x14), 404u);
    EXPECT_EQ(u32At(image, 0x18), 60u);
    EXPECT_EQ(u16At(image, 0x30), 8);
    EXPECT_EQ(u16At(image, 0x32), 0) << "no mapper has marked it complete";
    const quint8 counts[] = {2, 3, 1, 2, 2, 2, 1, 0};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(byteAt(image, 0x34 + k), counts[k]) << "header byte " << 0x34 + k;

    // Device block.
    EXPECT_EQ(u32At(image, 60 + 0x04), 468u);
    // The addresses of the inputs, outputs, controllers and routing matrix, the same values the
    // schemer gave in the test above.
    EXPECT_EQ(u32At(image, 60 + 0x08), 88u);
    EXPECT_EQ(u32At(image, 60 + 0x0C), 144u);
    EXPECT_EQ(u32At(image, 60 + 0x10), 384u);
    EXPECT_EQ(u32At(image, 60 + 0x14), 208u);
    EXPECT_EQ(byteAt(image, 60 + 0x1B), 1);

    // Inputs: biquads, compressor, name; outputs: biquads, limiters, name.
    EXPECT_EQ(u32At(image, 88 + 28 + 0x00), 516u);
    // The second record of each array is checked, at 88 + 28 = 116 and 144 + 32 = 176, because it
    // also shows that the record size and the step per channel are right.
    EXPECT_EQ(u32At(image, 88 + 28 + 0x04), 240u);
    EXPECT_EQ(u32At(image, 88 + 28 + 0x08), 344u);
    EXPECT_EQ(u32At(image, 144 + 32 + 0x00), 564u);
    EXPECT_EQ(u32At(image, 144 + 32 + 0x04), 300u);
    EXPECT_EQ(u32At(image, 144 + 32 + 0x08), 368u);

    // Nothing else is written: group block, names and every other field stay zero.
    for (int offset = 404; offset < 588; ++offset)
        ASSERT_EQ(image.at(offset), 0) << offset;
}

TEST_F(SorrelbyAddressSchemer, WithoutControllersTheGroupBlockFollowsTheLimiters)
{
    Counts counts = ExampleCounts;
    counts.openMicControllers = 0;
    const auto description = describe(counts);
    const Sorrelby::AddressSchemer schemer(description.get());
    EXPECT_EQ(schemer.nOpenMicControllers(), 0);
    // The 20 bytes of the controller are gone: 404 - 20 = 384.
    EXPECT_EQ(schemer.posGroupBlock(), 384u);
    const Sorrelby::BinaryFile file(schemer);
    EXPECT_EQ(byteAt(file.data(), 60 + 0x1B), 0);
}

TEST_F(SorrelbyAddressSchemer, WithoutInputsOnlyOutputsAreLaidOut)
{
    Counts counts = ExampleCounts;
    counts.inputs = 0;
    const auto description = describe(counts);
    const Sorrelby::AddressSchemer schemer(description.get());
    EXPECT_EQ(schemer.posOutputs(), 88u);
    // The two outputs take 64 bytes from 88 on. Without inputs the matrix has no crosspoints and
    // takes no space, so the next block starts at 152 as well.
    EXPECT_EQ(schemer.posRoutingMatrix(), 152u);
    EXPECT_EQ(schemer.posInputBiquadBlock(0), 152u) << "empty routing matrix and input biquads";
    EXPECT_EQ(schemer.posOutputName(0), schemer.posNameBlock() + 24);
    // Three names remain: the preset's own and one for each output.
    EXPECT_EQ(schemer.totalSize(), schemer.posNameBlock() + 3 * 24);
}

TEST_F(SorrelbyAddressSchemer, CompressorAreaHoldsOneRecordPerInput)
{
    Counts counts = ExampleCounts;
    counts.compressors = 3;
    const auto description = describe(counts);
    const Sorrelby::AddressSchemer schemer(description.get());
    EXPECT_EQ(schemer.nLimiterInput(), 3);
    // Still 336 + 2 * 8: the maximum of 3 compressors is reported but does not enlarge the area,
    // which would otherwise end at 384.
    EXPECT_EQ(schemer.posOutputLimiterBlock(0), 352u);
}

struct OversizedCase
{
    const char *name;
    Counts counts;
};

// Takes describe and the directory from the plain fixture and adds the parameter through
// WithParamInterface, as the base is already a Test.
class SorrelbyAddressSchemerOversized : public SorrelbyAddressSchemer,
                                        public ::testing::WithParamInterface<OversizedCase>
{
};

// A byte-wide count cannot hold them; a cut count would lay out an image that the description's presets overflow.
TEST_P(SorrelbyAddressSchemerOversized, RefusesCountsBeyondAByte)
{
    const auto description = describe(GetParam().counts);
    EXPECT_THROW(Sorrelby::AddressSchemer {description.get()}, ConfigurationError);
}

// Most cases use 256, the first count that no longer fits. In LimitersTogether 200 and 56 each fit
// a byte and only their sum of 256 does not, so the sum has to be checked too.
INSTANTIATE_TEST_SUITE_P(, SorrelbyAddressSchemerOversized,
                         ::testing::Values(OversizedCase {"Inputs", {256, 2, 0, 0, 0, 0, 0, 0}},
                                           OversizedCase {"Outputs", {2, 300, 0, 0, 0, 0, 0, 0}},
                                           OversizedCase {"Controllers", {2, 2, 256, 0, 0, 0, 0, 0}},
                                           OversizedCase {"InputEqs", {2, 2, 0, 1000, 0, 0, 0, 0}},
                                           OversizedCase {"OutputEqs", {2, 2, 0, 0, 256, 0, 0, 0}},
                                           OversizedCase {"Compressors", {2, 2, 0, 0, 0, 256, 0, 0}},
                                           OversizedCase {"LimitersTogether", {2, 2, 0, 0, 0, 0, 200, 56}}),
                         [](const ::testing::TestParamInfo<OversizedCase> &info) { return info.param.name; });

TEST_F(SorrelbyAddressSchemer, AcceptsCountsOfAFullByte)
{
    // The largest counts that still fit; the limiters reach 255 as 128 + 127.
    const auto description = describe({255, 1, 0, 255, 0, 0, 128, 127});
    const Sorrelby::AddressSchemer schemer(description.get());
    EXPECT_EQ(schemer.nInputs(), 255);
    EXPECT_EQ(schemer.nBiquadsInput(), 255);
    EXPECT_EQ(schemer.nLimiterOutput(), 255);
    const Sorrelby::BinaryFile file(schemer);
    EXPECT_EQ(quint32(file.size()), schemer.totalSize());
    // The record of the last input, at 88 + 254 * 28 = 7200, starts with the address of its name.
    // A position cut to fewer bits on the way would show here.
    EXPECT_EQ(u32At(file.data(), 88 + 254 * 28), schemer.posInputName(254));
}

// A long name keeps room for its terminator: a field without one could not be read back, and the whole image with it.
TEST(SorrelbyNameField, WritesLatin1PaddedWithZerosThatReadsBack)
{
    struct Case
    {
        QString name;
        QByteArray field;
        QString readBack;
    };
    // The expected field for 23, 24 and 30 characters alike: 23 are kept and the last byte is
    // zero.
    const QByteArray full23 = QByteArray(23, 'x') + QByteArray(1, '\0');
    const Case cases[] = {
        {QString(), QByteArray(24, '\0'), QString()},
        {QStringLiteral("Mic"), QByteArray("Mic") + QByteArray(21, '\0'), QStringLiteral("Mic")},
        {QString(23, QLatin1Char('x')), full23, QString(23, QLatin1Char('x'))},
        {QString(24, QLatin1Char('x')), full23, QString(23, QLatin1Char('x'))},
        {QString(30, QLatin1Char('x')), full23, QString(23, QLatin1Char('x'))},
        {QStringLiteral("B\u00FChne \u20AC"), QByteArray("B\xFChne ?") + QByteArray(17, '\0'),
         QStringLiteral("B\u00FChne ?")},
    };
    for (const Case &c : cases) {
        char field[24];
        // Filled with a value other than zero, so that padding the writer leaves out is noticed.
        std::memset(field, 0x55, sizeof field);
        Sorrelby::NameField::write(field, c.name);
        EXPECT_EQ(QByteArray(field, 24), c.field) << qPrintable(c.name);
        // The inner check runs inside failureOf, so an exception from read appears as a message
        // next to the name concerned.
        EXPECT_EQ(failureOf([&] { EXPECT_EQ(Sorrelby::NameField::read(field), c.readBack); }), QString())
            << qPrintable(c.name);
    }
}

TEST(SorrelbyNameField, ReadsUpToTheFirstZeroAndRefusesAFieldWithout)
{
    // The bytes after the first zero are not part of the name, even though they are not zero
    // themselves: 5 characters, the zero and 18 more make up the 24.
    const QByteArray named = QByteArray("B\xFChne") + QByteArray(1, '\0') + QByteArray(18, 'z');
    EXPECT_EQ(Sorrelby::NameField::read(named.constData()), QStringLiteral("B\u00FChne"));
    const QByteArray longest = QByteArray(23, 'a') + QByteArray(1, '\0');
    EXPECT_EQ(Sorrelby::NameField::read(longest.constData()), QString(23, QLatin1Char('a')));
    const QByteArray unterminated(24, 'a');
    EXPECT_EQ(failureOf([&] { Sorrelby::NameField::read(unterminated.constData()); }),
              QStringLiteral("Name misses 0 termination"));
}

// Gives each test a fresh image of the example layout. Members are destroyed in reverse order, so
// the file goes before the description it was laid out from.
class SorrelbyBlocks : public SorrelbyAddressSchemer
{
protected:
    void SetUp() override
    {
        description = describe(ExampleCounts);
        file = std::make_unique<Sorrelby::BinaryFile>(Sorrelby::AddressSchemer(description.get()));
    }

    std::unique_ptr<PresetDescription> description;
    std::unique_ptr<Sorrelby::BinaryFile> file;
};

TEST_F(SorrelbyBlocks, AutomixerIdIsOredIn)
{
    // The block is a view of the image: what is set through it lands in the bytes of the file.
    Sorrelby::InputBlock input = file->deviceBlock().input(0);
    input.setAutomixerId(5);
    EXPECT_EQ(input.automixerId(), 5);
    input.setAutomixerId(2);
    // 5 | 2 = 7: setting an id does not clear the earlier one, so an id comes out as given only
    // where the bits were zero before.
    EXPECT_EQ(input.automixerId(), 7);
    // 0x13 is cut to 3, whose bits are already set in 7. Without the cut the flags would become
    // 0x17.
    input.setAutomixerId(0x13);
    EXPECT_EQ(input.flags(), 0x0007) << "only the low 4 bits reach the flags word";
}

TEST_F(SorrelbyBlocks, NamesGoToTheirFieldsOfTheNameBlock)
{
    Sorrelby::DeviceBlock device = file->deviceBlock();
    device.setName(QStringLiteral("Preset"));
    device.input(1).setName(QStringLiteral("Lectern"));
    device.output(0).setName(QStringLiteral("Hall"));
    const QByteArray image = file->data();
    // The length is given explicitly so that the terminating zero is compared too. Input 1 has the
    // third field, 468 + 2 * 24 = 516, and output 0 follows the two inputs at 540.
    EXPECT_EQ(image.mid(468, 7), QByteArray("Preset\0", 7));
    EXPECT_EQ(image.mid(516, 8), QByteArray("Lectern\0", 8));
    EXPECT_EQ(image.mid(540, 5), QByteArray("Hall\0", 5));
    EXPECT_EQ(device.name(), QStringLiteral("Preset"));
    EXPECT_EQ(device.input(1).name(), QStringLiteral("Lectern"));
    EXPECT_EQ(device.input(0).name(), QString());
}

// Records and fields reached through the device block are checked against the image's end, whatever the header
// says about the arrays.
TEST_F(SorrelbyBlocks, AccessBeyondTheImageIsRefused)
{
    const Sorrelby::DeviceBlock device = file->deviceBlock();
    const QString outOfBounds = QStringLiteral("Pointer out of bounds");
    // Crosspoint 190 would start at 208 + 190 * 2 = 588, the end of the image. An index past its
    // own array but still inside the image is not refused, so callers have to keep to the counts.
    EXPECT_EQ(failureOf([&] { device.routingMatrix(190); }), outOfBounds);
    EXPECT_EQ(failureOf([&] { device.openMicController(10); }), outOfBounds);
    EXPECT_EQ(failureOf([&] { device.output(15); }), outOfBounds);
    // 216 + 31 * 12 = 588 is the first slot outside; slot 30 would end exactly there.
    EXPECT_EQ(failureOf([&] { device.input(0).rawBiquad(31); }), outOfBounds);

    // The last output name starts 24 bytes before the end: moved one byte on, it no longer fits.
    Sorrelby::OutputBlock output = device.output(1);
    // Written straight into the record, as a damaged image would have it: 565 + 24 = 589 is one
    // byte too many. The name is checked when it is used, for reading and writing alike.
    output.raw()->name = 588 - 24 + 1;
    EXPECT_EQ(failureOf([&] { output.name(); }), outOfBounds);
    EXPECT_EQ(failureOf([&] { output.setName(QStringLiteral("x")); }), outOfBounds);
    // 564 + 24 = 588 ends exactly with the image, so the same write now succeeds and failureOf
    // gives an empty text.
    output.raw()->name = 588 - 24;
    EXPECT_EQ(failureOf([&] { output.setName(QStringLiteral("x")); }), QString());
}

} // namespace
