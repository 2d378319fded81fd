/*
 * Tests three readers of measurement files, mostly on files built byte by byte. A builder for each
 * format lays out header fields and samples at fixed offsets, the bytes go to a temporary
 * directory, and a reader opens them. Its constructor answers for the header and readNextChannel
 * for the data, so the failure cases are split the same way and compare the exception's text.
 * Spectra computed from an impulse are compared with a directly summed Fourier transform.
 */
#include "algo/binaryio.h"
#include "algo/cliocrpreader.h"
#include "algo/cliomlsreader.h"
#include "algo/mlssafrqreader.h"

#include "support/testdata.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace QelAlgo;

namespace {

const QString DataDir = testDataPath("/algo/");

// Writes a value at a byte offset, first growing the array with zeros if it is too short: a float
// put at 12 into 12 bytes makes 16. The type of the argument sets the width of the field, so
// callers must pass exactly the type the format has there.
template<typename T> void put(QByteArray &bytes, int offset, T value)
{
    if (bytes.size() < offset + int(sizeof(T)))
        bytes.append(QByteArray(offset + int(sizeof(T)) - bytes.size(), '\0'));
    BinaryIo::encode(value, bytes.data() + offset);
}

// Returns the text of the expected exception, or a fixed text if nothing was thrown, so that one
// comparison covers both. An exception of another type is not caught and fails the test. Error
// cannot be deduced and has to be named in the call.
template<typename Error> std::string errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Error &e) {
        return e.what();
    }
    return "(nothing thrown)";
}

class MeasurementFiles : public testing::Test
{
protected:
    // The file is flushed and closed when the QFile goes out of scope on return, so a reader
    // opened on the path sees all the bytes. WriteOnly truncates: a second call with the same name
    // replaces the earlier contents, and tests that need several files at once must name them.
    QString write(const QByteArray &bytes, const QString &name = "m.bin")
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Google Test builds a new fixture for each test, so files are not shared between tests, and
    // the directory is removed with the fixture.
    QTemporaryDir dir;
};

// ---- MLSSA ----

QByteArray frq(std::int32_t tag, float stepKHz, std::int32_t count, const QVector<float> &values = {})
{
    QByteArray bytes;
    put(bytes, 0, tag);
    put(bytes, 4, stepKHz);
    put(bytes, 8, count);
    for (int i = 0; i < values.size(); ++i)
        put(bytes, 12 + 4 * i, values[i]);
    return bytes;
}

TEST_F(MeasurementFiles, MlssaFixture)
{
    MlssaFrqReader reader(DataDir + "tiny.frq");
    EXPECT_EQ(reader.meta().nSamples(), 5u);
    EXPECT_EQ(reader.meta().sampleRate, 96000.0);
    EXPECT_EQ(reader.readNextChannel(),
              (ComplexFloatVector {{1.0f, -0.5f}, {2.0f, 0.0f}, {-0.25f, 0.125f}, {0.0f, 0.0f}, {0.004f, 0.008f}}));
}

TEST_F(MeasurementFiles, MlssaDefaultGridAndTruncatedData)
{
    // 48 kHz over 8192 steps: the default grid. Only two of the points are in the file.
    // A file name that holds a place marker is quoted as it is.
    const QString path = write(frq(MlssaFrqReader::IdentificationTag, 0.0029296875f, 8193, {1000, -500, 3, 4}),
                               QStringLiteral("take %2.frq"));
    // 0.0029296875 kHz times 8192 steps is 24 kHz, half the sample rate. The step is 3/1024 and
    // thus exact as a float, so the rate can be compared for equality. Opening succeeds although
    // the data is short; only reading the channel fails.
    MlssaFrqReader reader(path);
    EXPECT_EQ(reader.meta().sampleRate, 48000.0);
    EXPECT_EQ(reader.meta().nSamples(), 8193u);
    EXPECT_EQ(reader.meta().omegaStep, SamplingMetaData().omegaStep);
    // Four floats make the two points present. Chained QString::arg calls would replace the %2 of
    // a path already inserted, which this name would reveal.
    EXPECT_EQ(errorOf<MlssaReadError>([&] { reader.readNextChannel(); }),
              ("Truncated MLSSA FRQ file " + path + ": 8193 points announced, 2 present.").toStdString());
}

