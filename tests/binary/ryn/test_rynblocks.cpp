/*
 * Exercises the record views through which a Ryn image is edited, on a blank image built for the
 * fixture's description. A test sets values through the device, input and output blocks, then
 * reads them back through the same blocks or compares the image bytes at positions given by the
 * schemer. The rest covers the limits: name fields that need a terminator, FIR blocks of fixed
 * capacity, and pointers or indexes that lead out of the image.
 */
#include "binary/ryn/addressschemer.h"
#include "binary/ryn/binaryfile.h"
#include "binary/ryn/deviceblock.h"
#include "binary/ryn/inputblock.h"
#include "binary/ryn/outputblock.h"
#include "preset/floatvector.h"
#include "preset/qelexception.h"

#include "binary/shared/imagebytes.h"
#include "rynfixture.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <cstring>
#include <functional>

namespace {

using ImageBytes::failureOf;
using Ryn::AddressSchemer;

// The members depend on their order of declaration: the file is built from the schemer, and the
// device block is a view into the file. Writes through the device therefore show up in bytes().
class RynBlocks : public ::testing::Test
{
protected:
    AddressSchemer schemer {&RynFixture::description()};
    Ryn::BinaryFile file {schemer};
    Ryn::DeviceBlock device = file.deviceBlock();

