/*
 * Checks how a device description turns into the byte layout of a Ryn preset image. Counts from
 * the description fix the block sizes, the blocks follow one another without gaps after the file
 * header, and the position of a single channel is an offset within its block. The image that
 * BinaryFile builds from a schemer is then read as raw 32-bit words to show that its header counts
 * and pointers agree with those positions. The last test hands the schemer a count that does not
 * fit into a byte.
 */
#include "binary/ryn/addressschemer.h"
#include "binary/ryn/binaryfile.h"
#include "binary/ryn/deviceblock.h"
#include "binary/shared/fileblock.h"
#include "binary/shared/tfile.h"
#include "preset/qelexception.h"

#include "binary/shared/imagebytes.h"
#include "rynfixture.h"

#include "support/testdata.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

namespace {

using ImageBytes::u32At;
using Ryn::AddressSchemer;

TEST(RynAddressSchemer, CountsComeFromTheDescription)
{
    const AddressSchemer schemer(&RynFixture::description());
    EXPECT_EQ(schemer.nInputs(), 4);
    EXPECT_EQ(schemer.nOutputs(), 8);
    EXPECT_EQ(schemer.nBeams(), 2);
    EXPECT_EQ(schemer.nGroups(), 8);
    EXPECT_EQ(schemer.nHardwareInputs(), 4);
    EXPECT_EQ(schemer.nBiquadsBandLimiterOutput(), 1);
    EXPECT_EQ(schemer.nBiquadsInput(), 10);
    EXPECT_EQ(schemer.nBiquadsOutput(), 10);
    // No input limiters are laid out at all, while 4 per output make 4 * 8 = 32 band limiter
    // records.
    EXPECT_EQ(schemer.nLimiterInput(), 0);
    EXPECT_EQ(schemer.nLimiterOutput(), 4);
    EXPECT_EQ(schemer.nHardwareoutputs(), 0);
}

TEST(RynAddressSchemer, BlocksFollowOneAnotherInTheirOrder)
{
    const AddressSchemer s(&RynFixture::description());
    struct Block
    {
        const char *name;
        quint32 position;
        quint32 size;
    };
    // Sizes are spelled out as record size times count, independent of the schemer's own
    // arithmetic. The band limiter biquads, for instance, take 12 bytes * 1 slot * 4 limiters * 8
    // outputs = 384 bytes.
    const Block blocks[] = {
        {"device", s.posDeviceBlock(), 36},
        {"inputs", s.posInputs(), 28 * 4},
        {"outputs", s.posOutputs(), 32 * 8},
        {"power limiter", s.posPowerLimiter(), 8},
        {"hardware inputs", s.posHardwareInputs(), 8 * 4},
        {"input biquads", s.posInputBiquads(), 12 * 10 * 4},
        {"output biquads", s.posOutputBiquads(), 12 * 10 * 8},
        {"band limiter biquads", s.posBandLimiterBiquads(), 12 * 1 * 4 * 8},
        {"band limiters", s.posBandLimiters(), 12 * 4 * 8},
        {"beam parameters", s.posBeamParameters(), 12 * 2},
        {"group block", s.posGroupBlock(), 8 * 8},
        {"input FIR blocks", s.posInputFirBlocks(), 4096 * 4},
        {"output FIR blocks", s.posOutputFirBlocks(), 2048 * 8},
        {"name block", s.posNameBlock(), 24 + 24 * (4 + 8)},
    };
    quint32 expected = tFile::Size;
    for (const Block &block : blocks) {
        EXPECT_EQ(block.position, expected) << block.name;
        // Going on from the reported position, not from the expected one, keeps a shift that
        // carries through the later blocks from being reported again for them.
        expected = block.position + block.size;
    }
    // The name block starts at 35568 and takes 312 bytes, so the image ends at 35880.
    EXPECT_EQ(s.totalSize(), expected);

    // The worked example of the layout.
    EXPECT_EQ(s.posDeviceBlock(), 60u);
    EXPECT_EQ(s.posInputs(), 96u);
    EXPECT_EQ(s.posOutputs(), 208u);
    EXPECT_EQ(s.posPowerLimiter(), 464u);
    EXPECT_EQ(s.posHardwareInputs(), 472u);
    EXPECT_EQ(s.posInputBiquads(), 504u);
    EXPECT_EQ(s.posOutputBiquads(), 984u);
}

TEST(RynAddressSchemer, PositionsOfChannelBlocks)
{
    const AddressSchemer s(&RynFixture::description());
    EXPECT_EQ(s.posInputBiquadBlock(3), s.posInputBiquads() + 3 * 120);
    // The first 24 bytes of the name block belong to the preset name; the 4 input names come next,
    // then the 8 output names.
    EXPECT_EQ(s.posInputName(0), s.posNameBlock() + 24);
    EXPECT_EQ(s.posInputName(3), s.posNameBlock() + 96);
    EXPECT_EQ(s.posInputFirBlock(2), s.posInputFirBlocks() + 8192);
    EXPECT_EQ(s.posOutputBiquadBlock(7), s.posOutputBiquads() + 7 * 120);
    EXPECT_EQ(s.posOutputLimiterBlock(5), s.posBandLimiters() + 240);
    // Limiters are counted through output by output: (2 * 4 + 3) * 12 = 132.
    EXPECT_EQ(s.posOutputLimiterBiquadBlock(2, 3), s.posBandLimiterBiquads() + 132);
    EXPECT_EQ(s.posOutputName(0), s.posNameBlock() + 24 + 4 * 24);
    EXPECT_EQ(s.posOutputName(7), s.totalSize() - 24);
    EXPECT_EQ(s.posOutputFirBlock(7), s.posOutputFirBlocks() + 7 * 2048);
    // Without input limiters the four inputs share one position, the start of the output band
    // limiters.
    for (quint8 i = 0; i < 4; ++i)
        EXPECT_EQ(s.posInputLimiterBlock(i), s.posBandLimiters());
}

TEST(RynAddressSchemer, BuiltImageHoldsHeaderAndPointers)
{
    const AddressSchemer s(&RynFixture::description());
    Ryn::BinaryFile file(s);
    const QByteArray image = file.data();
    ASSERT_EQ(quint32(image.size()), s.totalSize());

    const FileBlock header = file.fileBlock();
    // The size in the header leaves out the header's own 60 bytes: 35880 - 60 = 35820.
    EXPECT_EQ(header.size(), s.totalSize() - 60);
    EXPECT_EQ(header.nInputs(), 4);
    EXPECT_EQ(header.nOutputs(), 8);
    EXPECT_EQ(header.nGroups(), 8);
    EXPECT_EQ(header.nBiquadsInput(), 10);
    EXPECT_EQ(header.nBiquadsOutput(), 10);
    EXPECT_EQ(header.nLimiterInput(), 0);
    EXPECT_EQ(header.nLimiterOutput(), 4);
    EXPECT_EQ(u32At(image, 0x18), 60u);
    EXPECT_EQ(u32At(image, 0x10), s.posNameBlock());
    EXPECT_EQ(u32At(image, 0x14), s.posGroupBlock());
    EXPECT_EQ(image.mid(int(s.posGroupBlock()), 64), QByteArray(64, '\0'));

    const int device = 60;
    // The device's name pointer and the header's word at 0x10 both lead to the preset name.
    EXPECT_EQ(u32At(image, device + 0x04), s.posNameBlock());
    EXPECT_EQ(u32At(image, device + 0x08), s.posInputs());
    EXPECT_EQ(u32At(image, device + 0x0C), s.posOutputs());
    EXPECT_EQ(u32At(image, device + 0x10), s.posBeamParameters());
    EXPECT_EQ(u32At(image, device + 0x14), s.posPowerLimiter());
    EXPECT_EQ(u32At(image, device + 0x18), s.posHardwareInputs());
    EXPECT_EQ(image.mid(device + 0x1C, 8).toHex(), QByteArray("0000000200040100"));

    for (quint8 i = 0; i < 4; ++i) {
        const int input = int(s.posInputs()) + 28 * i;
        EXPECT_EQ(u32At(image, input + 0x04), s.posInputBiquadBlock(i));
        EXPECT_EQ(u32At(image, input + 0x08), s.posBandLimiters());
        EXPECT_EQ(u32At(image, input + 0x0C), s.posInputFirBlock(i));
    }
    for (quint8 o = 0; o < 8; ++o) {
        const int output = int(s.posOutputs()) + 32 * o;
        EXPECT_EQ(u32At(image, output + 0x00), s.posOutputName(o));
        EXPECT_EQ(u32At(image, output + 0x04), s.posOutputBiquadBlock(o));
        EXPECT_EQ(u32At(image, output + 0x08), s.posOutputLimiterBlock(o));
        EXPECT_EQ(u32At(image, output + 0x0C), s.posOutputFirBlock(o));
        // A 12-byte band limiter record begins with the pointer to its own biquad block.
        for (quint8 l = 0; l < 4; ++l)
            EXPECT_EQ(u32At(image, int(s.posOutputLimiterBlock(o)) + 12 * l), s.posOutputLimiterBiquadBlock(o, l));
    }
}

TEST(RynAddressSchemer, InputNameFieldsAreReferredToByNoRecord)
{
    const AddressSchemer s(&RynFixture::description());
    const QByteArray image = Ryn::BinaryFile(s).data();
    // Every pointer lives in the records before the input biquads or in the band limiters.
    QSet<quint32> words;
    // The last word read starts at 500, just before the input biquads at 504. Reading on into the
    // biquads would mix filter data with the pointers.
    for (int offset = 0; offset + 4 <= int(s.posInputBiquads()); offset += 4)
        words.insert(u32At(image, offset));
    // The pointer is the first word of a 12-byte record, hence the step.
    for (int offset = int(s.posBandLimiters()); offset < int(s.posBeamParameters()); offset += 12)
        words.insert(u32At(image, offset));
    // These two hits show that the scan does find name pointers; without them the misses below
    // would prove nothing.
    EXPECT_TRUE(words.contains(s.posNameBlock()));
    EXPECT_TRUE(words.contains(s.posOutputName(0)));
    for (quint8 i = 0; i < 4; ++i)
        EXPECT_FALSE(words.contains(s.posInputName(i))) << int(i);
}

TEST(RynAddressSchemer, DescriptionCountsBeyondAByteAreRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile source(testDataPath("/binary/ryn/ryn.xml"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray xml = source.readAll();
    // The text has to match the description down to line breaks and indentation, which is why its
    // presence is asserted before the replacement.
    const QByteArray eqOfInput = "<xml-tag>eq</xml-tag>\n            <min-elements>0</min-elements>\n"
                                 "            <max-elements>10</max-elements>";
    ASSERT_TRUE(xml.contains(eqOfInput));
    xml.replace(xml.indexOf(eqOfInput), eqOfInput.size(),
                "<xml-tag>eq</xml-tag>\n<min-elements>0</min-elements>\n<max-elements>256</max-elements>");
    const QString path = dir.filePath(QStringLiteral("wide.xml"));
    QFile target(path);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write(xml);
    // Closing flushes the changed text to disk before PresetDescription opens the same path.
    target.close();

    // Loading the description with 256 succeeds; it is the schemer's constructor that refuses it,
    // as a byte ends at 255.
    const PresetDescription wide(path);
    EXPECT_EQ(ImageBytes::failureOf([&] { AddressSchemer schemer(&wide); }),
              QStringLiteral("Too many eq children of input for the image: 256"));
}

} // namespace