TEST_F(MeasurementFiles, MlssaRefusesAnyMissingByte)
{
    const QVector<float> full {1, 2, 3, 4, 5, 6};
    const QByteArray complete = frq(MlssaFrqReader::IdentificationTag, 1.0f, 3, full);
    EXPECT_EQ(MlssaFrqReader(write(complete)).readNextChannel().size(), 3);
    // Three points take 24 bytes, so the cuts remove part of a float, one float, a whole point and
    // all the data. The last leaves just the header, which must still open.
    for (int cut : {1, 4, 8, 24}) {
        const QString path = write(complete.left(complete.size() - cut), QStringLiteral("cut%1.frq").arg(cut));
        MlssaFrqReader reader(path);
        EXPECT_NE(errorOf<MlssaReadError>([&] { reader.readNextChannel(); }).find(path.toStdString()), std::string::npos)
            << cut;
    }
}

struct FailureCase
{
    const char *name;
    QByteArray bytes;
    std::string message;
};

TEST_F(MeasurementFiles, MlssaHeaderFailures)
{
    const std::int32_t tag = MlssaFrqReader::IdentificationTag;
    const std::string header = "Failed to read MLSSA FRQ header.";
    // Cutting to 4 bytes leaves only the tag, and cutting to 8 leaves tag and step. All these
    // cases have to fail in the constructor, before any channel is read.
    const std::vector<FailureCase> cases {
        {"empty", QByteArray(), "Wrong IdentificationTag."},
        {"short tag", QByteArray("\xde\xbc\xff", 3), "Wrong IdentificationTag."},
        {"other tag", frq(17186, 1.0f, 4), "Wrong IdentificationTag."},
        {"no step", frq(tag, 1.0f, 4).left(4), header},
        {"no count", frq(tag, 1.0f, 4).left(8), header},
        {"zero step", frq(tag, 0.0f, 4), header},
        {"negative step", frq(tag, -1.0f, 4), header},
        {"NaN step", frq(tag, std::nanf(""), 4), header},
        {"zero count", frq(tag, 1.0f, 0), header},
        {"negative count", frq(tag, 1.0f, -3), header},
        // The response becomes a spectrum file, which cannot hold more; and nothing is allocated for it.
        {"huge count", frq(tag, 1.0f, 0x7fffffff), header},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorOf<MlssaReadError>([&] { MlssaFrqReader r(write(c.bytes)); }), c.message) << c.name;

    const QString missing = dir.filePath("none.frq");
    EXPECT_EQ(errorOf<MlssaReadError>([&] { MlssaFrqReader r(missing); }),
              ("Could not open " + missing + ".").toStdString());
}

// ---- CLIO MLS ----

QByteArray mls(std::uint32_t size, std::uint16_t rate, int nBlockValues)
{
    QByteArray bytes(956, '\0');
    put(bytes, 808, size);
    put(bytes, 812, rate);
    for (int i = 0; i < nBlockValues; ++i)
        put(bytes, 956 + 4 * i, float(i));
    return bytes;
}

TEST_F(MeasurementFiles, ClioMlsFixture)
{
    ClioMlsReader reader(DataDir + "tiny.mls");
    EXPECT_EQ(reader.meta().sampleRate, 48000.0);
    EXPECT_EQ(reader.meta().nSamples(), 9u);
    // Nine bins span eight steps from zero to half the sample rate, which is pi * 48000 in angular
    // frequency.
    EXPECT_DOUBLE_EQ(reader.meta().omegaStep, M_PI * 48000.0 / 8.0);
    const ComplexFloatVector v = reader.readNextChannel();
    ASSERT_EQ(v.size(), 9);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(v[k], std::complex<float>(float(k), -0.5f * float(k))) << k;
}

