/*
 * Checks the block classes that read and write fields directly in the bytes of an image. Tests
 * start from a small layout, some edit its raw bytes, and go through BinaryFile to the device
 * block and on to inputs, outputs and band limiters. The blocks are views: what a setter changes
 * shows in the file's data, which is often compared with a fresh image of the same layout. A
 * BinaryFile can be built from damaged bytes; the error comes when a block is asked for the field
 * concerned.
 */
#include "zubtestpresets.h"

#include "binary/shared/tbiquad.h"
#include "binary/zubbin/binaryfile.h"
#include "binary/zubbin/tcrossoverfir.h"
#include "binary/zubbin/thardwareoutput.h"

#include <gtest/gtest.h>

#include <functional>

namespace test_zubblocks {

namespace {

using namespace ZubTestPresets;
using ZubBin::AddressSchemer;
using ZubBin::BinaryFile;
using ZubBin::DeviceBlock;
using ZubBin::OutputBlock;

constexpr int DeviceAt = 60;

// The list holds the FIR lengths, 3 coefficients for output 0 and 2 for output 1, whose
// coefficients end the image. The test of the length word relies on that. Each call gives the same
// positions, so tests call it again to look one up.
AddressSchemer smallLayout()
{
    return AddressSchemer(&amplifier(), 2, 2, 1, {3, 2});
}

TEST(ZubDeviceBlock, KeepsANameWithItsZeroBytes)
{
    BinaryFile file(smallLayout());
    DeviceBlock device = file.deviceBlock();
    const QString name = QStringLiteral("Twenty-two characters!");
    ASSERT_EQ(name.size(), 22);
    device.setName(name);
    const QByteArray image = file.data();
    EXPECT_EQ(image.mid(int(smallLayout().posNameBlock()), 24), name.toLatin1() + QByteArray(2, '\0'));
    EXPECT_EQ(device.name(), name);
}

struct NameCase
{
    QString name;
    QByteArray stored;
};

class ZubDeviceBlockName : public testing::TestWithParam<NameCase>
{
};

// Whatever its length, a name leaves the block's last byte zero.
TEST_P(ZubDeviceBlockName, StoresAtMost23BytesAndAZero)
{
    BinaryFile file(smallLayout());
    DeviceBlock device = file.deviceBlock();
    // This name has 23 characters and fills the block, so a shorter one must also clear what is
    // left of it: after the name A the other 23 bytes are zero.
    device.setName(QStringLiteral("previous name, long one"));
    device.setName(GetParam().name);
    const QByteArray block = file.data().mid(int(smallLayout().posNameBlock()), 24);
    EXPECT_EQ(block, GetParam().stored.leftJustified(24, '\0'));
    EXPECT_EQ(device.name(), QString::fromLatin1(GetParam().stored));
}

// A name of 23 characters fits exactly; from 24 on it is cut to 23 without an error. The accented
// letters take one byte each in Latin-1, not two as in UTF-8.
INSTANTIATE_TEST_SUITE_P(Cases, ZubDeviceBlockName,
                         testing::Values(NameCase {QString(), QByteArray()}, NameCase {QStringLiteral("A"), "A"},
                                         NameCase {QString(23, 'x'), QByteArray(23, 'x')},
                                         NameCase {QString(24, 'y'), QByteArray(23, 'y')},
                                         NameCase {QString(40, 'z'), QByteArray(23, 'z')},
                                         NameCase {QStringLiteral("Caf\u00e9 \u00c5"), QByteArray("Caf\xe9 \xc5")}));

class ZubDeviceBlockForeignName : public testing::TestWithParam<QString>
{
};

// A legal preset name may hold any letter, the block only Latin-1: a name the amplifier would list with question marks
// in place of its letters is refused, and the block keeps the name it had.
TEST_P(ZubDeviceBlockForeignName, RefusesANameTheBlockCannotHold)
{
    // The name passes the preset's own rule, so the refusal below comes from what the block can
    // store.
    ASSERT_TRUE(DevicePreset::isValidName(GetParam()));
    BinaryFile file(smallLayout());
    DeviceBlock device = file.deviceBlock();
    device.setName(QStringLiteral("Stage"));
    EXPECT_EQ(failureOf([&] { device.setName(GetParam()); }),
              QStringLiteral("The value %1 of device/name has characters outside Latin-1, which the device cannot "
                             "store.")
                  .arg(GetParam()));
    EXPECT_EQ(device.name(), QStringLiteral("Stage"));
}

// One letter outside Latin-1 is enough for a refusal: the third name begins with letters that
// would fit.
INSTANTIATE_TEST_SUITE_P(Cases, ZubDeviceBlockForeignName,
                         testing::Values(QStringLiteral("\u0141\u00f3d\u017a"),
                                         QStringLiteral("\u0421\u0446\u0435\u043d\u0430 1"),
                                         QStringLiteral("Caf\u00e9 \u821e\u53f0")));

TEST(ZubDeviceBlock, RefusesANameWithoutZeroByte)
{
    QByteArray image = BinaryFile(smallLayout()).data();
    image.replace(int(smallLayout().posNameBlock()), 24, QByteArray(24, 'N'));
    const BinaryFile file(image);
    EXPECT_EQ(failureOf([&] { file.deviceBlock().name(); }), "Name misses 0 termination");
}

TEST(ZubDeviceBlock, RefusesANameBlockThatRunsPastTheImage)
{
    QByteArray image = BinaryFile(smallLayout()).data();
    // The last 23 bytes: the block's first byte lies inside, its end does not.
    putU32(image, DeviceAt + 0x00, quint32(image.size() - 23));
    const BinaryFile file(image);
    EXPECT_EQ(failureOf([&] { file.deviceBlock().name(); }), "Pointer out of bounds");
}

// One bit per setter, each alone in its field of a fresh record.
struct FlagCase
{
    const char *name;
    int offset; // from the device record
    quint16 value; // a word; the stereo links are a byte
    // Takes the device block even for input and output flags. The blocks returned by input() and
    // output() are views, so a setter called on such a temporary still changes the image.
    std::function<void(DeviceBlock &, bool)> set;
    std::function<bool(const DeviceBlock &)> get;
};

TEST(ZubDeviceBlock, SetsAndClearsEachFlagAlone)
{
    const AddressSchemer layout = smallLayout();
    const int input0 = int(layout.posInputBlock());
    // Output records are 60 bytes long, so this is the second one. It is already relative to the
    // device record, whereas input0 is a position in the image, and so only the input rows
    // subtract DeviceAt.
    const int output1 = int(layout.posOutputBlock()) + 60 - DeviceAt;
    const FlagCase cases[] = {
        {"auto pre-delay", 0x2E, 0x0001, [](DeviceBlock &d, bool on) { d.setAutoPreDelay(on); },
         [](const DeviceBlock &d) { return d.isAutoPreDelay(); }},
        {"fall back to analog", 0x2E, 0x0020, [](DeviceBlock &d, bool on) { d.setFallbackToAnalog(on); },
         [](const DeviceBlock &d) { return d.isFallbackToAnalog(); }},
        {"fall back to AES", 0x2E, 0x0040, [](DeviceBlock &d, bool on) { d.setFallbackToAes(on); },
         [](const DeviceBlock &d) { return d.isFallbackToAes(); }},
        {"stereo link 2", 0x31, 0x04, [](DeviceBlock &d, bool on) { d.setStereoLink(2, on); },
         [](const DeviceBlock &d) { return d.stereoLink(2); }},
        {"input mute", input0 - DeviceAt + 0x18, 0x0001, [](DeviceBlock &d, bool on) { d.input(0).setMute(on); },
         [](const DeviceBlock &d) { return d.input(0).isMute(); }},
        {"input phase", input0 - DeviceAt + 0x18, 0x0002,
         [](DeviceBlock &d, bool on) { d.input(0).setPhaseInversion(on); },
         [](const DeviceBlock &d) { return d.input(0).isPhaseInversion(); }},
        {"output active", output1 + 0x38, 0x0001, [](DeviceBlock &d, bool on) { d.output(1).setActive(on); },
         [](const DeviceBlock &d) { return d.output(1).isActive(); }},
        {"output mute", output1 + 0x38, 0x0002, [](DeviceBlock &d, bool on) { d.output(1).setMute(on); },
         [](const DeviceBlock &d) { return d.output(1).isMute(); }},
        {"output phase", output1 + 0x38, 0x0004, [](DeviceBlock &d, bool on) { d.output(1).setPhaseInversion(on); },
         [](const DeviceBlock &d) { return d.output(1).isPhaseInversion(); }},
        {"ignored by power limiter", output1 + 0x38, 0x0008,
         [](DeviceBlock &d, bool on) { d.output(1).setIgnoredbypowerlimiter(on); },
         [](const DeviceBlock &d) { return d.output(1).isIgnoredbypowerlimiter(); }},
        {"output special", output1 + 0x38, 0x0100, [](DeviceBlock &d, bool on) { d.output(1).setIsSpecial(on); },
         [](const DeviceBlock &d) { return d.output(1).isIsSpecial(); }},
        {"limiter configurable", output1 + 0x38, 0x0200,
         [](DeviceBlock &d, bool on) { d.output(1).setLimiterConfigurable(on); },
         [](const DeviceBlock &d) { return d.output(1).isLimiterConfigurable(); }},
    };
    for (const FlagCase &c : cases) {
        SCOPED_TRACE(c.name);
        BinaryFile file(layout);
        DeviceBlock device = file.deviceBlock();
        // Setting twice must give the same as setting once; a setter that toggled the bit would
        // fail here.
        c.set(device, true);
        c.set(device, true);
        QByteArray expected = BinaryFile(layout).data();
        // The links fill a single byte, and writing a word there would also overwrite the byte at
        // 0x32.
        if (c.offset == 0x31)
            expected[DeviceAt + c.offset] = char(c.value);
        else
            putU16(expected, DeviceAt + c.offset, c.value);
        EXPECT_EQ(file.data().toHex(), expected.toHex()) << "the one bit and nothing else";
        EXPECT_TRUE(c.get(device));
        c.set(device, false);
        EXPECT_FALSE(c.get(device));
        EXPECT_EQ(file.data(), BinaryFile(layout).data()) << "clearing restores the fresh record";
    }
}

// These setters OR their value into the word without clearing the old one: 3 and then 4 reads as
// 7, and 1 and then 2 reads as 3. The first type sits one bit up, so 3 is stored as 0x0006; the
// limiter type sits four bits up, so 3 is stored as 0x0030. Setting a different type therefore
// needs a record that has none yet.
TEST(ZubDeviceBlock, OrsTypeFieldsIntoTheirFlags)
{
    BinaryFile file(smallLayout());
    DeviceBlock device = file.deviceBlock();
    device.setXoverType(3);
    EXPECT_EQ(u16At(file.data(), DeviceAt + 0x2E), 0x0006);
    device.setXoverType(4);
    EXPECT_EQ(device.xoverType(), 7);
    OutputBlock output = device.output(0);
    output.setLimiterType(1);
    output.setLimiterType(2);
    EXPECT_EQ(output.limiterType(), 3);
    EXPECT_EQ(u16At(file.data(), int(smallLayout().posOutputBlock()) + 0x38), 0x0030);
}

// The byte has room for links 0 to 7. Setting 8 or -1 changes nothing and raises no error, and
// link 8 reads as off.
TEST(ZubDeviceBlock, IgnoresStereoLinksBeyondItsByte)
{
    BinaryFile file(smallLayout());
    DeviceBlock device = file.deviceBlock();
    device.setStereoLink(8, true);
    device.setStereoLink(-1, true);
    EXPECT_EQ(file.data(), BinaryFile(smallLayout()).data());
    EXPECT_FALSE(device.stereoLink(8));
}

TEST(ZubOutputBlock, StoresAndReadsItsCoefficients)
{
    BinaryFile file(smallLayout());
    OutputBlock output = file.deviceBlock().output(1);
    output.setFir({1.5f, -2.0f});
    const QByteArray image = file.data();
    const int at = int(smallLayout().posOutputFirBlock(1));
    // 1.5f is 0x3FC00000 and -2.0f is 0xC0000000; the image stores the low byte first.
    EXPECT_EQ(image.mid(at, 8).toHex(), QByteArray("0000c03f000000c0"));
    EXPECT_EQ(output.fir(), QVector<float>({1.5f, -2.0f}));
    // Fewer coefficients than the length leave the rest as they were.
    output.setFir({7.0f});
    EXPECT_EQ(output.fir(), QVector<float>({7.0f, -2.0f}));
}

// The list is refused as a whole and no byte is written, unlike a long name, which is cut to fit.
TEST(ZubOutputBlock, RefusesMoreCoefficientsThanItsLength)
{
    BinaryFile file(smallLayout());
    OutputBlock output = file.deviceBlock().output(1);
    const QByteArray before = file.data();
    EXPECT_EQ(failureOf([&] { output.setFir({1, 2, 3}); }), "3 FIR coefficients do not fit the output's 2");
    EXPECT_EQ(file.data(), before);
}

TEST(ZubOutputBlock, RefusesALengthWordPastTheImage)
{
    QByteArray image = BinaryFile(smallLayout()).data();
    const int output1 = int(smallLayout().posOutputBlock()) + 60;
    // The last output's two coefficients end the image; a third would not fit.
    putU16(image, output1 + 0x36, 3);
    const BinaryFile file(image);
    EXPECT_EQ(failureOf([&] { file.deviceBlock().output(1).fir(); }), "Pointer out of bounds");
    // The largest length word asks for 65535 * 4 = 262140 bytes, so the check must also hold far
    // beyond the end.
    putU16(image, output1 + 0x36, 0xFFFF);
    const BinaryFile huge(image);
    EXPECT_EQ(failureOf([&] { huge.deviceBlock().output(1).fir(); }), "Pointer out of bounds");
}

TEST(ZubOutputBlock, ReachesItsRecords)
{
    const AddressSchemer layout = smallLayout();
    const BinaryFile file(layout);
    const OutputBlock output = file.deviceBlock().output(1);
    const char *begin = file.deviceBlock().pointerCorrection().begin();
    // Turns a pointer into its distance from the start, which can be compared with the layout.
    // Indices above 0, such as 31, 19 and 2, make a wrong record size show: biquads take 12 bytes,
    // filters 8 and band peak limiters 12.
    const auto offset = [begin](const void *p) { return quint32(static_cast<const char *>(p) - begin); };
    EXPECT_EQ(offset(output.rawBiquad(31)), layout.posOutputBiquadBlock(1) + 31 * 12);
    EXPECT_EQ(offset(output.rawFilter(2)), layout.posOutputFilterBlock(1) + 2 * 8);
    EXPECT_EQ(offset(output.rawCrossoverFir()), layout.posOutputCrossoverFirBlock(1));
    EXPECT_EQ(offset(output.rawBandPeaklimiter(1)), layout.posOutputBandPeaklimiterBlock(1) + 12);
    // The layout numbers the band limiters through all outputs, two for each: band 1 of output 1
    // is 1 * 2 + 1 = 3, and band 0 of output 1 is 2.
    EXPECT_EQ(offset(output.bandPeaklimiter(1).rawBiquad()), layout.posBandPeaklimiterBiquadBlock(3));
    EXPECT_EQ(offset(output.rawBandRmslimiter(0)), layout.posOutputBandRmslimiterBlock(1));
    EXPECT_EQ(offset(output.bandRmslimiter(0).rawBiquad()), layout.posBandRmslimiterBiquadBlock(2));
    EXPECT_EQ(offset(file.deviceBlock().rawHardwareoutput(0)), layout.posDeviceHardwareoutputBlock());
    EXPECT_EQ(offset(file.deviceBlock().rawPowerlimiter()), layout.posPowerlimiterBlock());
    EXPECT_EQ(offset(file.deviceBlock().input(1).rawBiquad(19)), layout.posInputBiquadBlock(1) + 19 * 12);
}

TEST(ZubOutputBlock, RefusesRecordsOutsideTheImage)
{
    QByteArray image = BinaryFile(smallLayout()).data();
    const int output0 = int(smallLayout().posOutputBlock());
    // Only 15 bytes remain from this position, fewer than the record needs, so it starts inside
    // the image and ends outside.
    putU32(image, output0 + 0x0C, quint32(image.size() - 15));
    // Read as a signed 32-bit number this position is -16, so the check must not mistake it for
    // one before the end.
    putU32(image, output0 + 0x04, 0xFFFFFFF0u);
    const BinaryFile file(image);
    const OutputBlock output = file.deviceBlock().output(0);
    EXPECT_EQ(failureOf([&] { output.rawCrossoverFir(); }), "Pointer out of bounds");
    EXPECT_EQ(failureOf([&] { output.rawBiquad(0); }), "Pointer out of bounds");
}

} // namespace

} // namespace test_zubblocks
