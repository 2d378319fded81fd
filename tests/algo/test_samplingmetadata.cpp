/*
 * Checks how a frequency grid derives its bin spacing and time-signal length from a sample rate
 * and a bin count, and how a delay becomes the grid's time offset. The spacing is pi * rate /
 * (bins - 1), which puts the last bin at half the sample rate, and the time signal has 2 * (bins -
 * 1) samples. One parameterised test runs over ordinary and degenerate grids. The offset tests
 * confirm that rate and bin count survive while the spacing is worked out again.
 */
#include "algo/samplingmetadata.h"
#include "tools/unitconverters.h"

#include <gtest/gtest.h>

#include <cmath>

using QelAlgo::SamplingMetaData;

namespace {

TEST(SamplingMetaData, DefaultGrid)
{
    const SamplingMetaData g;
    EXPECT_EQ(g.sampleRate, 48000.0);
    EXPECT_EQ(g.nSamples(), 8193u);
    EXPECT_DOUBLE_EQ(g.omegaStep, 18.407769454627694);
    EXPECT_EQ(g.timeOffset_ms, 0.0);
    EXPECT_EQ(g.nSamplesTimeDomain(), 16384u);
    // The last bin is the Nyquist frequency, bin 1 about 2.93 Hz.
    EXPECT_DOUBLE_EQ(8192 * g.omegaStep, M_PI * 48000.0);
    EXPECT_DOUBLE_EQ(8192 * g.omegaStep / (2 * M_PI), 24000.0);
    EXPECT_NEAR(g.omegaStep / (2 * M_PI), 2.93, 0.005);
}

struct GridCase
{
    double rate;
    std::uint64_t bins;
    // Follows the sign of the rate, which is not rejected when negative: -1 Hz with 8193 bins
    // gives -pi / 8192.
    double omegaStep;
    std::uint64_t timeDomain;
};

class SamplingMetaDataGrid : public testing::TestWithParam<GridCase>
{
};

TEST_P(SamplingMetaDataGrid, StepAndTimeDomainLength)
{
    const GridCase &c = GetParam();
    const SamplingMetaData g(c.rate, c.bins);
    EXPECT_EQ(g.sampleRate, c.rate);
    EXPECT_EQ(g.nSamples(), c.bins);
    EXPECT_DOUBLE_EQ(g.omegaStep, c.omegaStep);
    EXPECT_EQ(g.timeOffset_ms, 0.0);
    EXPECT_EQ(g.nSamplesTimeDomain(), c.timeDomain);
}

// Grids of fewer than two bins have no spacing: step 0 and no time signal. 48000 Hz with 0 bins is the empty grid
// of results not computed yet.
INSTANTIATE_TEST_SUITE_P(SamplingMetaData, SamplingMetaDataGrid,
                         testing::Values(GridCase {44100.0, 4097, M_PI * 44100.0 / 4096, 8192},
                                         GridCase {96000.0, 16385, M_PI * 96000.0 / 16384, 32768},
                                         GridCase {48000.0, 2, M_PI * 48000.0, 2},
                                         GridCase {-1.0, 8193, -M_PI / 8192, 16384}, GridCase {48000.0, 1, 0.0, 0},
                                         GridCase {48000.0, 0, 0.0, 0}));

TEST(SamplingMetaData, WithOffsetSetsOffsetAndRecomputesStep)
{
    SamplingMetaData g(44100.0, 4097);
    g.timeOffset_ms = 5.0;
    g.omegaStep = 1.0; // stale; the result's step comes from rate and bin count

    // The first argument counts in seconds: 0.01 becomes 10 ms and replaces the 5 ms set above
    // instead of adding to it.
    const SamplingMetaData r = QelAlgo::withOffset(UnitConverters::DelayTime(0.01, 20.0, 48000.0), g);
    EXPECT_DOUBLE_EQ(r.timeOffset_ms, 10.0);
    EXPECT_EQ(r.sampleRate, 44100.0);
    EXPECT_EQ(r.nSamples(), 4097u);
    EXPECT_DOUBLE_EQ(r.omegaStep, M_PI * 44100.0 / 4096);
}

TEST(SamplingMetaData, WithOffsetOfDefaultGridKeepsGrid)
{
    const SamplingMetaData g;
    const SamplingMetaData r = QelAlgo::withOffset(UnitConverters::DelayTime(1.0 / 343.57, 20.0, 48000.0), g);
    EXPECT_EQ(r.sampleRate, g.sampleRate);
    EXPECT_EQ(r.nSamples(), g.nSamples());
    EXPECT_EQ(r.omegaStep, g.omegaStep);
    EXPECT_DOUBLE_EQ(r.timeOffset_ms, 1000.0 / 343.57);
}

} // namespace
