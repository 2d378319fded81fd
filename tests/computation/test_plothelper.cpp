/*
 * Checks the conversion of complex curves into plottable frequencies, levels and phases in
 * degrees, and the group delay derived from the result. Curves come either as values with explicit
 * frequencies or as evenly spaced bins with sampling data, which may carry a time offset. The
 * group delay is the negative phase step between neighbouring points divided by their distance, so
 * it has one value fewer than the curve and each value sits midway between two points.
 */
#include "computation/plothelper.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

using cd = std::complex<double>;
using cf = std::complex<float>;
using Irregular = QPair<QVector<cd>, QVector<double>>;

// The absolute path takes 2e-5 as 0 dB, so a value of 1 gives 20 * log10(50000) = 93.98 dB, and it
// replaces zero by DBL_MIN to keep the level finite. The relative path takes 1 as 0 dB and lets
// zero become minus infinity.
TEST(PlotHelper, LevelsOfOneAndZeroOnTheAbsoluteAndRelativePaths)
{
    const Irregular curve {{cd(1.0), cd(0.0), cd(0.0, -1.0)}, {100.0, 200.0, 300.0}};
    const PlotHelper::Plottable absolute = PlotHelper::prepareIrregularCurveForPlotting(curve);
    const PlotHelper::Plottable relative = PlotHelper::splitEqCurveForPlotting(curve);
    for (const PlotHelper::Plottable &p : {absolute, relative})
        EXPECT_EQ(p.frequencies, curve.second);

    EXPECT_NEAR(absolute.amplitudes[0], 93.9794, 1e-4);
    EXPECT_DOUBLE_EQ(absolute.amplitudes[1], 20.0 * std::log10(DBL_MIN / 2e-5));
    EXPECT_NEAR(absolute.amplitudes[1], -6059.07, 0.01);
    EXPECT_DOUBLE_EQ(relative.amplitudes[0], 0.0);
    EXPECT_EQ(relative.amplitudes[1], -std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(relative.amplitudes[2], 0.0);
    EXPECT_DOUBLE_EQ(absolute.phases[2], -90.0);
    EXPECT_DOUBLE_EQ(relative.phases[2], -90.0);
}

QelAlgo::ComplexCurve constantCurve(cf value, double offset_ms, std::uint64_t bins = 8193)
{
    // Bins run from 0 Hz to half the sampling rate, so 8193 of them at 48 kHz lie 24000 / 8192 =
    // 2.9296875 Hz apart.
    QelAlgo::ComplexCurve curve {QelAlgo::ComplexFloatVector(int(bins), value), QelAlgo::SamplingMetaData(48000.0, bins)};
    curve.second.timeOffset_ms = offset_ms;
    return curve;
}


TEST(PlotHelper, SampledCurveFrequenciesAndFirstBin)
{
    const PlotHelper::Plottable p = PlotHelper::prepareComplexCurveForPlotting(constantCurve(cf(2e-5f), 0.0));
    ASSERT_EQ(p.frequencies.size(), 8193);
    EXPECT_EQ(p.amplitudes.size(), 8193);
    EXPECT_DOUBLE_EQ(p.frequencies[1], 2.9296875);
    // Bin 0 stands for 0 Hz but is given a hundredth of the bin spacing, which has a logarithm.
    EXPECT_DOUBLE_EQ(p.frequencies[0], 2.9296875 / 100.0);
    EXPECT_DOUBLE_EQ(p.frequencies[8192], 24000.0);
    EXPECT_NEAR(p.amplitudes[100], 0.0, 1e-5);
    EXPECT_EQ(PlotHelper::groupDelay(p).first.size(), 8192);
}

struct OffsetCase
{
    double offset_ms;
    double frequency;
    double phase; // degrees, for a value of phase 0
};

TEST(PlotHelper, TimeOffsetTurnsThePhaseBack)
{
    // 1 ms is a whole turn at 1 kHz and a quarter at 250 Hz; fmod keeps the sign, so -1 ms at 750 Hz reads -270.
    const OffsetCase cases[] = {
        {1.0, 1000.0, 0.0},
        {1.0, 250.0, 90.0},
        {-1.0, 250.0, -90.0},
        {-1.0, 750.0, -270.0},
        {0.5, 500.0, 90.0},
    };
    for (const OffsetCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset_ms << " ms at " << c.frequency << " Hz");
        // 1 Hz per bin.
        const PlotHelper::Plottable p
            = PlotHelper::prepareComplexCurveForPlotting(constantCurve(cf(1.0f), c.offset_ms, 24001));
        const int k = int(c.frequency);
        ASSERT_NEAR(p.frequencies[k], c.frequency, 1e-9);
        EXPECT_NEAR(p.phases[k], c.phase, 1e-9);
        // The turn of bin 0 is that of 0 Hz, not of the 0.01 Hz it is plotted at, so it is exactly
        // zero.
        EXPECT_EQ(p.phases[0], 0.0);
    }
}

