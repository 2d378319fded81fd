/*
 * Checks the 60-byte header wrapper and the file object that owns the bytes under it. FileBlock
 * works directly on a QByteArray's storage, so the tests compare whole images after a write and
 * pointer positions after a lookup. Stored pointers are turned into positions by subtracting the
 * header's base address and are then checked against the image's bounds. The later tests cover
 * QByteArray's implicit sharing: a write through a wrapper must reach its own array or file and no
 * other holder of the same bytes.
 */
#include "imagebytes.h"

#include "binary/shared/abstractaddressschemer.h"
#include "binary/shared/fileblock.h"
#include "binary/shared/genericbinaryfile.h"
#include "preset/qelexception.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>

namespace {

using ImageBytes::failureOf;
using ImageBytes::putU32;
using ImageBytes::u32At;

// A zeroed image with the header's base address and its three block pointers set.
QByteArray image(int size, quint32 device, quint32 name = 0, quint32 group = 0, quint32 base = 0)
{
    // Only the header fields at 0x00, 0x10, 0x14 and 0x18 are set, so size must be at least 28 for
    // these writes to stay inside the array.
    QByteArray bytes(size, '\0');
    putU32(bytes, 0x00, base);
    putU32(bytes, 0x10, name);
    putU32(bytes, 0x14, group);
    putU32(bytes, 0x18, device);
    return bytes;
}

// Every count differs, so a count written to the wrong byte shows.
class DistinctSchemer : public AbstractAddressSchemer
{
public:
    // The size is set directly because the positions below are fixed numbers, not the result of a
    // layout.
    DistinctSchemer() { m_totalSize = 0x0200; }
    quint8 nInputs() const override { return 3; }
    quint8 nOutputs() const override { return 5; }
    quint8 nGroups() const override { return 7; }
    quint8 nHardwareoutputs() const override { return 11; }
    quint8 nBiquadsInput() const override { return 13; }
    quint8 nBiquadsOutput() const override { return 17; }
    quint8 nLimiterInput() const override { return 19; }
    quint8 nLimiterOutput() const override { return 23; }
    quint32 posDeviceBlock() const override { return 60; }
    quint32 posNameBlock() const override { return 0x1E8; }
    quint32 posGroupBlock() const override { return 0x1C0; }
    quint32 posInputBiquadBlock(quint8) const override { return 0; }
    quint32 posInputLimiterBlock(quint8) const override { return 0; }
    quint32 posInputName(quint8) const override { return 0; }
    quint32 posInputFirBlock(quint8) const override { return 0; }
};

TEST(FileBlock, InitFillsAZeroedHeaderFromTheSchemer)
{
    // init is given an image that is already zeroed, and the comparison covers its full length, so
    // a stray write into the body would show as well.
    QByteArray bytes(0x200, '\0');
    FileBlock(bytes).init(DistinctSchemer());

    QByteArray expected(0x200, '\0');
    putU32(expected, 0x04, 0x200 - 60);
    putU32(expected, 0x08, 1);
    putU32(expected, 0x10, 0x1E8);
    putU32(expected, 0x14, 0x1C0);
    putU32(expected, 0x18, 60);
    // The group count is 16 bits wide, low byte first; 7 leaves the byte at 0x31 zero.
    expected[0x30] = 7; // uint16
    // Order of the bytes from 0x34 on: input and output biquads, input and output limiters,
    // inputs, outputs, units, hardware outputs. The 1 for units does not come from the schemer,
    // which has no such count.
    const char counts[] = {13, 17, 19, 23, 3, 5, 1, 11};
    for (int i = 0; i < int(sizeof(counts)); ++i)
        expected[0x34 + i] = counts[i];
    EXPECT_EQ(bytes.toHex(), expected.toHex());
}

TEST(FileBlock, ReadsItsFieldsFromTheirOffsets)
{
    // Byte i holds i + 1, so an expected value spells out its own offsets. The size starts at 0x04
    // and therefore reads bytes 05 06 07 08, low byte first, as 0x08070605.
    QByteArray bytes(60, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i + 1);
    const FileBlock header(bytes);
    EXPECT_EQ(header.size(), 0x08070605u);
    EXPECT_EQ(header.fileVersion(), 0x0C0B0A09u);
    EXPECT_EQ(header.firmwareVersion(), 0x100F0E0Du);
    EXPECT_EQ(header.presetTypeId(), 0x201F1E1Du);
    EXPECT_EQ(header.basePresetIdx(), 0x30);
    EXPECT_EQ(header.nGroups(), 0x3231);
    EXPECT_EQ(header.nBiquadsInput(), 0x35);
    EXPECT_EQ(header.nBiquadsOutput(), 0x36);
    EXPECT_EQ(header.nLimiterInput(), 0x37);
    EXPECT_EQ(header.nLimiterOutput(), 0x38);
    EXPECT_EQ(header.nInputs(), 0x39);
    EXPECT_EQ(header.nOutputs(), 0x3A);
    EXPECT_EQ(header.nUnits(), 0x3B);
    EXPECT_EQ(header.nHardwareoutputs(), 0x3C);
}

TEST(FileBlock, SettersChangeTheirFieldsAlone)
{
    QByteArray bytes(60, '\0');
    FileBlock header(bytes);
    header.setPresetTypeId(6501);
    header.setFileVersion(3);
    header.setNUnits(2);
    header.setBasePresetIdx(9);
    EXPECT_FALSE(header.isComplete());
    header.setComplete();

    // Comparing the whole header shows both that the right bytes changed and that their neighbours
    // did not.
    QByteArray expected(60, '\0');
    putU32(expected, 0x1C, 6501);
    putU32(expected, 0x08, 3);
    expected[0x3A] = 2;
    expected[0x2F] = 9;
    expected[0x33] = char(0x80);
    EXPECT_EQ(bytes.toHex(), expected.toHex());
    EXPECT_TRUE(header.isComplete());
    EXPECT_FALSE(header.isBiquadsCalculated());
    // The wrapper sees this change because the array is not shared, so writing to it does not move
    // its storage. 0x40 replaces the 0x80 set before, which turns one state off and the other on.
    bytes[0x33] = char(0x40);
    EXPECT_FALSE(header.isComplete());
    EXPECT_TRUE(header.isBiquadsCalculated());
}

TEST(FileBlock, RefusesAnArrayShorterThanTheHeader)
{
    // 59 is one byte short of the header and 60 is just enough. The non-zero fill keeps the
    // refusal from depending on field values.
    for (const int size : {0, 1, 59}) {
        QByteArray bytes(size, '\x7F');
        EXPECT_EQ(failureOf([&] { FileBlock header(bytes); }), QStringLiteral("Image shorter than its header")) << size;
    }
    QByteArray exact(60, '\0');
    EXPECT_EQ(FileBlock(exact).size(), 0u);
}

TEST(FileBlock, TheBaseAddressCorrectsEveryPointer)
{
    // 0x103C less the base 0x1000 gives 0x3C, which is 60, the first byte after the header. With a
    // base of 0 the same pointer lies far beyond the 100 bytes.
    QByteArray based = image(100, 0x103C, 0, 0, 0x1000);
    const FileBlock header(based);
    EXPECT_EQ(header.deviceBlockPointer(), based.constData() + 0x3C);
    EXPECT_EQ(header.zeroBasedAddress(0x103C), 0x3Cu);

    QByteArray unbased = image(100, 0x103C);
    EXPECT_EQ(failureOf([&] { FileBlock(unbased).deviceBlockPointer(); }), QStringLiteral("Pointer out of bounds"));
}

TEST(FileBlock, ADeviceRecordMustFitWhenItsSizeIsGiven)
{
    // Without a size only the start has to lie in the image, so 89 passes. With a size of 12 the
    // end counts too: 88 + 12 = 100 fits, 89 + 12 = 101 does not.
    QByteArray bytes = image(100, 88);
    const FileBlock header(bytes);
    EXPECT_EQ(header.deviceBlockPointer(12), bytes.constData() + 88);
    putU32(bytes, 0x18, 89);
    EXPECT_EQ(header.deviceBlockPointer(), bytes.constData() + 89);
    EXPECT_THROW(header.deviceBlockPointer(12), TreeImportFailure);
}

TEST(FileBlock, GroupEntriesAreEightBytes)
{
    // From 80 on, entry 1 covers 88 to 95, while entry 2 would end at 104 in an image of 100
    // bytes.
    QByteArray bytes = image(100, 60, 60, 80);
    const FileBlock header(bytes);
    EXPECT_EQ(header.groupBlock(), bytes.constData() + 80);
    EXPECT_EQ(header.groupBlock(1), bytes.constData() + 88);
    EXPECT_THROW(header.groupBlock(2), TreeImportFailure);
}

struct ValidateCase
{
    quint32 device;
    quint32 name;
    quint32 group;
    // The size handed to validatePointers, which may be smaller than the 100 bytes the array
    // really has.
    int size;
    const char *failure; // empty: valid
};

// Reported for a pointer that lands inside the array but outside the body, whereas the next
// message is for one that does not land in the array at all. Position 10 gives the first, position
// 100 the second.
const char *const Erroneous = "Found erroneous pointers in struct tFile.";
const char *const OutOfBounds = "Pointer out of bounds";

// An image of 100 bytes.
const ValidateCase validateCases[] = {
    {60, 70, 80, 100, ""},
    {60, 99, 60, 100, ""},
    {59, 70, 80, 100, Erroneous},
    {60, 90, 80, 90, Erroneous},
    {60, 89, 80, 90, ""},
    {60, 70, 0, 100, Erroneous}, // no group block, as in the amplifier family
    {100, 70, 80, 100, OutOfBounds},
    {100, 10, 80, 100, OutOfBounds}, // the device pointer is checked first
    {60, 10, 100, 100, Erroneous}, // then the name pointer
    {60, 70, 100, 100, OutOfBounds},
};

class FileBlockValidatePointers : public ::testing::TestWithParam<ValidateCase>
{
};

TEST_P(FileBlockValidatePointers, AcceptsPointersIntoTheBodyOnly)
{
    const ValidateCase &c = GetParam();
    // The array keeps its 100 bytes whatever c.size is. With a size of 90, a name pointer of 90
    // therefore still resolves but is refused as outside the body, while 89 is accepted.
    QByteArray bytes = image(100, c.device, c.name, c.group);
    const FileBlock header(bytes);
    EXPECT_EQ(failureOf([&] { header.validatePointers(c.size); }), QString::fromLatin1(c.failure));
}

INSTANTIATE_TEST_SUITE_P(Cases, FileBlockValidatePointers, ::testing::ValuesIn(validateCases));

TEST(FileBlock, IsInRangeMeansTheBodyBeforeTheGivenSize)
{
    // The range is half open: it starts at byte 60 and excludes the given size itself. With a size
    // of 80, byte 79 is in and byte 80 is out.
    QByteArray bytes(100, '\0');
    const FileBlock header(bytes);
    const char *begin = bytes.constData();
    EXPECT_FALSE(header.isInRange(begin + 59, 100));
    EXPECT_TRUE(header.isInRange(begin + 60, 100));
    EXPECT_TRUE(header.isInRange(begin + 79, 80));
    EXPECT_FALSE(header.isInRange(begin + 80, 80));
    EXPECT_FALSE(header.isInRange(begin - 1, 100));
}

TEST(FileBlock, WritesNeverReachBytesThatAnotherArrayShares)
{
    const QByteArray original = image(100, 60);
    // Both arrays share one storage at this point, so the wrapper has to detach its array before
    // it writes.
    QByteArray copy = original;
    FileBlock(copy).setPresetTypeId(42);
    EXPECT_EQ(u32At(original, 0x1C), 0u);
    EXPECT_EQ(u32At(copy, 0x1C), 42u);

    char buffer[100] = {};
    // fromRawData refers to the buffer without copying it, so the write must move to storage of
    // the array's own and leave the buffer at zero.
    QByteArray raw = QByteArray::fromRawData(buffer, sizeof(buffer));
    FileBlock(raw).setPresetTypeId(43);
    EXPECT_EQ(buffer[0x1C], 0);
    EXPECT_EQ(u32At(raw, 0x1C), 43u);
}

TEST(GenericBinaryFile, ReadingThroughAConstFileLeavesTheCallersBytesAlone)
{
    const QByteArray bytes = image(100, 60);
    // Comparing this address later shows that the caller's array was not made to reallocate, in
    // addition to its bytes being unchanged.
    const char *callersStorage = bytes.constData();
    const GenericBinaryFile file(bytes);
    const FileBlock header = file.fileBlock();
    // A wrapper that writes, as a careless reader might.
    header.raw()->presetTypeId = 7;
    EXPECT_EQ(bytes.constData(), callersStorage);
    EXPECT_EQ(u32At(bytes, 0x1C), 0u);
    EXPECT_EQ(header.presetTypeId(), 7u);
    EXPECT_EQ(u32At(file.data(), 0x1C), 7u);
}

TEST(GenericBinaryFile, HandingOutTheBytesKeepsItsWrappersValid)
{
    GenericBinaryFile file(image(100, 60));
    FileBlock header = file.fileBlock();
    // The array handed out must not share storage that the wrapper goes on writing to: it keeps
    // the 0, while the file and its wrapper both move on to 5.
    const QByteArray before = file.data();
    header.setPresetTypeId(5);
    EXPECT_EQ(u32At(before, 0x1C), 0u);
    EXPECT_EQ(u32At(file.data(), 0x1C), 5u);
    // A second block reaches the same bytes as the first.
    EXPECT_EQ(file.fileBlock().raw(), header.raw());
    EXPECT_EQ(file.size(), 100);
}

TEST(GenericBinaryFile, ChecksNothingUntilTheHeaderIsReached)
{
    // Construction accepts 10 bytes; the length check comes with the first call to fileBlock.
    const GenericBinaryFile file(QByteArray(10, '\0'));
    EXPECT_EQ(file.size(), 10);
    EXPECT_EQ(failureOf([&] { file.fileBlock(); }), QStringLiteral("Image shorter than its header"));
}

} // namespace
