/*
 * Builds small images with the test family's schemer and compares their bytes, offsets and failure
 * messages. An image comes either from an AddressSchemer or from existing bytes, and the device
 * block is then reached through the header's pointer at 0x18. Bounds are probed on both sides of a
 * limit, with the failure text showing which check refused.
 */
#include "imagebytes.h"
#include "testimagefamily.h"

#include "binary/shared/extendedbinaryfile.h"
#include "preset/qelexception.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>

namespace {

using ImageBytes::failureOf;
using ImageBytes::putU32;

using TestFamily::AddressSchemer;
using TestFamily::Binary;
using TestFamily::DeviceBlock;

TEST(ExtendedBinaryFile, BuildsAZeroFilledImageWithHeaderAndBlockPointers)
{
    // Header 60, device 12, three slots 36, name 24, two group entries 16.
    const Binary file(AddressSchemer(3, 2));
    // The size at 0x04 leaves out the 60-byte header, so 148 is recorded as 88. The pointers add
    // up the blocks before them: 60 + 12 + 36 = 108 for the name block and 108 + 24 = 132 for the
    // group block.
    QByteArray expected(148, '\0');
    putU32(expected, 0x04, 148 - 60);
    putU32(expected, 0x08, 1);
    putU32(expected, 0x10, 108);
    putU32(expected, 0x14, 132);
    putU32(expected, 0x18, 60);
    expected[0x30] = 2;
    expected[0x34] = 3; // biquads per input
    expected[0x38] = 1; // inputs
    expected[0x3A] = 1; // units
    putU32(expected, 60, 108);
    putU32(expected, 64, 72);
    expected[68] = 3;
    EXPECT_EQ(file.data().toHex(), expected.toHex());
}

TEST(ExtendedBinaryFile, ReachesTheDeviceRecordTheHeaderPointsAt)
{
    const QByteArray bytes = Binary(AddressSchemer(3, 2)).data();
    const Binary file(bytes);
    const DeviceBlock device = file.deviceBlock();
    EXPECT_EQ(device.nBiquads(), 3);
    EXPECT_EQ(device.pointerCorrection().offsetOf(device.raw()), 60);
    EXPECT_EQ(device.pointerCorrection().offsetOf(device.rawBiquad(2)), 72 + 24);
    EXPECT_EQ(device.pointerCorrection().offsetOf(device.rawName()), 108);
}

TEST(ExtendedBinaryFile, RefusesADeviceRecordThatDoesNotFit)
{
    // A 12-byte device record at 88 ends exactly at 100 and fits; at 89 it would need 101 bytes.
    QByteArray bytes(100, '\0');
    putU32(bytes, 0x18, 88);
    const Binary fits(bytes);
    EXPECT_EQ(fits.deviceBlock().pointerCorrection().offsetOf(fits.deviceBlock().raw()), 88);
    putU32(bytes, 0x18, 89);
    EXPECT_EQ(failureOf([&] { Binary(bytes).deviceBlock(); }), QStringLiteral("Pointer out of bounds"));
    EXPECT_EQ(failureOf([&] { Binary(bytes.left(59)).deviceBlock(); }),
              QStringLiteral("Image shorter than its header"));
}

TEST(ExtendedBinaryFile, BlockAccessStopsAtTheImagesEnd)
{
    Binary file(AddressSchemer(3, 2));
    const DeviceBlock device = file.deviceBlock();
    // Slots run on into the name and group blocks, which the bounds do not know of; the image's end they do.
    EXPECT_NO_THROW(device.rawBiquad(5));
    // Slot 5 covers bytes 132 to 143 of 148, while slot 6 would run from 144 to 156.
    EXPECT_EQ(failureOf([&] { device.rawBiquad(6); }), QStringLiteral("Pointer out of bounds"));
    // A wrapper over a record that straddles the end cannot be made at all.
    char *nearEnd = file.fileBlock().pointerCorrection().begin() + 140;
    // 140 + 12 = 152, four bytes past the end.
    EXPECT_EQ(
        failureOf([&] { DeviceBlock(reinterpret_cast<TestFamily::tDevice *>(nearEnd), device.pointerCorrection()); }),
        QStringLiteral("Pointer out of bounds"));
}

// A schemer whose size disagrees with its layout, as a faulty family schemer might compute.
class SizedSchemer : public AddressSchemer
{
public:
    explicit SizedSchemer(quint32 totalSize)
        : AddressSchemer(0, 0)
    {
        // The base constructor has already run, so this replaces only the size it left.
        m_totalSize = totalSize;
    }
};

TEST(ExtendedBinaryFile, RefusesALayoutThatCannotHoldItsBlocks)
{
    using SizedBinary = ExtendedBinaryFile<SizedSchemer, DeviceBlock>;
    // The sizes fail at successive checks: 4294967295 exceeds a signed 32-bit size, 30 is below
    // the 60-byte header, and 71 holds the header but not the device record from 60 to 72.
    const struct
    {
        quint32 totalSize;
        const char *failure;
    } cases[] = {
        {0xFFFFFFFF, "Image size out of range: 4294967295"},
        {30, "Image shorter than its header"},
        {71, "Pointer out of bounds"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(failureOf([&] { SizedBinary file((SizedSchemer(c.totalSize))); }), QString::fromLatin1(c.failure));
    EXPECT_EQ(SizedBinary(SizedSchemer(72)).size(), 72);
}

} // namespace
