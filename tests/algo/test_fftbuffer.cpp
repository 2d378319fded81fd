#include "algo/fftbuffer.h"

#include "support/environmentguard.h"
#include "support/filesizelimit.h"
#include "support/logcapture.h"

#include <armadillo>
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

using QelAlgo::FftBuffer;

namespace {

// The textbook DFT in double precision: the reference the fast transform must match.
arma::cx_vec naiveHalfSpectrum(const arma::fvec &x, std::uint64_t nBins)
{
    const std::uint64_t n = x.n_elem;
    std::vector<std::complex<double>> twiddle(n);
    for (std::uint64_t m = 0; m < n; ++m)
        twiddle[m] = std::polar(1.0, -2.0 * M_PI * double(m) / double(n));
    arma::cx_vec result(nBins, arma::fill::zeros);
    for (std::uint64_t k = 0; k < nBins; ++k) {
        std::complex<double> sum = 0.0;
        for (std::uint64_t t = 0; t < n; ++t)
            sum += double(x[t]) * twiddle[(k * t) % n];
        result[k] = sum;
    }
    return result;
}

arma::fvec randomSignal(std::uint64_t n, unsigned seed)
{
    arma::arma_rng::set_seed(seed);
    return arma::randn<arma::fvec>(n);
}

// Bin counts of the grids (8193 is the default) and of sizes a damaged or unusual file may bring: prime and
// odd halves, the smallest transform.
class FftBufferSizes : public testing::TestWithParam<std::uint64_t>
{
};

TEST_P(FftBufferSizes, ForwardMatchesNaiveDft)
{
    const std::uint64_t nBins = GetParam();
    FftBuffer buffer(nBins);
    const arma::fvec x = randomSignal(buffer.nTimeSamples(), 7);
    const arma::cx_fvec fast = buffer.rfft(x);
    ASSERT_EQ(fast.n_elem, nBins);
    const arma::cx_vec reference = naiveHalfSpectrum(x, nBins);
    // Single-precision rounding grows with log N; the random signal's bins are of order sqrt(N).
    const double tolerance
        = 1e-5 * std::sqrt(double(buffer.nTimeSamples())) * std::log2(double(buffer.nTimeSamples()) + 1);
    for (std::uint64_t k = 0; k < nBins; ++k)
        ASSERT_LT(std::abs(std::complex<double>(fast[k]) - reference[k]), tolerance) << "bin " << k;
}

TEST_P(FftBufferSizes, InverseUndoesForward)
{
    FftBuffer buffer(GetParam());
    const arma::fvec x = randomSignal(buffer.nTimeSamples(), 11);
    const arma::fvec back = buffer.irfft(buffer.rfft(x));
    ASSERT_EQ(back.n_elem, x.n_elem);
    EXPECT_LT(arma::abs(back - x).max(), 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(FftBuffer, FftBufferSizes, testing::Values(2u, 3u, 9u, 17u, 78u, 102u, 513u, 1201u));

TEST(FftBuffer, DefaultGridRoundTrip)
{
    FftBuffer buffer(8193);
    ASSERT_EQ(buffer.nTimeSamples(), 16384u);
    const arma::fvec x = randomSignal(16384, 3);
    EXPECT_LT(arma::abs(buffer.irfft(buffer.rfft(x)) - x).max(), 1e-5f);
}

TEST(FftBuffer, ImpulseConstantAndAlternatingSignals)
{
    FftBuffer buffer(8193);
    const std::uint64_t n = buffer.nTimeSamples();

    arma::fvec impulse(n, arma::fill::zeros);
    impulse[0] = 1.0f;
    const arma::cx_fvec flat = buffer.rfft(impulse);
    for (std::uint64_t k = 0; k < flat.n_elem; ++k)
        ASSERT_EQ(flat[k], std::complex<float>(1.0f, 0.0f)) << "bin " << k;

    const arma::cx_fvec dc = buffer.rfft(arma::fvec(n, arma::fill::ones));
    EXPECT_EQ(dc[0], std::complex<float>(float(n), 0.0f));
    EXPECT_LT(arma::abs(dc.subvec(1, dc.n_elem - 1)).max(), 1e-3f);

    arma::fvec alternating(n);
    for (std::uint64_t t = 0; t < n; ++t)
        alternating[t] = (t % 2 == 0) ? 1.0f : -1.0f;
    const arma::cx_fvec nyquist = buffer.rfft(alternating);
    EXPECT_EQ(nyquist[nyquist.n_elem - 1], std::complex<float>(float(n), 0.0f));
    EXPECT_LT(arma::abs(nyquist.subvec(0, nyquist.n_elem - 2)).max(), 1e-3f);
}

TEST(FftBuffer, InverseOfFlatSpectrumIsImpulse)
{
    FftBuffer buffer(8193);
    const arma::fvec x = buffer.irfft(arma::cx_fvec(8193, arma::fill::ones));
    EXPECT_FLOAT_EQ(x[0], 1.0f);
    EXPECT_LT(arma::abs(x.subvec(1, x.n_elem - 1)).max(), 1e-6f);
}

TEST(FftBuffer, InverseIgnoresImaginaryPartsOfEndBins)
{
    FftBuffer buffer(33);
    arma::cx_fvec spectrum = buffer.rfft(randomSignal(64, 5));
    const arma::fvec plain = buffer.irfft(spectrum);
    spectrum[0].imag(3.0f);
    spectrum[32].imag(-7.0f);
    EXPECT_TRUE(arma::approx_equal(buffer.irfft(spectrum), plain, "absdiff", 0.0f));
}

TEST(FftBuffer, WrongLengthsAreRefusedBeforeAnyRead)
{
    FftBuffer buffer(9);
    EXPECT_THROW(buffer.rfft(arma::fvec(15)), std::length_error);
    EXPECT_NO_THROW(buffer.rfft(arma::fvec(20, arma::fill::zeros))); // only the first 16 samples are used
    EXPECT_THROW(buffer.irfft(arma::cx_fvec()), std::length_error);
    EXPECT_THROW(buffer.irfft(arma::cx_fvec(10)), std::length_error);
    EXPECT_THROW(FftBuffer(0), std::invalid_argument);
    EXPECT_THROW(FftBuffer(1), std::invalid_argument);
}

TEST(FftBuffer, OnlyTheFirstNSamplesAreTransformed)
{
    FftBuffer buffer(9);
    arma::fvec x = randomSignal(16, 9);
    const arma::cx_fvec plain = buffer.rfft(x);
    x.resize(24);
    x.tail(8).fill(100.0f);
    EXPECT_TRUE(arma::approx_equal(buffer.rfft(x), plain, "absdiff", 0.0f));
}

// Vectors over foreign memory may be aligned less than the transform plans expect: they go through the buffer's
// own areas.
TEST(FftBuffer, UnalignedInput)
{
    FftBuffer buffer(513);
    const arma::fvec x = randomSignal(1024, 13);
    std::vector<float> storage(1025);
    std::copy(x.begin(), x.end(), storage.begin() + 1);
    const arma::fvec shifted(storage.data() + 1, 1024, false, true);
    EXPECT_TRUE(arma::approx_equal(buffer.rfft(shifted), buffer.rfft(x), "absdiff", 0.0f));
}

// Worker threads each make their own buffer, possibly of a size no one has planned yet: planning is shared and
// must not race.
TEST(FftBuffer, BuffersOnSeveralThreads)
{
    const std::vector<std::uint64_t> sizes {4097, 4097, 2049, 2049, 1025, 1025};
    std::vector<float> errors(sizes.size(), 1.0f);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        threads.emplace_back([&, i] {
            FftBuffer buffer(sizes[i]);
            arma::fvec x(buffer.nTimeSamples());
            for (std::uint64_t t = 0; t < x.n_elem; ++t)
                x[t] = std::sin(0.01f * float(t * (i + 1)));
            errors[i] = arma::abs(buffer.irfft(buffer.rfft(x)) - x).max();
        });
    }
    for (auto &thread : threads)
        thread.join();
    for (std::size_t i = 0; i < sizes.size(); ++i)
        EXPECT_LT(errors[i], 1e-5f) << "thread " << i;
}

// A buffer planned after some wisdom was (or was not) imported must still compute right: its forward transform
// against the textbook DFT, at the tolerance of the size tests above.
void expectPlansComputeRight(std::uint64_t nBins)
{
    const FftBuffer buffer(nBins);
    const arma::fvec x = randomSignal(buffer.nTimeSamples(), 5);
    const arma::cx_fvec fast = buffer.rfft(x);
    const arma::cx_vec reference = naiveHalfSpectrum(x, nBins);
    const double tolerance
        = 1e-5 * std::sqrt(double(buffer.nTimeSamples())) * std::log2(double(buffer.nTimeSamples()) + 1);
    for (std::uint64_t k = 0; k < nBins; ++k)
        ASSERT_LT(std::abs(std::complex<double>(fast[k]) - reference[k]), tolerance) << "bin " << k;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A wisdom file's first line names the file kind, the FFTW version and the digest of FFTW's text below it.
QByteArray withHeader(const QByteArray &kind, const QByteArray &version, const QByteArray &wisdom)
{
    return kind + ' ' + version + ' ' + QCryptographicHash::hash(wisdom, QCryptographicHash::Sha256).toHex() + '\n'
        + wisdom;
}

// FFTW's text with one word of its first entry (after the solver's name, counted from 0) replaced.
QByteArray withEntryWord(const QByteArray &wisdom, int word, const QByteArray &replacement)
{
    QList<QByteArray> lines = wisdom.split('\n');
    QList<QByteArray> tokens = lines[1].split(' ');
    // Entries are indented by two spaces: tokens 0 and 1 are empty, 2 is "(name".
    tokens[3 + word] = replacement;
    lines[1] = tokens.join(' ');
    return lines.join('\n');
}

// Saved wisdom loads again; missing, damaged or foreign wisdom is refused whole.
TEST(FftBufferWisdom, OnlyIntactWisdomOfThisFftwVersionLoads)
{
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    expectPlansComputeRight(257);
    const QString goodPath = dir.filePath(QStringLiteral("folder/fftw-wisdom"));
    ASSERT_TRUE(FftBuffer::saveWisdom(goodPath));
    EXPECT_TRUE(FftBuffer::loadWisdom(goodPath));
    const QByteArray good = readAll(goodPath);
    EXPECT_TRUE(good.startsWith("quorlin-fftw-wisdom "));
    const int newline = good.indexOf('\n');
    ASSERT_GT(newline, 0);
    const QList<QByteArray> header = good.left(newline).split(' ');
    ASSERT_EQ(header.size(), 3);
    const QByteArray wisdom = good.mid(newline + 1);
    ASSERT_TRUE(wisdom.startsWith("(fftw-"));
    QByteArray flipped = good;
    flipped[newline + wisdom.size() / 2] = char(flipped[newline + wisdom.size() / 2] ^ 0x01);
    const QByteArray otherVersionText = "(fftw-2.9.9" + wisdom.mid(wisdom.indexOf(' '));

    const struct
    {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"empty", QByteArray()},
        {"headerOnly", good.left(newline + 1)},
        {"truncated", good.left(good.size() / 2)},
        {"byteChanged", flipped},
        {"noHeader", wisdom},
        {"otherKind", withHeader("some-other-wisdom", header[1], wisdom)},
        {"otherFftwVersion", withHeader(header[0], "fftw-2.9.9", wisdom)},
        // The header is right, but FFTW refuses the text of another version itself.
        {"otherVersionInside", withHeader(header[0], header[1], otherVersionText)},
        {"garbageInside", withHeader(header[0], header[1], "(fftw garbage ((( #x1234")},
        {"nulInside", withHeader(header[0], header[1], wisdom.left(20) + '\0' + wisdom.mid(20))},
        {"tooLarge", good + QByteArray(5 * 1024 * 1024, ' ')},
        // Flags wider than FFTW's bit fields stop FFTW's importer (a failed assertion) when they reach it.
        {"lowFlagsTooWide", withHeader(header[0], header[1], withEntryWord(wisdom, 1, "#x100000"))},
        {"highFlagsTooWide", withHeader(header[0], header[1], withEntryWord(wisdom, 2, "#x10bd0bdd"))},
        {"timeLimitTooWide",
         withHeader(header[0], header[1],
                    withEntryWord(withEntryWord(withEntryWord(wisdom, -1, "(TIMEOUT"), 0, "0"), 3, "#x200"))},
        {"wordTooLong", withHeader(header[0], header[1], withEntryWord(wisdom, 4, "#x123456789"))},
    };
    LogCapture log;
    EXPECT_FALSE(FftBuffer::loadWisdom(dir.filePath(QStringLiteral("missing"))));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1String(c.name));
        ASSERT_TRUE(writeAll(path, c.content));
        EXPECT_FALSE(FftBuffer::loadWisdom(path));
    }
    // Nothing of it was taken in: new plans still compute right.
    expectPlansComputeRight(2049);
    expectPlansComputeRight(97);
}