    QByteArray bytes() const { return file.data(); }
};

struct NameCase
{
    const char *name;
    QString text;
    QString readBack;
};

// GoogleTest wants one fixture class per suite, so the parameterized name test gets a class of its
// own beside the plain RynBlocks tests.
class RynBlocksNames : public RynBlocks, public ::testing::WithParamInterface<NameCase>
{
};

TEST_P(RynBlocksNames, PresetAndOutputNamesKeepTheirTerminator)
{
    const NameCase &c = GetParam();
    device.setName(c.text);
    // Output 7 owns the last 24 bytes of the image, so a name written too long here would run past
    // its end.
    device.output(7).setName(c.text);
    EXPECT_EQ(device.name(), c.readBack);
    EXPECT_EQ(device.output(7).name(), c.readBack);
    const QByteArray field = bytes().mid(int(schemer.posNameBlock()), 24);
    // Latin-1 takes one byte per character, so the length of the text is also the number of bytes
    // used; the rest must be zero.
    EXPECT_EQ(field, c.readBack.toLatin1() + QByteArray(24 - c.readBack.size(), '\0'));
}

INSTANTIATE_TEST_SUITE_P(
    Ryn, RynBlocksNames,
    ::testing::Values(NameCase {"Empty", QString(), QString()},
                      NameCase {"TwentyThree", QString(23, QLatin1Char('x')), QString(23, QLatin1Char('x'))},
                      // A 24-byte field without NUL could not be read back: the last byte stays free.
                      NameCase {"TwentyFour", QStringLiteral("abcdefghijklmnopqrstuvwx"),
                                QStringLiteral("abcdefghijklmnopqrstuvw")},
                      NameCase {"Latin1", QStringLiteral("B\u00fchne links"), QStringLiteral("B\u00fchne links")}),
    [](const ::testing::TestParamInfo<NameCase> &info) { return std::string(info.param.name); });

TEST_F(RynBlocks, ShorterNameClearsTheRestOfTheField)
{
    // 23 letters fill the field up to its terminator, so leftovers behind the shorter name would
    // show.
    device.setName(QString(23, QLatin1Char('y')));
    device.setName(QStringLiteral("ab"));
    EXPECT_EQ(bytes().mid(int(schemer.posNameBlock()), 24), QByteArray("ab") + QByteArray(22, '\0'));
}

TEST_F(RynBlocks, NameFieldWithoutTerminatorIsRefused)
{
    const QByteArray full(24, 'z');
    // Writing 24 raw bytes goes round setName(), which keeps the last byte free and could not
    // produce this state.
    char *presetName = file.fileBlock().pointerCorrection().begin() + schemer.posNameBlock();
    std::memcpy(presetName, full.constData(), 24);
    EXPECT_EQ(failureOf([&] { device.name(); }), QStringLiteral("Name misses 0 termination"));
    // Output 0's name lies 24 + 4 * 24 = 120 bytes behind the preset name.
    char *outputName = presetName + (schemer.posOutputName(0) - schemer.posNameBlock());
    std::memcpy(outputName, full.constData(), 24);
    EXPECT_EQ(failureOf([&] { device.output(0).name(); }), QStringLiteral("Name misses 0 termination"));
    // The neighbouring field is still zero and reads as an empty name.
    EXPECT_EQ(device.output(1).name(), QString());
}

TEST_F(RynBlocks, FirBlocksRoundTripAndKeepTheirCapacity)
{
    const FloatVector input = RynFixture::ramp(1024, -1.0f, 0.001f);
    const FloatVector output = RynFixture::ramp(512, 0.5f, -0.002f);
    device.input(3).setFir(input);
    device.output(7).setFir(output);
    EXPECT_EQ(device.input(3).fir(), input);
    EXPECT_EQ(device.output(7).fir(), output);
    EXPECT_EQ(qFromLittleEndian<float>(bytes().constData() + schemer.posInputFirBlock(3)), -1.0f);

    // A shorter vector fills the block from its start; a vector of zero length changes nothing.
    device.input(0).setFir(FloatVector {1.0f, 2.0f});
    device.output(0).setFir(FloatVector());
    // Reading returns the whole block whatever was written: 2 coefficients come back as 1024,
    // padded with zeros.
    const FloatVector read = device.input(0).fir();
    ASSERT_EQ(read.size(), 1024);
    EXPECT_EQ(read.at(1), 2.0f);
    EXPECT_EQ(read.at(2), 0.0f);
    EXPECT_EQ(device.output(0).fir(), FloatVector(512, 0.0f));
}

TEST_F(RynBlocks, FirLongerThanItsBlockIsRefusedUnwritten)
{
    const QByteArray before = bytes();
    EXPECT_EQ(failureOf([&] { device.input(0).setFir(FloatVector(1025, 1.0f)); }),
              QStringLiteral("FIR of 1025 coefficients does not fit into its block of 1024"));
    EXPECT_EQ(failureOf([&] { device.output(7).setFir(FloatVector(513, 1.0f)); }),
              QStringLiteral("FIR of 513 coefficients does not fit into its block of 512"));
    // The length is checked before the first byte is copied, so a refused FIR leaves no partial
    // data.
    EXPECT_EQ(bytes(), before);
}

TEST_F(RynBlocks, FirBlockReachingPastTheImageIsRefused)
{
    // The last output's FIR block moved so that it would end 4 bytes past the image.
    device.rawOutput(7)->fir = schemer.totalSize() - 2048 + 4;
    EXPECT_EQ(failureOf([&] { device.output(7).fir(); }), QStringLiteral("Pointer out of bounds"));
    // The single coefficient would itself fit, but the bounds check covers the whole 2048-byte
    // block.
    EXPECT_EQ(failureOf([&] { device.output(7).setFir(FloatVector(1, 1.0f)); }),
              QStringLiteral("Pointer out of bounds"));
    // Ending exactly at the end of the image is still allowed.
    device.rawOutput(7)->fir = schemer.totalSize() - 2048;
    EXPECT_EQ(device.output(7).fir().size(), 512);
}

TEST_F(RynBlocks, InputAndOutputFieldsLandAtTheirOffsets)
{
    Ryn::InputBlock input = device.input(1);
    input.setPilotFrequency(0x1234);
    input.setPilotThreshold(0x56);
    input.setGain(0x789A);
    input.setDelay(0xBCDE);
    input.setFlag(0x8001, true);
    input.setHardwareinput(1);
    input.setAnalogInputSensitivity(2);
    input.setAnalogInputSenseMin(3);
    input.setAnalogInputSenseMax(4);
    input.setGroupNo(5);
    // Record 1 starts 28 bytes into the inputs.
    const QByteArray inputRecord = bytes().mid(int(schemer.posInputs()) + 28, 28);
    EXPECT_EQ(inputRecord.left(4).toHex(), QByteArray("34125600"));
    // Values are little-endian from 0x10 on: gain 0x789A is 9a78, delay 0xBCDE is debc, flags
    // 0x8001 are 0180. Four single bytes follow, then the group number as 0500.
    EXPECT_EQ(inputRecord.mid(0x10).toHex(),
              QByteArray("9a78debc018001020304"
                         "0500"));

    Ryn::OutputBlock output = device.output(2);
    output.setGain(1);
    output.setDelay(2);
    output.setExtGain(3);
    output.setMaxV(4);
    output.setImpedance(5);
    output.setMaxW(6);
    // Setting 0x9000 and clearing 0x1000 leaves 0x8000, stored as 0080; clearing one flag must not
    // touch the others.
    output.setFlag(0x9000, true);
    output.setFlag(0x1000, false);
    output.setGroupNo(7);
    const QByteArray outputRecord = bytes().mid(int(schemer.posOutputs()) + 64, 32);
    EXPECT_EQ(outputRecord.mid(0x10).toHex(), QByteArray("01000200030004000500060000800700"));
}

TEST_F(RynBlocks, AccessorsOutsideTheImageAreRefused)
{
    // The indexes lie far beyond either end of the 35880-byte image: input 100000 would start 2.8
    // million bytes in, and output -1000 before the first byte.
    const std::function<void()> accesses[] = {
        [&] { device.input(100000); },
        [&] { device.output(-1000); },
        [&] { device.beamParameter(100000); },
        [&] { device.input(0).rawBiquad(10000); },
        [&] { device.output(0).bandLimiter(100000); },
    };
    for (const auto &access : accesses)
        EXPECT_EQ(failureOf(access), QStringLiteral("Pointer out of bounds"));
}

} // namespace
