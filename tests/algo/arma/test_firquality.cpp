/*
 * Checks the score that compares a FIR with its target and the optimiser that lowers it. The score
 * combines level errors in dB with the error of the total delay, weighted per bin by magnitude
 * over frequency, and 0 is a perfect match. The optimiser bends the taps by adding Legendre
 * functions that vanish at both ends. The last test runs the whole path: it designs a crossover
 * with and without the optimiser and scores both on the design grid.
 */
#include "algo/arma/armautils.h"
#include "algo/arma/fircrossover.h"
#include "algo/arma/firfilter.h"
#include "algo/arma/firquality.h"
#include "algo/crossoverconfig.h"
#include "algo/crossovertarget.h"
#include "algo/iirfilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace QelAlgo;

namespace {

const SamplingMetaData Grid; // 48 kHz, 8193 bins: 2.9296875 Hz a bin

// The phase is set directly in each bin, so the delay, in seconds, need not be a whole number of
// samples.
arma::cx_vec delayResponse(double delay, double magnitude = 1.0)
{
    arma::cx_vec v(Grid.nSamples());
    for (arma::uword k = 0; k < v.n_elem; ++k)
        v[k] = std::polar(magnitude, -double(k) * Grid.omegaStep * delay);
    return v;
}

TEST(FirQuality, CorrectionGrid)
{
    const arma::fvec x = legendreCorrectionGrid(5);
    EXPECT_TRUE(arma::approx_equal(x, arma::fvec {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}, "absdiff", 0.0f));
    // Zero taps and one tap both give the single point 1, an end point, where the correction is
    // zero.
    for (const arma::uword n : {0u, 1u})
        EXPECT_TRUE(arma::approx_equal(legendreCorrectionGrid(n), arma::fvec {1.0f}, "absdiff", 0.0f)) << n;
    EXPECT_EQ(legendreCorrectionGrid(1001)[1000], 1.0f);
}

TEST(FirQuality, LegendreCorrection)
{
    const arma::fvec base = arma::linspace<arma::fvec>(0.1f, 0.5f, 5);
    const arma::fvec window(5, arma::fill::ones);
    const arma::fvec x = legendreCorrectionGrid(5);

    EXPECT_TRUE(arma::approx_equal(applyLegendreCorrection(base, window, x, arma::vec(9, arma::fill::zeros)), base,
                                   "absdiff", 0.0f));
    // P(1, 1; x) = -sqrt(1 - x^2), P(2, 1; x) = -3x sqrt(1 - x^2); both vanish at the ends.
    const arma::fvec c = applyLegendreCorrection(base, window, x, arma::vec {2.0, 1.0});
    for (arma::uword k = 0; k < 5; ++k) {
        const double s = std::sqrt(1.0 - double(x[k]) * x[k]);
        // The coefficients 2 and 1 belong to P(1, 1) and P(2, 1). In the middle x is 0 and s is 1,
        // so 0.3 becomes 0.3 - 2 = -1.7.
        EXPECT_NEAR(c[k], base[k] - 2.0 * s - 3.0 * x[k] * s, 1e-6) << k;
    }
    EXPECT_EQ(c[0], base[0]);
    EXPECT_EQ(c[4], base[4]);

    // One tap: the grid is the single end point and nothing changes.
    EXPECT_EQ(applyLegendreCorrection(arma::fvec {0.7f}, arma::fvec {1.0f}, legendreCorrectionGrid(1),
                                      arma::vec(9, arma::fill::ones))[0],
              0.7f);
    EXPECT_THROW(applyLegendreCorrection(arma::fvec(4, arma::fill::ones), window, x, arma::vec {1.0}),
                 std::logic_error);
}

TEST(FirQuality, PerfectCandidateScoresZero)
{
    const double delay = 0.002;
    const arma::cx_vec target = delayResponse(delay);
    EXPECT_NEAR(
        measureFirQuality(target, arma::abs(target), arma::cx_vec(Grid.nSamples(), arma::fill::ones), Grid, delay), 0.0,
        1e-6);
    // The delay counts for the system: half of it in the measurement model, half in the FIR.
    EXPECT_NEAR(
        measureFirQuality(delayResponse(delay / 2), arma::abs(target), delayResponse(delay / 2, 3.0), Grid, delay), 0.0,
        1e-6);
}

struct WeightCase
{
    arma::uword bin;
    // The bin's frequency in Hz after limiting, by which the squared error is divided.
    double weightHz;
};

class FirQualityWeight : public ::testing::TestWithParam<WeightCase>
{
};

// A magnitude error of 6 dB in one bin weighs by the larger magnitude over the bin's frequency, limited to
// 20 Hz ... 20 kHz.
TEST_P(FirQualityWeight, MagnitudeErrorOfOneBin)
{
    const WeightCase c = GetParam();
    const arma::vec target(Grid.nSamples(), arma::fill::ones);
    arma::cx_vec fir(Grid.nSamples(), arma::fill::ones);
    // The larger magnitude is 2, hence the factor 2 in the expected score. For bin 0 that is
    // sqrt(2 * 6.02^2 / 20), about 1.90. The other bins match in level and delay and add nothing.
    fir[c.bin] = 2.0;
    const double e = 20.0 * std::log10(2.0);
    EXPECT_NEAR(measureFirQuality(fir, target, arma::cx_vec(Grid.nSamples(), arma::fill::ones), Grid, 0.0),
                std::sqrt(2.0 * e * e / c.weightHz), 1e-9);
}

// Bin 1 lies at 2.9 Hz and is raised to 20 Hz. Bin 7, at 20.5 Hz, is the first above the lower
// limit, and bin 8000, at 23.4 kHz, is lowered to 20 kHz.
INSTANTIATE_TEST_SUITE_P(Bins, FirQualityWeight,
                         ::testing::Values(WeightCase {0, 20.0}, WeightCase {1, 20.0}, WeightCase {7, 7 * 2.9296875},
                                           WeightCase {4000, 4000 * 2.9296875}, WeightCase {8000, 20000.0}));

TEST(FirQuality, LevelsBelowTheFloorAndDelayTerm)
{
    const arma::cx_vec ones(Grid.nSamples(), arma::fill::ones);
    // Both below 1e-4: both -80 dB, no error.
    EXPECT_EQ(measureFirQuality(arma::cx_vec(Grid.nSamples(), arma::fill::ones) * 1e-5,
                                arma::vec(Grid.nSamples(), arma::fill::ones) * 1e-6, ones, Grid, 0.0),
              0.0);

    // A FIR of 1 ms against a target delay of 3 ms: 1000 * sum over k >= 1 of w (2 ms)^2.
    double expected = 0.0;
    // Bin 0 is left out because a delay causes no phase there.
    for (arma::uword k = 1; k < Grid.nSamples(); ++k)
        expected += 1.0 / std::min(std::max(double(k) * 2.9296875, 20.0), 20000.0);
    expected = std::sqrt(1000.0 * expected * 0.002 * 0.002);
    const arma::vec targetAbs(Grid.nSamples(), arma::fill::ones);
    EXPECT_NEAR(measureFirQuality(delayResponse(0.001), targetAbs, ones, Grid, 0.003), expected, expected * 1e-6);
    // A measurement model twice as loud doubles every weight.
    EXPECT_NEAR(measureFirQuality(delayResponse(0.001), targetAbs, ones * 2.0, Grid, 0.003), expected * std::sqrt(2.0),
                expected * 1e-6);
}

TEST(FirQualityDeathTest, LengthsMustMatch)
{
    // This style starts the test program anew for the child process instead of continuing from a
    // plain fork. The patterns below are regular expressions, so the parentheses need escaping to
    // match the assertion text.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const arma::cx_vec ones(Grid.nSamples(), arma::fill::ones);
    EXPECT_DEATH(measureFirQuality(ones, arma::vec(5, arma::fill::ones), ones, Grid, 0.0),
                 "targetAbsValues.size\\(\\) == firValues.size\\(\\)");
    EXPECT_DEATH(measureFirQuality(ones, arma::abs(ones), arma::cx_vec(5, arma::fill::ones), Grid, 0.0),
                 "distortion.size\\(\\) == firValues.size\\(\\)");
}

class LowPassTarget : public CrossoverTarget
{
public:
    std::complex<double> valueAt(double omega) const override { return _filter.valueAt(omega); }

private:
    IirFilter _filter {2000.0, IirFilter::LowPass, IirFilter::LinkwitzRiley, 4, SamplingMetaData()};
};

// The optimised design never scores worse than the plain one, keeps its end taps and its window.
TEST(FirQuality, OptimiserImprovesTheDesign)
{
    const LowPassTarget target;
    CrossoverConfig config;
    config.taps = 128;
    config.targetDelay = 40.0 / 48000.0;
    const auto plain = FirFilter::buildCrossover({}, Grid, config, target, Grid);
    config.useOptimizer = true;
    const auto optimised = FirFilter::buildCrossover({}, Grid, config, target, Grid);

    const SamplingMetaData design = crossoverDesignGrid(Grid);
    const CrossoverSpectra s = crossoverSpectra({}, Grid, config, target, design);
    // Rebuilds the FIR on the design grid so that its bins line up with the target and the model;
    // the score requires equal lengths. The loop widens the float response to the double vector
    // that measureFirQuality takes.
    auto score = [&](const FirFilter &fir) {
        const auto onDesign = FirFilter::fromFirCoeffs(fir.getFirCoeffs(), design);
        arma::cx_vec f(design.nSamples());
        const ComplexFloatVector v = onDesign->getVector();
        for (arma::uword k = 0; k < f.n_elem; ++k)
            f[k] = {v[int(k)].real(), v[int(k)].imag()};
        return measureFirQuality(f, arma::abs(s.firTarget), s.measurementModel, design, config.targetDelay);
    };
    // An equal score is allowed here; the next check makes sure that the optimiser did change the
    // taps.
    EXPECT_LE(score(*optimised), score(*plain));
    EXPECT_FALSE(arma::approx_equal(optimised->getFirCoeffs(), plain->getFirCoeffs(), "absdiff", 0.0f));
    // The end taps are compared exactly: the correction is zero there, so they must come through
    // without even a rounding difference.
    EXPECT_EQ(optimised->getFirCoeffs()[0], plain->getFirCoeffs()[0]);
    EXPECT_EQ(optimised->getFirCoeffs()[127], plain->getFirCoeffs()[127]);
    EXPECT_TRUE(arma::approx_equal(optimised->getWindowCoeffs(), plain->getWindowCoeffs(), "absdiff", 0.0f));

    // A single tap has nothing to bend.
    const arma::fvec one {0.25f};
    EXPECT_EQ(computeOptimizedCoeffs(one, arma::fvec {1.0f}, design, s.firTarget, s.measurementModel, 0.001)[0], 0.25f);
}

} // namespace
