/*
 * Checks the spectrum container, the filter that plays a spectrum at a requested level, and the
 * computer of peak and RMS of its time signal. The two generators below make curves with known or
 * seeded values. These go directly into the container, or through a written file, and from there
 * into the filter or the statistics. Expected numbers come from closed forms or a direct
 * double-precision sum, so rounding needs tolerances there, while values that are only passed
 * along are compared exactly.
 */
#include "algo/excitationspectrum.h"
#include "algo/excitationspectrumfilter.h"
#include "algo/signalstatscomputer.h"
#include "algo/spkreader.h"
#include "algo/spkwriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

using QelAlgo::ComplexCurve;
using QelAlgo::ComplexFloatVector;
using QelAlgo::ExcitationSpectrum;
using QelAlgo::ExcitationSpectrumFilter;
using QelAlgo::SamplingMetaData;
using QelAlgo::SignalStats;
using QelAlgo::SignalStatsComputer;

namespace {

// Each value has magnitude 1 and a phase growing by 0.01 rad per bin, so the energy equals the bin
// count while the values still differ from one another.
ComplexCurve unitSpectrum(const SamplingMetaData &grid)
{
    ComplexFloatVector v(static_cast<int>(grid.nSamples()));
    for (int i = 0; i < v.size(); ++i)
        v[i] = std::polar(1.0f, 0.01f * static_cast<float>(i));
    return {v, grid};
}

// The fixed seed makes a test see the same values on each run; two calls with the same grid and
// seed give equal curves.
ComplexCurve randomSpectrum(const SamplingMetaData &grid, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal;
    ComplexFloatVector v(static_cast<int>(grid.nSamples()));
    for (auto &x : v)
        x = {normal(rng), normal(rng)};
    return {v, grid};
}

TEST(ExcitationSpectrum, EnergyIsTheSumOfSquaredMagnitudes)
{
    const SamplingMetaData grid(48000.0, 1025);
    // 1025 bins of magnitude 1 add up to 1025. The tolerance covers the float rounding of each
    // value's magnitude.
    EXPECT_NEAR(ExcitationSpectrum(unitSpectrum(grid)).energy(), 1025.0, 1e-3);
    const ComplexCurve random = randomSpectrum(grid, 3);
    double expected = 0.0;
    // The reference sum is taken in double, so the tolerance below has to cover only the tested
    // code's rounding.
    for (const auto &x : random.first)
        expected += std::norm(std::complex<double>(x));
    EXPECT_NEAR(ExcitationSpectrum(random).energy(), expected, 1e-5 * expected);
}

TEST(ExcitationSpectrum, ValueAtTakesTheNearestBinOfItsOwnGrid)
{
    const SamplingMetaData grid(96000.0, 513);
    const ComplexCurve curve = randomSpectrum(grid, 5);
    const ExcitationSpectrum s(curve);
    EXPECT_EQ(s.grid().sampleRate, 96000.0);
    // Half a step rounds up: 10.5 gives bin 11, 10.49 gives bin 10. The last bin, 512, answers up
    // to just below 512.5, which would round to 513 and is refused.
    EXPECT_EQ(s.valueAt(10.5 * grid.omegaStep), std::complex<double>(curve.first[11]));
    EXPECT_EQ(s.valueAt(10.49 * grid.omegaStep), std::complex<double>(curve.first[10]));
    EXPECT_EQ(s.valueAt(512.4 * grid.omegaStep), std::complex<double>(curve.first[512]));
    EXPECT_THROW(s.valueAt(512.5 * grid.omegaStep), std::out_of_range);
    EXPECT_THROW(s.valueAt(-grid.omegaStep), std::out_of_range);
    // NaN needs its own check, because each ordered comparison with it is false and a simple
    // bounds test could let it through.
    EXPECT_THROW(s.valueAt(std::nan("")), std::out_of_range);
}

TEST(ExcitationSpectrum, RefusesACurveThatDoesNotFitItsGrid)
{
    ComplexCurve curve = unitSpectrum(SamplingMetaData(48000.0, 65));
    // This leaves 64 values on a grid of 65 bins.
    curve.first.removeLast();
    // The braces matter: with parentheses the statement would declare a new variable called curve
    // instead of building a spectrum from the existing one.
    EXPECT_THROW(ExcitationSpectrum {curve}, std::invalid_argument);
}

// Writes the channels to a spectrum file declaring `declared` channels; cutBytes removes bytes from its end.
QString writeSpk(const QTemporaryDir &dir, const QString &name, const SamplingMetaData &grid, std::uint8_t declared,
                 const QVector<ComplexFloatVector> &channels, int cutBytes = 0)
{
    const QString path = dir.filePath(name);
    {
        // The writer lives in its own scope, so it is closed and destroyed before the file is
        // shortened below.
        SpkWriter writer(path, grid, declared);
        for (const auto &ch : channels)
            writer.write(ch);
        // This is EXPECT, not ASSERT, because gtest's fatal assertions return without a value and
        // cannot be used in a function returning a QString.
        EXPECT_TRUE(writer.close());
    }
    if (cutBytes > 0) {
        QFile f(path);
        EXPECT_TRUE(f.resize(f.size() - cutBytes));
    }
    return path;
}

TEST(ExcitationSpectrum, ReadsTheFirstChannelOfASpectrumFileOnItsGrid)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const SamplingMetaData grid(96000.0, 33);
    const ComplexCurve first = randomSpectrum(grid, 21);
    // The second channel differs from the first, so reading the wrong one, or a mixture of both,
    // would show in the values.
    const ComplexCurve second = unitSpectrum(grid);
    const ExcitationSpectrum s(writeSpk(dir, "noise.spk", grid, 2, {first.first, second.first}));
    // The comparison is exact: the floats must survive writing and reading without a change.
    EXPECT_EQ(s.values(), first.first);
    EXPECT_EQ(s.grid().sampleRate, 96000.0);
    EXPECT_EQ(s.grid().nSamples(), 33u);
    EXPECT_DOUBLE_EQ(s.grid().omegaStep, grid.omegaStep);
    EXPECT_EQ(s.grid().timeOffset_ms, 0.0);
    EXPECT_DOUBLE_EQ(s.energy(), ExcitationSpectrum(first).energy());
    EXPECT_EQ(s.valueAt(5 * grid.omegaStep), std::complex<double>(first.first[5]));
}