TEST(PlotHelper, PureDelayHasItsGroupDelayEverywhere)
{
    const double tau_ms = 2.0;
    Irregular curve;
    // The points span 20 to about 79 Hz, where 2 ms turn the phase by less than 57 degrees in
    // total, so no wrap occurs.
    for (int i = 0; i < 200; ++i) {
        const double f = 20.0 * std::exp(i / 145.0);
        curve.second << f;
        curve.first << std::polar(1.0, -2 * M_PI * f * tau_ms / 1000.0);
    }
    const PlotHelper::Plottable p = PlotHelper::splitEqCurveForPlotting(curve);
    const auto delay = PlotHelper::groupDelay(p);
    ASSERT_EQ(delay.first.size(), 199);
    for (int i = 0; i < delay.first.size(); ++i) {
        EXPECT_NEAR(delay.first[i], tau_ms, 1e-9) << i;
        EXPECT_DOUBLE_EQ(delay.second[i], (curve.second[i] + curve.second[i + 1]) / 2.0);
    }
}

// The simulation's 1000-point grid grows to about 138 Hz per step at 20 kHz: a FIR's latency of 10 ms (the default
// target delay) turns the phase by several hundred degrees from one point to the next there.
class PlotHelperLatency : public testing::TestWithParam<double>
{
};

// The last step of the grid is about 135 Hz wide and turns the phase by 49 degrees at 1 ms, 486 at
// 10 ms and 1035 at 21.3 ms. Phases known only within one turn could not give the last two delays
// back.
TEST_P(PlotHelperLatency, ALatencyOnTheSimulationGridHasItsGroupDelayUpTo20kHz)
{
    const double tau_ms = GetParam();
    Irregular curve;
    for (int i = 0; i < 1000; ++i) {
        const double f = 20.0 * std::exp(i / 145.0);
        curve.second << f;
        curve.first << std::polar(1.0, -2 * M_PI * f * tau_ms / 1000.0);
    }
    const auto delay = PlotHelper::groupDelay(PlotHelper::prepareIrregularCurveForPlotting(curve));
    ASSERT_EQ(delay.first.size(), 999);
    for (int i = 0; i < delay.first.size(); ++i)
        ASSERT_NEAR(delay.first[i], tau_ms, 1e-6) << "at " << delay.second[i] << " Hz";
}

INSTANTIATE_TEST_SUITE_P(PlotHelper, PlotHelperLatency, testing::Values(1.0, 10.0, 21.3));

TEST(PlotHelper, GroupDelayStepWindow)
{
    // Steps within [-270, 90] degrees count as they are; one beyond is moved by a turn. 1 Hz apart, so a step of
    // -d degrees is d / 0.36 ms.
    const struct
    {
        double step;
        double delay_ms;
    } cases[] = {{90.0, -250.0}, {91.0, 269.0 / 0.36}, {-270.0, 750.0}, {-271.0, -89.0 / 0.36}, {0.0, 0.0}};
    // A step of 91 becomes 91 - 360 = -269 and reads 747.2 ms, while -271 becomes 89 and reads
    // -247.2 ms.
    for (const auto &c : cases) {
        PlotHelper::Plottable p;
        p.frequencies = {100.0, 101.0};
        p.phases = {0.0, c.step};
        p.amplitudes = {0.0, 0.0};
        const auto delay = PlotHelper::groupDelay(p);
        ASSERT_EQ(delay.first.size(), 1);
        EXPECT_NEAR(delay.first[0], c.delay_ms, 1e-9) << c.step;
        EXPECT_DOUBLE_EQ(delay.second[0], 100.5);
    }
}

TEST(PlotHelper, FewerThanTwoPointsHaveNoGroupDelay)
{
    PlotHelper::Plottable one;
    one.frequencies = {1000.0};
    one.phases = {10.0};
    one.amplitudes = {0.0};
    for (const PlotHelper::Plottable &p : {PlotHelper::Plottable(), one}) {
        const auto delay = PlotHelper::groupDelay(p);
        EXPECT_TRUE(delay.first.isEmpty());
        EXPECT_TRUE(delay.second.isEmpty());
    }
}

// The spacing comes from the sampling data and not from the number of values, so the tenth value
// stays at 26.37 Hz. Its level is 20 dB because 2e-4 is ten times the reference.
TEST(PlotHelper, ACurveWithFewerValuesThanBinsUsesTheValuesItHas)
{
    QelAlgo::ComplexCurve curve = constantCurve(cf(2e-4f), 0.0);
    curve.first.resize(10);
    const PlotHelper::Plottable p = PlotHelper::prepareComplexCurveForPlotting(curve);
    ASSERT_EQ(p.frequencies.size(), 10);
    ASSERT_EQ(p.amplitudes.size(), 10);
    EXPECT_NEAR(p.amplitudes[9], 20.0, 1e-5);
    EXPECT_DOUBLE_EQ(p.frequencies[9], 9 * 2.9296875);
}

} // namespace
