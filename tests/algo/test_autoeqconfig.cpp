#include "algo/autoeqconfig.h"
#include "algo/targetresponse.h"
#include "autoeqtesthelpers.h"
#include "filtertesthelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

using FilterTestHelpers::omegaOf;
using QelAlgo::AutoEqConfig;
using QelAlgo::IirFilter;
using QelAlgo::SamplingMetaData;
using QelAlgo::TargetResponse;

using AutoEqTestHelpers::plainConfig;

namespace {

struct SlopeCase
{
    double slopeDbOctave;
    double hz;
    double expected;
};

class TargetSlope : public testing::TestWithParam<SlopeCase>
{
};

TEST_P(TargetSlope, TiltPassesOneKilohertzAtUnity)
{
    AutoEqConfig c = plainConfig();
    c.slopeDbOctave = GetParam().slopeDbOctave;
    const TargetResponse target(c, SamplingMetaData());
    const double v = target.valueAtSlopeOnly(omegaOf(GetParam().hz));
    if (std::isinf(GetParam().expected))
        EXPECT_TRUE(std::isinf(v) && v > 0);
    else
        EXPECT_NEAR(v, GetParam().expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Slopes, TargetSlope,
                         testing::Values(SlopeCase {0.0, 0.0, 1.0}, SlopeCase {0.0, 5000.0, 1.0},
                                         SlopeCase {-3.0, 1000.0, 1.0},
                                         SlopeCase {-3.0, 2000.0, std::pow(10.0, -3.0 / 20)},
                                         SlopeCase {-3.0, 250.0, std::pow(10.0, 6.0 / 20)},
                                         SlopeCase {6.0, 500.0, std::pow(10.0, -6.0 / 20)}, SlopeCase {6.0, 0.0, 0.0},
                                         SlopeCase {-3.0, 0.0, std::numeric_limits<double>::infinity()}));

TEST(TargetResponse, BandLimitsAreTheProductOfTheirFilters)
{
    AutoEqConfig c = plainConfig();
    c.lowCutOffFilterChar = IirFilter::Butterworth;
    c.lowCutOffFreq = 40.0;
    c.lowCutOffOrder = 2;
    c.highCutOffFilterChar = IirFilter::LinkwitzRiley;
    c.highCutOffFreq = 16000.0;
    c.highCutOffOrder = 4;
    c.slopeDbOctave = -1.5;
    const SamplingMetaData grid;
    const TargetResponse target(c, grid);
    const IirFilter hp(40.0, IirFilter::HighPass, IirFilter::Butterworth, 2, grid);
    const IirFilter lp(16000.0, IirFilter::LowPass, IirFilter::LinkwitzRiley, 4, grid);

    EXPECT_NEAR(target.valueAtWithoutSlope(omegaOf(40.0)), 1 / std::sqrt(2.0), 1e-3);
    for (double hz : {20.0, 40.0, 100.0, 1000.0, 16000.0, 20000.0}) {
        const double w = omegaOf(hz);
        const std::complex<double> expected
            = hp.valueAt(w) * lp.valueAt(w) * std::pow(hz / 1000.0, -1.5 / (20 * std::log10(2.0)));
        const std::complex<double> got = target.complexValueAt(w);
        EXPECT_NEAR(got.real(), expected.real(), 1e-9 * std::abs(expected) + 1e-15) << hz;
        EXPECT_NEAR(got.imag(), expected.imag(), 1e-9 * std::abs(expected) + 1e-15) << hz;
        EXPECT_NEAR(target.valueAt(w), std::abs(expected), 1e-9 * std::abs(expected)) << hz;
        EXPECT_NEAR(target.valueAtWithoutSlope(w), std::abs(hp.valueAt(w) * lp.valueAt(w)), 1e-12) << hz;
    }
}

TEST(TargetResponse, NotANumberBecomesZero)
{
    // A rising tilt is 0 at 0 Hz, the high pass too; a falling tilt is infinite there and 0 * inf is not a number.
    AutoEqConfig c = plainConfig();
    c.lowCutOffFreq = 40.0;
    c.lowCutOffOrder = 2;
    c.slopeDbOctave = -3.0;
    const TargetResponse target(c, SamplingMetaData());
    EXPECT_EQ(target.complexValueAt(0.0), std::complex<double>(0.0, 0.0));
    EXPECT_EQ(target.valueAt(0.0), 0.0);
}

std::vector<float> flat(std::size_t n, float level)
{
    return std::vector<float>(n, level);
}

class ModelOfFlatCurve : public testing::TestWithParam<float>
{
};

TEST_P(ModelOfFlatCurve, IsUnityAtAnyLevel)
{
    AutoEqConfig c = plainConfig();
    c.logSmoothBwOctFraction = 3.0;
    const SamplingMetaData grid;
    const arma::vec model = c.computeModelCurve(flat(grid.nSamples(), GetParam()), grid, grid.sampleRate);
    ASSERT_EQ(model.n_elem, grid.nSamples());
    EXPECT_NEAR(model.min(), 1.0, 1e-6);
    EXPECT_NEAR(model.max(), 1.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Levels, ModelOfFlatCurve, testing::Values(1e-3f, 1.0f, 250.0f));

// The reference is the mean level from 750 Hz up to below 1500 Hz. A curve louder inside that band than outside
// needs no correction inside and a cut of the level ratio outside; the first and last bins of the band show its edges.
struct ReferenceBandCase
{
    double sampleRate;
    std::uint64_t nBins;
    std::size_t firstBin; // first bin at or above 750 Hz
    std::size_t endBin; // first bin at or above 1500 Hz
    float outsideLevel;
};

class AutoEqReferenceBand : public testing::TestWithParam<ReferenceBandCase>
{
};

TEST_P(AutoEqReferenceBand, OutsideTheBandIsCutToTheReference)
{
    const ReferenceBandCase &c = GetParam();
    const SamplingMetaData grid(c.sampleRate, c.nBins);
    std::vector<float> curve = flat(grid.nSamples(), c.outsideLevel);
    for (std::size_t i = c.firstBin; i < c.endBin; ++i)
        curve[i] = 1.0f;
    const arma::vec model = plainConfig().computeModelCurve(curve, grid, grid.sampleRate);
    EXPECT_NEAR(model(c.firstBin - 1), 1.0 / c.outsideLevel, 1e-12);
    EXPECT_NEAR(model(c.firstBin), 1.0, 1e-12);
    EXPECT_NEAR(model(c.endBin - 1), 1.0, 1e-12);
    EXPECT_NEAR(model(c.endBin), 1.0 / c.outsideLevel, 1e-12);
}

// The default grid has 2.9296875 Hz a bin, 96 kHz with 2049 bins 23.4375 Hz.
INSTANTIATE_TEST_SUITE_P(Grids, AutoEqReferenceBand,
                         testing::Values(ReferenceBandCase {48000.0, 8193, 256, 512, 2.0f},
                                         ReferenceBandCase {96000.0, 2049, 32, 64, 4.0f}));

TEST(AutoEqModel, SmoothsOverAnOctaveEachSide)
{
    // Octave smoothing averages bins 500 to 2000 for bin 1000: one zero among 1501 values.
    AutoEqConfig c = plainConfig();
    c.logSmoothBwOctFraction = 1.0;
    const SamplingMetaData grid;
    std::vector<float> curve = flat(grid.nSamples(), 1.0f);
    curve[1000] = 0.0f;
    const arma::vec model = c.computeModelCurve(curve, grid, grid.sampleRate);
    EXPECT_NEAR(model(1000), 1501.0 / 1500.0, 1e-12);
    EXPECT_NEAR(model(0), 1.0, 1e-12); // bin 0 is its own window
    EXPECT_NEAR(model(3000), 1.0, 1e-12); // the zero lies outside its window (1500 ... 6000)
}

TEST(AutoEqModel, LimitsBoostAndCut)
{
    // Zeros, infinities and NaN in the curve count as 0 and ask for an unbounded boost; all are held at +6 dB.
    AutoEqConfig c = plainConfig();
    c.maxBoostDb = 6.0;
    const SamplingMetaData grid;
    std::vector<float> curve = flat(grid.nSamples(), 1.0f);
    curve[100] = 0.0f;
    curve[101] = std::numeric_limits<float>::infinity();
    curve[102] = std::numeric_limits<float>::quiet_NaN();
    curve[103] = 0.1f; // 20 dB boost wanted
    curve[104] = 10.0f; // 20 dB cut wanted
    curve[105] = 1.5f; // within the limits
    curve[106] = -1.6f; // a magnitude is taken of any sign
    const arma::vec model = c.computeModelCurve(curve, grid, grid.sampleRate);
    const double b = std::pow(10.0, 6.0 / 20);
    for (arma::uword i : {100u, 101u, 102u, 103u})
        EXPECT_NEAR(model(i), b, 1e-12) << i;
    EXPECT_NEAR(model(104), 1 / b, 1e-12);
    EXPECT_NEAR(model(105), 1 / 1.5, 1e-7);
    EXPECT_NEAR(model(106), 1 / 1.6, 1e-7);
    EXPECT_GE(model.min(), 1 / b - 1e-15);
    EXPECT_LE(model.max(), b + 1e-15);
}

TEST(AutoEqModel, TiltAndBandLimitsApplyAfterTheLimit)
{
    AutoEqConfig c = plainConfig();
    c.maxBoostDb = 3.0;
    c.slopeDbOctave = -3.0;
    c.lowCutOffFreq = 100.0;
    c.lowCutOffOrder = 4;
    c.lowCutOffFilterChar = IirFilter::LinkwitzRiley;
    const SamplingMetaData grid;
    const arma::vec model = c.computeModelCurve(flat(grid.nSamples(), 1.0f), grid, grid.sampleRate);
    const TargetResponse target(c, grid);
    const double b = std::pow(10.0, 3.0 / 20);
    for (arma::uword k : {1u, 10u, 34u, 341u, 683u, 5000u}) {
        const double w = k * grid.omegaStep;
        const double tilted = std::min(std::max(target.valueAtSlopeOnly(w), 1 / b), b);
        EXPECT_NEAR(model(k), tilted * target.valueAtWithoutSlope(w), 1e-12) << k;
    }
    // Far below the high pass the band limit pulls the model below the largest cut.
    EXPECT_LT(model(2), 1 / b);
}

TEST(AutoEqModel, RateSetsTheModelLength)
{
    const SamplingMetaData grid;
    const std::vector<float> curve = flat(grid.nSamples(), 1.0f);
    EXPECT_EQ(plainConfig().computeModelCurve(curve, grid, 24000.0).n_elem, 4097u);
    EXPECT_EQ(plainConfig().computeModelCurve(curve, grid, grid.sampleRate).n_elem, 8193u);
}

TEST(AutoEqModel, CurveThatStopsBelow1500HzThrows)
{
    const SamplingMetaData grid;
    EXPECT_THROW(plainConfig().computeModelCurve(flat(400, 1.0f), grid, grid.sampleRate), std::out_of_range);
    // 512 bins reach up to bin 511 (1497 Hz), the last of the band: enough.
    EXPECT_EQ(plainConfig().computeModelCurve(flat(512, 1.0f), grid, grid.sampleRate).n_elem, 512u);
    EXPECT_THROW(plainConfig().computeModelCurve(flat(511, 1.0f), grid, grid.sampleRate), std::out_of_range);
    // A grid of one bin has no spacing.
    EXPECT_THROW(plainConfig().computeModelCurve(flat(1, 1.0f), SamplingMetaData(48000.0, 1), 48000.0),
                 std::out_of_range);
}

} // namespace
