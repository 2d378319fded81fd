/*
 * Checks the writer and the reader of a binary curve format against each other and against fixed
 * byte positions. A file is a 256-byte header, with the bin count at byte 0, the sample rate at
 * byte 4 and the channel count at byte 14, followed by the channels in the order they were
 * written. The reader works in sequence: it parses the header on construction, and each
 * readNextChannel call takes the next channel. Tests use in-memory streams where the bytes matter
 * and a temporary folder where saving matters.
 */
#include "algo/binaryio.h"
#include "algo/spkreader.h"
#include "algo/spkwriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using QelAlgo::ComplexFloatVector;
using QelAlgo::SamplingMetaData;

namespace {

// Real and imaginary parts differ in sign and offset, so swapped parts or shifted bins show up in
// a comparison. With scale 1, bin 2 is (2.25, -3.5).
ComplexFloatVector ramp(int n, float scale)
{
    ComplexFloatVector v(n);
    for (int k = 0; k < n; ++k)
        v[k] = {scale * float(k) + 0.25f, -scale * float(k) - 1.5f};
    return v;
}

// The declared channel count is passed on as given and need not match the number of channels in
// chs.
std::string writeToMemory(const SamplingMetaData &grid, std::uint8_t declared, const QVector<ComplexFloatVector> &chs)
{
    auto out = std::make_shared<std::ostringstream>(std::ios::binary);
    {
        // The writer's scope ends before the bytes are fetched, so anything it does on destruction
        // is included. The shared pointer keeps the stream alive beyond it.
        SpkWriter writer(out, grid, declared);
        for (const auto &ch : chs)
            writer.write(ch);
    }
    return out->str();
}

SpkReader readerOf(const std::string &bytes)
{
    return SpkReader(std::make_unique<std::istringstream>(bytes, std::ios::binary));
}

// Only SpkReadError is turned into text; an exception of another type escapes and fails the test.
// The marker returned at the end makes a call that did not throw fail the comparison legibly.
std::string errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const SpkReadError &e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// Builds a header with no channel data behind it, so a test can announce a huge bin count without
// supplying the bytes.
std::string headerWithBins(std::uint32_t nBins)
{
    std::string header(SpkReader::HeaderSize, '\0');
    QelAlgo::BinaryIo::encode(nBins, &header[0]);
    QelAlgo::BinaryIo::encode(44100.0, &header[4]);
    header[14] = 1;
    return header;
}

TEST(SpkFile, DefaultGridHeaderLayout)
{
    const SamplingMetaData grid;
    const std::string bytes = writeToMemory(grid, 1, {ComplexFloatVector(8193)});
    // 256 header bytes plus 8193 bins of two 4-byte floats: 256 + 65544 = 65800.
    ASSERT_EQ(bytes.size(), 65800u);
    // 8193 is 0x2001, stored low byte first. The explicit length 4 is needed because the literal
    // contains zero bytes.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x01\x20\x00\x00", 4));
    EXPECT_EQ(QelAlgo::BinaryIo::decode<double>(&bytes[4]), 48000.0);
    EXPECT_EQ(bytes[14], 1);
    // The fixed fields that other programs reading the format expect.
    EXPECT_EQ(bytes[16], 1);
    EXPECT_EQ(bytes[27], 1);
    EXPECT_EQ(bytes[28], 1);
    EXPECT_EQ(QelAlgo::BinaryIo::decode<double>(&bytes[31]), 1.0);
    EXPECT_EQ(QelAlgo::BinaryIo::decode<double>(&bytes[135]), 100.0);
    EXPECT_EQ(QelAlgo::BinaryIo::decode<double>(&bytes[143]), 100.0);
    EXPECT_EQ(QelAlgo::BinaryIo::decode<double>(&bytes[151]), 1.0);
    // Joins the stretches between the fields checked above: bytes 17 to 26, 39 to 134 and 159 to
    // 255.
    std::string expectedZeros = bytes.substr(17, 10) + bytes.substr(39, 96) + bytes.substr(159, 97);
    EXPECT_EQ(expectedZeros, std::string(10 + 96 + 97, '\0'));
}

TEST(SpkFile, ChannelsAreRealBlockThenImaginaryBlock)
{
    const SamplingMetaData grid(96000.0, 3);
    // The floats read 1 to 6 in a row only if the three real parts come first; interleaved pairs
    // would give 1, 4, 2, 5, 3, 6.
    const std::string bytes = writeToMemory(grid, 1, {{{1.0f, 4.0f}, {2.0f, 5.0f}, {3.0f, 6.0f}}});
    ASSERT_EQ(bytes.size(), 256u + 24u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(QelAlgo::BinaryIo::decode<float>(&bytes[256 + 4 * i]), float(i + 1)) << i;
}

TEST(SpkFile, RoundTripOfSeveralChannels)
{
    const SamplingMetaData grid(44100.0, 1025);
    const QVector<ComplexFloatVector> channels {ramp(1025, 1.0f), ramp(1025, -0.5f), ramp(1025, 1e-3f)};
    SpkReader reader = readerOf(writeToMemory(grid, 3, channels));
    EXPECT_EQ(reader.nChannels(), 3);
    EXPECT_EQ(reader.meta().sampleRate, 44100.0);
    EXPECT_EQ(reader.meta().nSamples(), 1025u);
    EXPECT_EQ(reader.meta().omegaStep, grid.omegaStep);
    EXPECT_EQ(reader.meta().timeOffset_ms, 0.0);
    for (const auto &expected : channels)
        EXPECT_EQ(reader.readNextChannel(), expected);
    // The three channels are used up, so a fourth read finds no data and throws.
    EXPECT_EQ(errorOf([&] { reader.readNextChannel(); }), "Could not read channel.");
}

TEST(SpkFile, TimeOffsetIsNotStored)
{
    SamplingMetaData grid(48000.0, 5);
    grid.timeOffset_ms = 3.5;
    // The 3.5 ms comes back as 0, so code that needs the offset after reading has to carry it
    // separately.
    EXPECT_EQ(readerOf(writeToMemory(grid, 1, {ramp(5, 1.0f)})).meta().timeOffset_ms, 0.0);
}

TEST(SpkFile, DeclaredChannelCountIsKeptWhateverIsWritten)
{
    const SamplingMetaData grid(48000.0, 4);
    // Five channels are announced and one is written. The reader accepts the header, and the
    // shortage only shows when the second channel is read.
    SpkReader reader = readerOf(writeToMemory(grid, 5, {ramp(4, 1.0f)}));
    EXPECT_EQ(reader.nChannels(), 5);
    EXPECT_EQ(reader.readNextChannel(), ramp(4, 1.0f));
    EXPECT_EQ(errorOf([&] { reader.readNextChannel(); }), "Could not read channel.");
}

TEST(SpkFile, HeaderCopiedFromAnotherFile)
{
    // With no channels to write, the result is just the 256-byte header.
    std::string original = writeToMemory(SamplingMetaData(192000.0, 17), 2, {});
    original[200] = 'x'; // a field this system does not write is carried over
    auto out = std::make_shared<std::ostringstream>(std::ios::binary);
    {
        SpkWriter writer(out, QByteArray(original.data(), SpkReader::HeaderSize), 1);
        // The grid is taken from the copied header, as no SamplingMetaData is passed here.
        EXPECT_EQ(writer.meta().nSamples(), 17u);
        writer.write(ramp(17, 2.0f));
    }
    const std::string copy = out->str();
    ASSERT_EQ(copy.size(), 256u + 8u * 17u);
    for (int i = 0; i < SpkReader::HeaderSize; ++i) {
        // Byte 14 holds the channel count, which the writer sets from its own argument: 2 in the
        // original, 1 in the copy.
        if (i != 14) {
            ASSERT_EQ(copy[i], original[i]) << i;
        }
    }
    EXPECT_EQ(copy[14], 1);
    SpkReader reader = readerOf(copy);
    EXPECT_EQ(reader.meta().sampleRate, 192000.0);
    EXPECT_EQ(reader.meta().nSamples(), 17u);
    EXPECT_EQ(reader.readNextChannel(), ramp(17, 2.0f));
}

// A header copy of the wrong length would shift every channel against where readers look for it.
TEST(SpkFile, HeaderCopyIsAlwaysHeaderSized)
{
    const std::string original = writeToMemory(SamplingMetaData(48000.0, 9), 1, {});
    for (const int length : {20, 300}) {
        QByteArray header(original.data(), SpkReader::HeaderSize);
        // left() cuts the header to 20 bytes in the first case; in the second it leaves all 256,
        // and the next line pads them to 300 with 'g'. The bin count in bytes 0 to 3 survives
        // both, so the reader must find 9 bins and a channel starting at byte 256.
        header = header.left(length);
        header.append(QByteArray(std::max(0, length - header.size()), 'g'));
        auto out = std::make_shared<std::ostringstream>(std::ios::binary);
        {
            SpkWriter writer(out, header, 1);
            writer.write(ramp(9, 1.0f));
        }
        SpkReader reader = readerOf(out->str());
        EXPECT_EQ(reader.meta().nSamples(), 9u) << length;
        EXPECT_EQ(reader.readNextChannel(), ramp(9, 1.0f)) << length;
    }
}

struct HeaderCase
{
    // Unsigned, so the cases can include 0x80000000 and 0xFFFFFFFF, which would be negative as
    // signed 32-bit numbers.
    std::uint32_t nBins;
    bool accepted;
};

class SpkBinCount : public testing::TestWithParam<HeaderCase>
{
};

TEST_P(SpkBinCount, LimitOfTenMillionBins)
{
    const std::string header = headerWithBins(GetParam().nBins);
    if (GetParam().accepted) {
        SpkReader reader = readerOf(header);
        EXPECT_EQ(reader.meta().nSamples(), GetParam().nBins);
        // A channel of zero bins takes no bytes, so reading one succeeds even though nothing
        // follows the header.
        if (GetParam().nBins == 0) {
            EXPECT_TRUE(reader.readNextChannel().isEmpty());
        } else { // announced but absent: refused before the channel is allocated
            EXPECT_EQ(errorOf([&] { reader.readNextChannel(); }), "Could not read channel.");
        }
    } else {
        EXPECT_EQ(errorOf([&] { readerOf(header); }), "Could not read spk header.");
    }
}

INSTANTIATE_TEST_SUITE_P(SpkFile, SpkBinCount,
                         testing::Values(HeaderCase {0, true}, HeaderCase {10000000, true},
                                         HeaderCase {10000001, false}, HeaderCase {0x80000000u, false},
                                         HeaderCase {0xFFFFFFFFu, false}));

TEST(SpkFile, DamagedInputs)
{
    const std::string good = writeToMemory(SamplingMetaData(48000.0, 8), 2, {ramp(8, 1.0f), ramp(8, 2.0f)});
    EXPECT_EQ(errorOf([] { readerOf(""); }), "Could not read spk header.");
    // 15 bytes already hold the bin count, rate and channel count, and 255 lack just the last
    // header byte. Both are refused, since the header has to be complete.
    EXPECT_EQ(errorOf([&] { readerOf(good.substr(0, 15)); }), "Could not read spk header.");
    EXPECT_EQ(errorOf([&] { readerOf(good.substr(0, 255)); }), "Could not read spk header.");
    // A null stream reports the same error as one that is too short.
    EXPECT_EQ(errorOf([] { SpkReader(std::unique_ptr<std::istream>()); }), "Could not read spk header.");

    // The missing byte belongs to the second channel, so the first still reads correctly.
    SpkReader truncated = readerOf(good.substr(0, good.size() - 1));
    EXPECT_EQ(truncated.readNextChannel(), ramp(8, 1.0f));
    EXPECT_EQ(errorOf([&] { truncated.readNextChannel(); }), "Could not read channel.");
}

TEST(SpkFile, FilesOnDisk)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("curve.spk");
    const SamplingMetaData grid(48000.0, 65);
    {
        SpkWriter writer(path, grid, 2);
        writer.write(ramp(65, 1.0f));
        writer.write(ramp(65, 3.0f));
        EXPECT_FALSE(QFile::exists(path)); // nothing on disk before it is complete
        EXPECT_TRUE(writer.close());
    }
    EXPECT_EQ(QFile(path).size(), 256 + 2 * 8 * 65);
    SpkReader reader(path);
    EXPECT_EQ(reader.nChannels(), 2);
    EXPECT_EQ(reader.readNextChannel(), ramp(65, 1.0f));
    EXPECT_EQ(reader.readNextChannel(), ramp(65, 3.0f));

    // The destructor saves a writer nobody closed.
    const QString second = dir.filePath("second.spk");
    {
        // The temporary writer is destroyed at the end of this statement, and the file must exist
        // from then on.
        SpkWriter(second, grid, 1).write(ramp(65, 1.0f));
    }
    EXPECT_EQ(SpkReader(second).readNextChannel(), ramp(65, 1.0f));

    const QString missing = dir.filePath("missing.spk");
    EXPECT_EQ(errorOf([&] { SpkReader r(missing); }), ("Could not open " + missing + ".").toStdString());
}

TEST(SpkFile, WriteToUnwritablePlaceReportsFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("no/such/folder/curve.spk");
    SpkWriter writer(path, SamplingMetaData(48000.0, 3), 1);
    writer.write(ramp(3, 1.0f));
    // The parent folders do not exist. Construction and write() pass without an exception, so the
    // false returned here is how a caller learns that nothing was saved.
    EXPECT_FALSE(writer.close());
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
