#include "algo/arma/armautils.h"
#include "algo/arma/fircrossover.h"
#include "algo/arma/firfilter.h"
#include "algo/arma/firquality.h"
#include "algo/crossoverconfig.h"
#include "algo/crossovertarget.h"
#include "algo/iirfilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace QelAlgo;

namespace {

const SamplingMetaData DefaultGrid;

// A crossover target given as a function of angular frequency.
class FunctionTarget : public CrossoverTarget
{
public:
    explicit FunctionTarget(std::function<std::complex<double>(double)> f)
        : _f(std::move(f))
    {
    }
    std::complex<double> valueAt(double omega) const override { return _f(omega); }

private:
    std::function<std::complex<double>(double)> _f;
};

// A fourth-order Linkwitz-Riley branch at 1 kHz.
FunctionTarget linkwitzRiley(IirFilter::FilterType type)
{
    auto filter = std::make_shared<IirFilter>(1000.0, type, IirFilter::LinkwitzRiley, 4, DefaultGrid);
    return FunctionTarget([filter](double omega) { return filter->valueAt(omega); });
}

CrossoverConfig configWithDelay(double delay, int taps = 1024)
{
    CrossoverConfig c;
    c.targetDelay = delay;
    c.taps = taps;
    return c;
}

double dB(std::complex<double> v)
{
    return 20.0 * std::log10(std::abs(v));
}

int binOf(double hz, const SamplingMetaData &grid = DefaultGrid)
{
    return int(std::lround(2.0 * M_PI * hz / grid.omegaStep));
}

// A loudspeaker-like measurement: second-order roll-offs at 60 Hz and 16 kHz, 1 ms of flight time, 0.05 Pa.
ComplexFloatVector smoothMeasurement(const SamplingMetaData &grid)
{
    ComplexFloatVector m(int(grid.nSamples()));
    for (int k = 0; k < m.size(); ++k) {
        const double omega = k * grid.omegaStep;
        const std::complex<double> sHigh(0.0, omega / (2 * M_PI * 60.0));
        const std::complex<double> sLow(0.0, omega / (2 * M_PI * 16000.0));
        const std::complex<double> v = 0.05 * (sHigh * sHigh / (sHigh * sHigh + std::sqrt(2.0) * sHigh + 1.0))
            / (sLow * sLow + std::sqrt(2.0) * sLow + 1.0) * std::polar(1.0, -omega * 0.001);
        m[k] = std::complex<float>(v);
    }
    return m;
}

TEST(FirCrossover, SampleTargetEvaluatesEveryBinInOrder)
{
    const SamplingMetaData grid(48000.0, 17);
    std::vector<double> asked;
    const FunctionTarget target([&](double omega) {
        asked.push_back(omega);
        return std::complex<double>(omega, -1.0);
    });
    const arma::cx_vec v = sampleTarget(target, grid);
    ASSERT_EQ(v.n_elem, 17u);
    ASSERT_EQ(asked.size(), 17u);
    for (arma::uword k = 0; k < 17; ++k) {
        EXPECT_EQ(asked[k], double(k) * grid.omegaStep);
        EXPECT_EQ(v[k], std::complex<double>(double(k) * grid.omegaStep, -1.0));
    }
    const SamplingMetaData design = crossoverDesignGrid(SamplingMetaData(96000.0, 513));
    EXPECT_EQ(design.nSamples(), 8193u);
    EXPECT_EQ(design.sampleRate, 96000.0);
    EXPECT_DOUBLE_EQ(design.omegaStep, 96000.0 * M_PI / 8192.0);
}

// Both branches of a Linkwitz-Riley pair designed with the same delay are linear phase: their magnitudes add up to
// one, so the pair sums to a pure delay of exactly the target delay.
TEST(FirCrossover, LinearPhasePairSumsToFlatDelay)
{
    const double delay = 512.0 / 48000.0;
    const auto low = FirFilter::buildCrossover({}, DefaultGrid, configWithDelay(delay),
                                               linkwitzRiley(IirFilter::LowPass), DefaultGrid);
    const auto high = FirFilter::buildCrossover({}, DefaultGrid, configWithDelay(delay),
                                                linkwitzRiley(IirFilter::HighPass), DefaultGrid);
    ASSERT_EQ(low->getFirCoeffs().n_elem, 1024u);
    EXPECT_EQ(low->delayIntroduced(), 0.0);

    const arma::fvec sum = low->getFirCoeffs() + high->getFirCoeffs();
    EXPECT_EQ(sum.index_max(), 512u);
    EXPECT_NEAR(sum[512], 1.0f, 1e-3f);
    for (int k = 1; k < int(DefaultGrid.nSamples()); k += 37) {
        const double omega = k * DefaultGrid.omegaStep;
        const std::complex<double> total = low->valueAt(omega) + high->valueAt(omega);
        ASSERT_NEAR(dB(total), 0.0, 0.01) << k;
        // The phase of a delay of 512 samples.
        ASSERT_LT(std::abs(total - std::polar(std::abs(total), -omega * delay)), 1e-3) << k;
    }
    // Each branch's impulse peaks at the delay.
    EXPECT_NEAR(double(arma::abs(low->getFirCoeffs()).index_max()), 512.0, 2.0);
}

// The low-pass follows the target's magnitude through the pass band and well into the stop band.
TEST(FirCrossover, LowPassFollowsTargetIntoStopBand)
{
    const double delay = 512.0 / 48000.0;
    const FunctionTarget target = linkwitzRiley(IirFilter::LowPass);
    const auto low = FirFilter::buildCrossover({}, DefaultGrid, configWithDelay(delay), target, DefaultGrid);
    for (const double hz : {50.0, 200.0, 700.0, 1000.0, 1500.0, 3000.0, 5000.0}) {
        const double omega = 2 * M_PI * hz;
        const double expected = dB(target.valueAt(omega));
        EXPECT_NEAR(dB(low->valueAt(omega)), expected, std::abs(expected) < 1.0 ? 0.05 : 1.0) << hz;
    }
    // LR4 reaches -72 dB an octave further; the windowed FIR keeps at least 60 dB there and above.
    for (int k = binOf(8000.0); k < int(DefaultGrid.nSamples()); k += 11)
        ASSERT_LT(dB(low->valueAt(k * DefaultGrid.omegaStep)), -60.0) << k;
}

// Played through the designed FIR, the measured loudspeaker reaches the target level in pascals with the target
// delay; the measurement comes on a grid of another resolution.
TEST(FirCrossover, EqualisedSystemFollowsTarget)
{
    const SamplingMetaData measurementGrid(48000.0, 4097);
    const ComplexFloatVector measurement = smoothMeasurement(measurementGrid);
    CrossoverConfig config = configWithDelay(0.008, 2048);
    config.targetSpl = 94.0;
    const FunctionTarget target = linkwitzRiley(IirFilter::HighPass);
    const auto fir = FirFilter::buildCrossover(measurement, measurementGrid, config, target, DefaultGrid);

    const double level = std::pow(10.0, 94.0 / 20.0) * 2e-5;
    EXPECT_NEAR(level, 1.0024, 1e-4);
    for (const double hz : {1000.0, 1500.0, 3000.0, 6000.0, 10000.0}) {
        const double omega = 2 * M_PI * hz;
        const std::complex<double> system = fir->valueAt(omega)
            * std::complex<double>(measurement[int(std::lround(omega / measurementGrid.omegaStep))]);
        EXPECT_NEAR(dB(system), dB(level * target.valueAt(omega)), 0.5) << hz;
        EXPECT_LT(std::abs(std::arg(system * std::polar(1.0, omega * 0.008))), 0.1) << hz;
    }
    // The window's tapers sit around the FIR's own share of the delay.
    const arma::cx_vec resampled = resample(measurement, measurementGrid, crossoverDesignGrid(DefaultGrid));
    const arma::fvec expectedWindow = smartWindow(2048, 48000.0 * 0.008 - curveOffset_samples(resampled));
    EXPECT_TRUE(arma::approx_equal(fir->getWindowCoeffs(), expectedWindow, "absdiff", 0.0f));
}

// Without equalisation the level, smoothing and low-pass settings play no part, and the window peak is at the
// whole target delay.
TEST(FirCrossover, WithoutEqualisationMeasurementSettingsAreIgnored)
{
    const FunctionTarget target = linkwitzRiley(IirFilter::LowPass);
    const CrossoverConfig plain = configWithDelay(0.004, 512);
    const auto reference = FirFilter::buildCrossover({}, DefaultGrid, plain, target, DefaultGrid);
    EXPECT_TRUE(arma::approx_equal(reference->getWindowCoeffs(), smartWindow(512, 48000.0 * 0.004), "absdiff", 0.0f));

    CrossoverConfig other = plain;
    other.targetSpl = 110.0;
    other.smoothingOctFraction = 12.0;
    other.lowPassOnly = true;
    CrossoverConfig off = other;
    off.equalizeMeasurement = false;
    const ComplexFloatVector measurement = smoothMeasurement(DefaultGrid);
    for (const auto &fir : {FirFilter::buildCrossover({}, DefaultGrid, other, target, DefaultGrid),
                            FirFilter::buildCrossover(measurement, DefaultGrid, off, target, DefaultGrid)})
        EXPECT_TRUE(arma::approx_equal(fir->getFirCoeffs(), reference->getFirCoeffs(), "absdiff", 0.0f));
}

struct WindowCase
{
    double delaySamples;
    bool irWindowing;
    float rising;
    float falling;
};

class FirCrossoverWindow : public ::testing::TestWithParam<WindowCase>
{
};

TEST_P(FirCrossoverWindow, TapersFollowThePeak)
{
    const WindowCase c = GetParam();
    CrossoverConfig config = configWithDelay(c.delaySamples / 48000.0, 256);
    config.irWindowing = c.irWindowing;
    const auto fir = FirFilter::buildCrossover({}, DefaultGrid, config, linkwitzRiley(IirFilter::LowPass), DefaultGrid);
    const arma::fvec expected = c.irWindowing ? asymTukey(256, c.rising, c.falling) : arma::fvec(256, arma::fill::ones);
    EXPECT_TRUE(arma::approx_equal(fir->getWindowCoeffs(), expected, "absdiff", 1e-6f));
}

INSTANTIATE_TEST_SUITE_P(Positions, FirCrossoverWindow,
                         ::testing::Values(WindowCase {-48000.0, true, 0.0f, 0.5f}, // the default delay of -1 s
                                           WindowCase {0.0, true, 0.0f, 0.5f}, WindowCase {300.0, true, 0.5f, 0.0f},
                                           WindowCase {128.0, true, 0.25f, 0.25f},
                                           WindowCase {128.0, false, 0.0f, 0.0f}));

// A flat measurement of unit magnitude whose first bins are given.
ComplexFloatVector flatMeasurement(std::initializer_list<float> head, float rest)
{
    ComplexFloatVector m(8193, rest);
    int k = 0;
    for (const float v : head)
        m[k++] = v;
    return m;
}

TEST(FirCrossover, LowPassOnlyRaisesTheRollOff)
{
    const FunctionTarget target([](double) { return 1.0; });
    CrossoverConfig config = configWithDelay(0.002, 256);
    config.lowPassOnly = true;

    // The second bin already exceeds the threshold: only bin 0 is raised to it.
    const CrossoverSpectra raised
        = crossoverSpectra(flatMeasurement({0.0f}, 1.0f), DefaultGrid, config, target, DefaultGrid);
    config.lowPassOnly = false;
    const CrossoverSpectra manual = crossoverSpectra(flatMeasurement({float(1.0 / 3.1627767086029053)}, 1.0f),
                                                     DefaultGrid, config, target, DefaultGrid);
    EXPECT_TRUE(arma::approx_equal(raised.measurementModel, manual.measurementModel, "reldiff", 1e-6));

    // Nothing above bin 0 exceeds the threshold: every bin becomes it.
    config.lowPassOnly = true;
    const CrossoverSpectra all
        = crossoverSpectra(flatMeasurement({1.0f}, 0.001f), DefaultGrid, config, target, DefaultGrid);
    for (arma::uword k = 0; k < all.measurementModel.n_elem; k += 97)
        ASSERT_NEAR(std::abs(all.measurementModel[k]), 1.0 / 3.1627767086029053, 1e-9) << k;
}

TEST(FirCrossover, MeasurementModelIsSmoothedFlooredAndKeepsPhase)
{
    const FunctionTarget target([](double) { return 1.0; });
    ComplexFloatVector m = flatMeasurement({}, 1.0f);
    for (int k = 0; k < m.size(); ++k)
        m[k] = std::polar(k > 4000 ? 0.0001f : 1.0f, -0.3f);
    m[100] = 0.0f;
    const CrossoverSpectra s = crossoverSpectra(m, DefaultGrid, configWithDelay(0.002), target, DefaultGrid);
    // A silent bin contributes its smoothed magnitude with phase 0.
    EXPECT_EQ(s.measurementModel[100].imag(), 0.0);
    EXPECT_GT(s.measurementModel[100].real(), 0.9);
    EXPECT_NEAR(std::arg(s.measurementModel[50]), -0.3, 1e-6);
    // Nothing stays more than 40 dB below the maximum.
    EXPECT_NEAR(std::abs(s.measurementModel[8000]), 0.01, 1e-9);
}

// Dividing by a silent measurement would give a filter of infinities; it is refused instead.
TEST(FirCrossover, RefusesSilentMeasurementAndBadTapCounts)
{
    const FunctionTarget target([](double) { return 1.0; });
    EXPECT_THROW(
        FirFilter::buildCrossover(flatMeasurement({}, 0.0f), DefaultGrid, configWithDelay(0.002), target, DefaultGrid),
        std::invalid_argument);
    EXPECT_THROW(FirFilter::buildCrossover({}, DefaultGrid, configWithDelay(0.002, -1), target, DefaultGrid),
                 std::invalid_argument);
    EXPECT_THROW(FirFilter::buildCrossover({}, DefaultGrid, configWithDelay(0.002, 16385), target, DefaultGrid),
                 std::length_error);
    EXPECT_EQ(FirFilter::buildCrossover({}, DefaultGrid, configWithDelay(0.002, 16384), target, DefaultGrid)
                  ->getFirCoeffs()
                  .n_elem,
              16384u);
}

struct NonFiniteCase
{
    const char *name;
    bool inMeasurement; // else in the target
    float value;
};

std::ostream &operator<<(std::ostream &os, const NonFiniteCase &c)
{
    return os << c.name;
}

class FirCrossoverNonFinite : public ::testing::TestWithParam<NonFiniteCase>
{
};

// One value that is no number, in a measurement of a damaged project or in the target, spreads through the
// transforms into every coefficient: such a filter would silence or wreck the output, so no filter is made.
TEST_P(FirCrossoverNonFinite, OneBadBinGivesNoFilter)
{
    const NonFiniteCase &c = GetParam();
    ComplexFloatVector measurement = smoothMeasurement(DefaultGrid);
    const int bad = binOf(3000.0);
    if (c.inMeasurement)
        measurement[bad] = {c.value, 0.0f};
    const FunctionTarget target([&c, bad](double omega) {
        const bool hit = !c.inMeasurement && std::lround(omega / DefaultGrid.omegaStep) == bad;
        return hit ? std::complex<double>(c.value, 0.0) : std::complex<double>(1.0, 0.0);
    });
    EXPECT_THROW(FirFilter::buildCrossover(measurement, DefaultGrid, configWithDelay(0.005), target, DefaultGrid),
                 std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Values, FirCrossoverNonFinite,
                         ::testing::Values(NonFiniteCase {"nan_measured", true, std::nanf("")},
                                           NonFiniteCase {"infinite_measured", true, INFINITY},
                                           NonFiniteCase {"nan_target", false, std::nanf("")}),
                         [](const ::testing::TestParamInfo<NonFiniteCase> &info) { return info.param.name; });

TEST(FirCrossover, ZeroTapsGiveSilentFilter)
{
    for (const bool optimise : {false, true}) {
        CrossoverConfig config = configWithDelay(0.002, 0);
        config.useOptimizer = optimise;
        const auto fir
            = FirFilter::buildCrossover({}, DefaultGrid, config, linkwitzRiley(IirFilter::LowPass), DefaultGrid);
        EXPECT_EQ(fir->getFirCoeffs().n_elem, 0u);
        for (const auto &v : fir->getVector())
            ASSERT_EQ(v, std::complex<float>(0.0f));
    }
}

// Designs of several outputs run at once on worker threads and give what they give alone.
TEST(FirCrossover, ConcurrentDesignsMatchSequentialOnes)
{
    const FunctionTarget low = linkwitzRiley(IirFilter::LowPass);
    const FunctionTarget high = linkwitzRiley(IirFilter::HighPass);
    const ComplexFloatVector measurement = smoothMeasurement(DefaultGrid);
    const CrossoverConfig config = configWithDelay(0.005, 512);
    std::vector<arma::fvec> alone;
    for (int i = 0; i < 4; ++i)
        alone.push_back(FirFilter::buildCrossover(measurement, DefaultGrid, config, i % 2 ? high : low, DefaultGrid)
                            ->getFirCoeffs());
    std::vector<arma::fvec> together(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            together[i] = FirFilter::buildCrossover(measurement, DefaultGrid, config, i % 2 ? high : low, DefaultGrid)
                              ->getFirCoeffs();
        });
    for (auto &t : threads)
        t.join();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(arma::approx_equal(together[i], alone[i], "absdiff", 0.0f)) << i;
}

} // namespace