TEST(ExcitationSpectrum, UnreadableSpectrumFilesMakeNoSpectrum)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const SamplingMetaData grid(48000.0, 17);
    const ComplexFloatVector values = unitSpectrum(grid).first;
    QFile shortHeader(dir.filePath("short.spk"));
    ASSERT_TRUE(shortHeader.open(QIODevice::WriteOnly));
    shortHeader.write(QByteArray(100, '\0'));
    shortHeader.close();
    // One case for each stage of reading: no file, a header of only 100 bytes, a single channel
    // lacking its last byte, and a file declaring zero channels. The last has a complete header,
    // so its error is the channel's and not the header's.
    const struct
    {
        QString path;
        std::string message;
    } cases[] = {
        {dir.filePath("missing.spk"), "Could not open " + dir.filePath("missing.spk").toStdString() + "."},
        {shortHeader.fileName(), "Could not read spk header."},
        {writeSpk(dir, "cut.spk", grid, 1, {values}, 1), "Could not read channel."},
        {writeSpk(dir, "none.spk", grid, 0, {}), "Could not read channel."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // A try block is used instead of EXPECT_THROW because the message is compared too. An
        // exception of another type leaves the loop and fails the test.
        try {
            ExcitationSpectrum s(c.path);
            ADD_FAILURE() << "read a spectrum of " << s.values().size() << " values";
        } catch (const SpkReadError &e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

TEST(ExcitationSpectrumFilter, WithoutSpectrumPassesEverything)
{
    ExcitationSpectrumFilter f {SamplingMetaData()};
    // With a null spectrum the level is kept as the gain, yet it does not scale the response:
    // valueAt gives 1 and not 12, even at frequencies far above the grid.
    f.setExcitationSpectrum(nullptr, 12.0);
    EXPECT_EQ(f.gain(), 12.0);
    for (double w : {0.0, 1000.0, 1e9})
        EXPECT_EQ(f.valueAt(w), std::complex<double>(1.0, 0.0));
    const SamplingMetaData none = f.excitationMeta();
    // A sample rate of -1 marks the missing spectrum. The step follows from it: pi * -1 / 8192 =
    // -0.000383495, with 8192 being one less than the bin count.
    EXPECT_EQ(none.sampleRate, -1.0);
    EXPECT_EQ(none.nSamples(), 8193u);
    EXPECT_DOUBLE_EQ(none.omegaStep, -0.0003834951969714103);
    EXPECT_EQ(none.timeOffset_ms, 0.0);
}

TEST(ExcitationSpectrumFilter, LevelIsTheRmsOfThePlayedBackSpectrum)
{
    const SamplingMetaData grid;
    const ExcitationSpectrum unit(unitSpectrum(grid));
    ExcitationSpectrumFilter f(grid);
    f.setExcitationSpectrum(&unit, 3.0);
    // The energy of the unit spectrum is 8193, so the gain is the level over its square root: 3 /
    // 90.52, about 0.0331.
    EXPECT_NEAR(f.gain(), 3.0 / std::sqrt(8193.0), 1e-9);
    EXPECT_EQ(f.excitationMeta().sampleRate, grid.sampleRate);

    const ExcitationSpectrum random(randomSpectrum(grid, 9));
    f.setExcitationSpectrum(&random, 2.5);
    double energy = 0.0;
    // Summing the squared magnitudes over the filter's own bins must give the level squared, here
    // 6.25.
    for (std::uint64_t k = 0; k < grid.nSamples(); ++k)
        energy += std::norm(f.valueAt(static_cast<double>(k) * grid.omegaStep));
    EXPECT_NEAR(energy, 2.5 * 2.5, 1e-5);
    EXPECT_EQ(f.valueAt(7 * grid.omegaStep), f.gain() * random.valueAt(7 * grid.omegaStep));
    // Bin 8192 is the last one, so this frequency lies one full step beyond the grid and the
    // spectrum's range error comes through the filter.
    EXPECT_THROW(f.valueAt(8193 * grid.omegaStep), std::out_of_range);
}

TEST(ExcitationSpectrumFilter, SpectrumOfAnotherBinCountIsScaledByTheRatio)
{
    const ExcitationSpectrum small(unitSpectrum(SamplingMetaData(48000.0, 2049)));
    ExcitationSpectrumFilter f {SamplingMetaData()};
    f.setExcitationSpectrum(&small, 1.0);
    // The energy, 2049, is multiplied by the ratio of the bin counts, 8193 / 2049, before the root
    // is taken. That makes 8193 and a gain of about 0.01105.
    EXPECT_NEAR(f.gain(), std::sqrt(2049.0 / (8193.0 * 2049.0)), 1e-9);
}

// The input filter belongs to an audio system whose copies go on computing on the thread pool; the spectrum it was
// given is the project's catalogue entry, which may be gone before the last of them ends.
TEST(ExcitationSpectrumFilter, KeepsPlayingItsSpectrumAfterTheGivenOneIsGone)
{
    const SamplingMetaData grid(48000.0, 9);
    ExcitationSpectrumFilter f(grid);
    std::vector<std::complex<double>> played;
    {
        // The given spectrum dies at the end of this block, after its played values were recorded.
        const auto given = std::make_unique<const ExcitationSpectrum>(randomSpectrum(grid, 5));
        f.setExcitationSpectrum(given.get(), 2.0);
        for (std::uint64_t k = 0; k < grid.nSamples(); ++k)
            played.push_back(f.valueAt(static_cast<double>(k) * grid.omegaStep));
    }
    // Whatever takes the place the given spectrum left.
    const auto next = std::make_unique<const ExcitationSpectrum>(
        ComplexCurve(ComplexFloatVector(static_cast<int>(grid.nSamples()), {-7.0f, 3.0f}), grid));
    // The new spectrum has the same size as the freed one and so may land in its memory. Its value
    // (-7, 3) would then show up in a filter that still read from there.
    ASSERT_NE(next->values().first(), std::complex<float>());
    EXPECT_EQ(f.excitationMeta().nSamples(), grid.nSamples());
    for (std::uint64_t k = 0; k < grid.nSamples(); ++k)
        EXPECT_EQ(f.valueAt(static_cast<double>(k) * grid.omegaStep), played[k]) << "bin " << k;
}

TEST(SignalStatsComputer, UnitSpectrumIsAnImpulse)
{
    // 17 bins of 1: the 32-sample time signal is 32 at sample 0 and 0 elsewhere.
    const SignalStats stats = SignalStatsComputer(17).computeStats(arma::cx_fcolvec(17, arma::fill::ones));
    // The peak is divided by sqrt(2), giving about 22.63. The mean square is 32 * 32 / 32 = 32,
    // and half of it has the root 4.
    EXPECT_NEAR(stats.peak, 32 / 1.4142135f, 1e-4);
    EXPECT_NEAR(stats.rms, 4.0f, 1e-5);
}

TEST(SignalStatsComputer, MatchesADirectInverseTransform)
{
    const int n = 65;
    // 65 bins, both end bins included, belong to 128 real time samples.
    const int length = 2 * n - 2;
    const ComplexCurve curve = randomSpectrum(SamplingMetaData(48000.0, n), 11);
    arma::cx_fcolvec spectrum(n);
    for (int k = 0; k < n; ++k)
        spectrum(k) = curve.first[k];
    // x[m] = X0 + (-1)^m X(n-1) + 2 sum_k Re(Xk e^(2 pi i k m / N)), imaginary parts of the end bins dropped.
    double peak = -1e300;
    double sumSquares = 0.0;
    for (int m = 0; m < length; ++m) {
        double x = curve.first[0].real() + (m % 2 ? -1.0 : 1.0) * curve.first[n - 1].real();
        for (int k = 1; k < n - 1; ++k)
            x += 2 * std::real(std::complex<double>(curve.first[k]) * std::polar(1.0, 2 * M_PI * k * m / length));
        // The peak is the largest signed sample, not the largest magnitude, hence the very low
        // starting value.
        peak = std::max(peak, x);
        sumSquares += x * x;
    }
    const SignalStats stats = SignalStatsComputer(n).computeStats(spectrum);
    EXPECT_NEAR(stats.peak, peak / std::sqrt(2.0), 1e-4 * std::abs(peak));
    EXPECT_NEAR(stats.rms, std::sqrt(sumSquares / length * 0.5), 1e-4 * std::sqrt(sumSquares / length));

    const ExcitationSpectrum s(curve);
    const SignalStats viaSpectrum = s.computeSignalStats();
    // The spectrum's own method must give exactly the numbers of a computer made for its bin
    // count, without any tolerance.
    EXPECT_EQ(viaSpectrum.peak, stats.peak);
    EXPECT_EQ(viaSpectrum.rms, stats.rms);
}

TEST(SignalStatsComputer, RefusesAnotherSizeAndSpectraWithoutTimeSignal)
{
    const struct
    {
        int computerBins;
        arma::uword spectrumBins;
    } cases[] = {{17, 16}, {17, 18}, {17, 0}, {1, 1}, {0, 0}, {-3, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.computerBins << " bins, spectrum of " << c.spectrumBins);
        try {
            // Construction and call share the try block, so the test accepts the refusal from
            // either of them as long as the text matches.
            SignalStatsComputer(c.computerBins).computeStats(arma::cx_fcolvec(c.spectrumBins, arma::fill::ones));
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "computeStats called with erroneous signal size.");
        }
    }
}

TEST(SignalStatsComputer, OneComputerServesRepeatedSpectra)
{
    // The buffer is reused: a second spectrum must not see anything of the first.
    const SignalStatsComputer computer(17);
    const SignalStats first = computer.computeStats(arma::cx_fcolvec(17, arma::fill::ones));
    arma::cx_fcolvec alternating(17, arma::fill::zeros);
    // The mean square of this signal is 1, so peak and RMS both come to 0.7071. Anything left of
    // the impulse would raise them far above that.
    alternating(16) = 1.0f; // the Nyquist bin alone: +1, -1, ... in time
    const SignalStats second = computer.computeStats(alternating);
    EXPECT_NEAR(second.peak, 1 / 1.4142135f, 1e-6);
    EXPECT_NEAR(second.rms, std::sqrt(0.5f), 1e-6);
    EXPECT_EQ(computer.computeStats(arma::cx_fcolvec(17, arma::fill::ones)).peak, first.peak);
}

TEST(SignalStats, StartsUncomputed)
{
    const SignalStats s;
    // A computed RMS cannot be negative, so -1 can be told apart from a result.
    EXPECT_EQ(s.peak, -1.0f);
    EXPECT_EQ(s.rms, -1.0f);
}

} // namespace