TEST_F(MeasurementFiles, ClioMlsDefaultSizeGivesDefaultBins)
{
    ClioMlsReader reader(write(mls(16384, 48000, 4 * 16384)));
    EXPECT_EQ(reader.meta().nSamples(), 8193u);
    const ComplexFloatVector v = reader.readNextChannel();
    ASSERT_EQ(v.size(), 8193);
    // The data holds four blocks of 16384 values. Bin 0 comes from the start of the third block
    // for the real part and of the fourth for the imaginary part. The indices stay far below 2^24,
    // so floats hold them exactly.
    EXPECT_EQ(v[0], std::complex<float>(2.0f * 16384, 3.0f * 16384));
    EXPECT_EQ(v[8192], std::complex<float>(2.0f * 16384 + 8192, 3.0f * 16384 + 8192));
}

TEST_F(MeasurementFiles, ClioMlsFailures)
{
    const std::string header = "Failed to read CLIO MLS header: ";
    // Several faults at once are reported in a fixed order: rate, size, then read state. The empty
    // file therefore complains about a rate of 0. The header cut at 900 bytes still holds valid
    // size and rate, so it only fails because the full 956 bytes are required.
    const std::vector<FailureCase> cases {
        {"rate checked first", mls(15, 31999, 0), header + "31999 is not a valid sampling rate"},
        {"empty file", QByteArray(), header + "0 is not a valid sampling rate"},
        {"size 15", mls(15, 48000, 0), header + "15 is not a valid size"},
        {"size 16385", mls(16385, 48000, 0), header + "16385 is not a valid size"},
        {"size 0", mls(0, 44100 + 4000, 0), header + "0 is not a valid size"},
        {"header cut", mls(16, 48000, 0).left(900), header + "file readstate = 2"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorOf<ClioMlsReadError>([&] { ClioMlsReader r(write(c.bytes)); }), c.message) << c.name;

    // Data missing or cut short, down to a header that promises four gigabytes.
    for (const QByteArray &bytes : {mls(16, 48000, 4 * 16 - 13), mls(16, 48000, 0), mls(0xfffffffe, 48000, 10)}) {
        // The reader is built outside errorOf because these headers have to be accepted, even the
        // one with size 0xfffffffe. Size 16 needs bins 0 to 8 of the imaginary block, values 48 to
        // 56, so 57 values suffice and 51 do not.
        ClioMlsReader reader(write(bytes));
        EXPECT_EQ(errorOf<ClioMlsReadError>([&] { reader.readNextChannel(); }), "Failed to read CLIO MLS data.");
    }
    // The unused end of the imaginary block may be missing.
    EXPECT_EQ(ClioMlsReader(write(mls(16, 48000, 4 * 16 - 7))).readNextChannel().size(), 9);
}

// ---- CLIO Pocket ----

QByteArray crp(std::uint32_t size, std::uint32_t rate, std::uint8_t type, std::uint32_t start, std::uint32_t end,
               const QVector<float> &impulse)
{
    QByteArray bytes(1110, '\0');
    put(bytes, 828, size);
    put(bytes, 832, rate);
    // The type takes a single byte, which puts the two window limits after it at the unaligned
    // offsets 837 and 841.
    put(bytes, 836, type);
    put(bytes, 837, start);
    put(bytes, 841, end);
    for (int i = 0; i < impulse.size(); ++i)
        put(bytes, 1110 + 4 * i, impulse[i]);
    return bytes;
}

// A decaying sine that stays within 0.3, with -2 placed at the peak index. Being negative, the
// peak is only found by a search on absolute values. The peak must lie below n.
QVector<float> testImpulse(int n, int peak)
{
    QVector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = 0.3f * std::sin(0.37f * float(i)) * std::exp(-0.01f * float(i));
    x[peak] = -2.0f;
    return x;
}

std::complex<double> dftBin(const QVector<float> &x, int k)
{
    std::complex<double> sum;
    for (int t = 0; t < x.size(); ++t)
        sum += double(x[t]) * std::polar(1.0, -2.0 * M_PI * double((std::int64_t(k) * t) % x.size()) / x.size());
    return sum;
}

// Expects the non-redundant half of a real signal's spectrum, 33 bins for 64 samples. The input
// must already be windowed. A failed ASSERT leaves only this function, and the calling test goes
// on.
void expectSpectrumOf(const ComplexFloatVector &spectrum, const QVector<float> &windowed)
{
    ASSERT_EQ(spectrum.size(), windowed.size() / 2 + 1);
    for (int k = 0; k < spectrum.size(); ++k)
        ASSERT_LT(std::abs(std::complex<double>(spectrum[k]) - dftBin(windowed, k)), 1e-4) << "bin " << k;
}

TEST_F(MeasurementFiles, ClioCrpFixture)
{
    ClioCrpReader reader(DataDir + "tiny.crp");
    EXPECT_EQ(reader.header().size, 32u);
    EXPECT_EQ(reader.header().windowType, ClioCrpReader::CrpHeader::AutoHalfHann);
    EXPECT_EQ(reader.header().meta().nSamples(), 17u);
    EXPECT_EQ(reader.header().meta().sampleRate, 48000.0);
    // Peak at 4, window end 24: weights 1 up to the peak, sin^2(pi (j + 16) / 39) after it, nothing from 24 on.
    QVector<float> windowed(32);
    windowed[2] = 0.25f;
    windowed[4] = -1.0f;
    // The denominator is 2 * (24 - 4) - 1 = 39, so the argument runs from 20/39 of pi at the peak
    // to exactly pi at sample 23, where the weight reaches zero. Sample 5 gets 5 + 16 = 21.
    windowed[5] = 0.5f * std::pow(std::sin(float(M_PI * 21.0 / 39.0)), 2.0f);
    windowed[10] = 0.125f * std::pow(std::sin(float(M_PI * 26.0 / 39.0)), 2.0f);
    expectSpectrumOf(reader.readNextChannel(), windowed);
}

TEST_F(MeasurementFiles, ClioCrpRectangularWindowIsPlainFft)
{
    const QVector<float> x = testImpulse(64, 9);
    ClioCrpReader reader(write(crp(64, 44100 * 2, 0, 0, 64, x)));
    expectSpectrumOf(reader.readNextChannel(), x);

    QVector<float> gated = x;
    // The start is inclusive and the end exclusive: with limits 3 and 40, samples 3 to 39 survive.
    std::fill(gated.begin(), gated.begin() + 3, 0.0f);
    std::fill(gated.begin() + 40, gated.end(), 0.0f);
    ClioCrpReader gate(write(crp(64, 96000, 0, 3, 40, x)));
    expectSpectrumOf(gate.readNextChannel(), gated);
}

TEST_F(MeasurementFiles, ClioCrpHalfHannFallsFromThePeak)
{
    const QVector<float> x = testImpulse(2048, 100);
    // The file needs no samples here, since makeWindow takes the impulse as its argument and the
    // header supplies the type and limits.
    ClioCrpReader reader(write(crp(2048, 48000, 1, 0, 1100, {})));
    const QVector<float> w = reader.makeWindow(x);
    ASSERT_EQ(w.size(), 2048);
    for (int i = 0; i <= 100; ++i)
        ASSERT_EQ(w[i], 1.0f) << i;
    EXPECT_LT(w[101], 1.0f);
    EXPECT_GT(w[101], 0.99f);
    for (int i = 102; i < 1100; ++i)
        ASSERT_LE(w[i], w[i - 1]) << i;
    // The argument reaches pi at the last sample before the end. The sine of pi rounded to float
    // is about -9e-8, whose square is far below the tolerance.
    EXPECT_NEAR(w[1099], 0.0f, 1e-12f);
    for (int i = 1100; i < 2048; ++i)
        ASSERT_EQ(w[i], 0.0f) << i;
}

struct WindowCase
{
    const char *name;
    std::uint8_t type;
    std::uint32_t start;
    std::uint32_t end;
    int peak;
    std::string error; // empty: the window is made
};

class ClioCrpWindows : public testing::TestWithParam<WindowCase>
{
};

TEST_P(ClioCrpWindows, WindowLimits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("w.crp");
    {
        // This scope closes the file, and so flushes it, before the reader opens the path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const WindowCase &c = GetParam();
        f.write(crp(128, 48000, c.type, c.start, c.end, testImpulse(128, c.peak)));
    }
    ClioCrpReader reader(path);
    const std::string error = errorOf<ClioCrpReadError>([&] {
        const QVector<float> w = reader.makeWindow(testImpulse(128, GetParam().peak));
        // NaN fails both comparisons and is caught as well. The ASSERT returns from the lambda
        // only, but still marks the test as failed.
        for (const float v : w)
            ASSERT_TRUE(v >= 0.0f && v <= 1.0f);
    });
    EXPECT_EQ(error, GetParam().error.empty() ? "(nothing thrown)" : GetParam().error);
}

// A peak exactly at the end is accepted although no samples are left for the fall, so the weights
// must stay within 0 and 1 there too; a peak before the start or beyond the end is refused.
INSTANTIATE_TEST_SUITE_P(
    ClioCrp, ClioCrpWindows,
    testing::Values(WindowCase {"peak before start", 1, 20, 100, 10, "Auto HalfHann: Maximum outside window"},
                    WindowCase {"peak after end", 1, 0, 50, 60, "Auto HalfHann: Maximum outside window"},
                    WindowCase {"peak at end", 1, 0, 50, 50, ""}, WindowCase {"peak at last inside", 1, 0, 50, 49, ""},
                    WindowCase {"type 2", 2, 0, 128, 5, "Failed to read CLIO CRP: 2 is not supported"},
                    WindowCase {"type 255", 255, 0, 128, 5, "Failed to read CLIO CRP: 255 is not supported"},
                    // Limits from a damaged header that reach past the impulse end at the impulse.
                    WindowCase {"end beyond impulse", 1, 0, 0xffffffffu, 5, ""},
                    WindowCase {"start beyond impulse", 0, 4000, 9000, 5, ""},
                    WindowCase {"start after end", 0, 90, 10, 5, ""}),
    [](const testing::TestParamInfo<WindowCase> &info) {
        // Google Test accepts only letters, digits and underscores in these names, and they must
        // be unique within the suite.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(MeasurementFiles, ClioCrpFailures)
{
    const std::string header = "Failed to read CLIO CRP header: ";
    const std::vector<FailureCase> cases {
        {"rate checked first", crp(15, 31999, 0, 0, 16, {}), header + "31999 is not a valid sampling rate"},
        {"size 15", crp(15, 48000, 0, 0, 16, {}), header + "15 is not a valid size"},
        {"size 16385", crp(16385, 48000, 0, 0, 16, {}), header + "16385 is not a valid size"},
        {"header cut", crp(16, 48000, 0, 0, 16, {}).left(1000), header + "file readstate = 2"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorOf<ClioCrpReadError>([&] { ClioCrpReader r(write(c.bytes)); }), c.message) << c.name;

    // One sample short is enough to fail. The second header announces about four billion samples,
    // and since only ClioCrpReadError is caught, a failed allocation would not pass for the
    // expected error.
    for (const QByteArray &bytes :
         {crp(64, 48000, 0, 0, 64, testImpulse(63, 3)), crp(0xfffffffe, 48000, 0, 0, 1, {})}) {
        ClioCrpReader reader(write(bytes));
        EXPECT_EQ(errorOf<ClioCrpReadError>([&] { reader.readNextChannel(); }), "Failed to read CLIO CRP data.");
    }
    // An unknown window type passes the constructor and is refused only when the channel is read.
    ClioCrpReader unsupported(write(crp(32, 48000, 7, 0, 32, testImpulse(32, 3))));
    EXPECT_EQ(errorOf<ClioCrpReadError>([&] { unsupported.readNextChannel(); }),
              "Failed to read CLIO CRP: 7 is not supported");
}

// Sizes that are no product of small primes are transformed too.
TEST_F(MeasurementFiles, ClioCrpAnyEvenSize)
{
    // 97 is prime, so this length of 194 cannot be split into small factors; the direct sum used
    // for comparison does not depend on factors.
    const QVector<float> x = testImpulse(2 * 97, 7);
    ClioCrpReader reader(write(crp(2 * 97, 48000, 0, 0, 2 * 97, x)));
    expectSpectrumOf(reader.readNextChannel(), x);
}

} // namespace