// The buffer keeps what measuring learns in the application data folder, for the next run to read.
TEST(FftBufferWisdom, PlanningKeepsTheWisdomInTheApplicationDataFolder)
{
    QStandardPaths::setTestModeEnabled(true);
    const QString path = FftBuffer::wisdomFilePath();
    EXPECT_TRUE(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    QFile::remove(path);
    // Without a limit: on a busy machine measuring may reach it, and a plan cut short is rightly not kept.
    FftBuffer::setMeasureTimeLimit(-1.0);
    // A size no other test of this program plans.
    expectPlansComputeRight(2401);
    FftBuffer::setMeasureTimeLimit(FftBuffer::DefaultMeasureTimeLimitSeconds);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(FftBuffer::loadWisdom(path));
}

// A save cut short (a full disk) leaves the wisdom kept before in place and says it failed.
TEST(FftBufferWisdom, SaveCutShortKeepsTheEarlierWisdom)
{
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    expectPlansComputeRight(257);
    const QString path = dir.filePath(QStringLiteral("fftw-wisdom"));
    ASSERT_TRUE(FftBuffer::saveWisdom(path));
    const QByteArray earlier = readAll(path);
    ASSERT_GT(earlier.size(), 100);
    bool saved = true;
    {
        const FileSizeLimit full(earlier.size() / 2);
        ASSERT_TRUE(full.isActive());
        saved = FftBuffer::saveWisdom(path);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(readAll(path), earlier);
    EXPECT_TRUE(FftBuffer::loadWisdom(path));
}

// The lines of all wisdom of this process, in order, so that two exports of the same wisdom compare equal.
QStringList wisdomLines()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wisdom"));
    EXPECT_TRUE(FftBuffer::saveWisdom(path));
    QStringList lines = QString::fromUtf8(readAll(path)).split('\n').mid(1);
    lines.sort();
    return lines;
}

// On a busy machine the measuring of a size may reach the time limit; the planner then takes whatever it has, often
// a far slower plan. It serves the buffer, but it must not become wisdom that every later run takes at once.
TEST(FftBufferWisdom, PlanCutShortByTheTimeLimitAddsNoWisdom)
{
    // The first plan of the process reads the kept wisdom in.
    expectPlansComputeRight(9);
    const QStringList before = wisdomLines();
    FftBuffer::setMeasureTimeLimit(1e-9);
    {
        LogCapture log;
        // Sizes no other test of this program plans.
        expectPlansComputeRight(1501);
        EXPECT_TRUE(log.contains(QtWarningMsg,
                                 QStringLiteral("FFT planning for 3000 samples reached its time limit")));
    }
    FftBuffer::setMeasureTimeLimit(FftBuffer::DefaultMeasureTimeLimitSeconds);
    EXPECT_EQ(wisdomLines(), before);
}

// FFTW's entries of a wisdom file (the lines below the two headers).
QSet<QByteArray> wisdomEntries(const QString &path)
{
    QSet<QByteArray> entries;
    const QList<QByteArray> lines = readAll(path).split('\n');
    for (int i = 2; i < lines.size(); ++i) {
        const QByteArray entry = lines[i].trimmed();
        if (entry.startsWith('('))
            entries.insert(entry);
    }
    return entries;
}

// Saves the wisdom file as another running instance would after learning what this process never planned: an
// entry of FFTW's text under a problem digest of its own. Returns the entry; empty when the file was not saved.
QByteArray saveAsAnotherInstance(const QString &path)
{
    const QByteArray saved = readAll(path);
    const int newline = saved.indexOf('\n');
    const QList<QByteArray> header = saved.left(newline).split(' ');
    QList<QByteArray> lines = saved.mid(newline + 1).split('\n');
    if (newline < 0 || header.size() != 3 || lines.size() < 3)
        return QByteArray();
    // Entries are indented by two spaces: tokens 0 and 1 are empty, 2 is "(name", 7 to 10 the problem's digest.
    QList<QByteArray> tokens = lines[1].split(' ');
    if (tokens.size() != 11)
        return QByteArray();
    for (int i = 7; i < 11; ++i)
        tokens[i] = "#x" + QByteArray::number(0xc0ffee00u + uint(i), 16);
    tokens[10] += ')';
    const QByteArray entry = tokens.join(' ');
    lines.insert(1, entry);
    return writeAll(path, withHeader(header[0], header[1], lines.join('\n'))) ? entry.trimmed() : QByteArray();
}

// Two running instances keep their wisdom in the same file. What the other one saved after this process read the
// file must survive this process's next save, else each start measures again what the other had learnt.
TEST(FftBufferWisdom, WisdomAnotherInstanceSavedMeanwhileIsKept)
{
    QStandardPaths::setTestModeEnabled(true);
    const QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const EnvironmentGuard homeGuard("HOME", QFile::encodeName(home.path()));
    const QString path = FftBuffer::wisdomFilePath();
    ASSERT_TRUE(path.startsWith(home.path()));
    // A fresh process on a wisdom file of its own: every size is new to it, so each plan saves the file.
    EXPECT_EXIT(
        {
            FftBuffer::setMeasureTimeLimit(-1.0);
            {
                const FftBuffer first(376);
            }
            const QByteArray othersEntry = saveAsAnotherInstance(path);
            {
                const FftBuffer second(433);
            }
            const int result = othersEntry.isEmpty() ? 2 : wisdomEntries(path).contains(othersEntry) ? 0 : 1;
            QDir(home.path()).removeRecursively();
            std::_Exit(result);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
