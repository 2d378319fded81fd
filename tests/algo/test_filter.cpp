/*
 * Tests what the filter base class provides to a subclass that defines only valueAt: sampling the
 * response on the grid, and keeping that grid. The small ramp filter encodes the frequency in its
 * values, so a wrong bin shows at once.
 */
#include "algo/filter.h"

#include <gtest/gtest.h>

using QelAlgo::SamplingMetaData;

namespace {

// A response from which each bin's angular frequency can be read back.
class RampFilter : public QelAlgo::Filter
{
public:
    explicit RampFilter(const SamplingMetaData &meta)
        : Filter(meta)
    {
    }
    // Dividing by 3 gives doubles that mostly have no exact float form, which makes the rounding
    // in the sampled vector visible.
    std::complex<double> valueAt(double omega) const override { return {omega / 3.0, -1.0 / 3.0 - omega}; }
};

TEST(Filter, DefaultSamplingEvaluatesEveryBinRoundedToFloat)
{
    const SamplingMetaData grid(1000.0, 11);
    const RampFilter f(grid);
    const QelAlgo::ComplexFloatVector v = f.getVector();
    ASSERT_EQ(v.size(), 11);
    for (int k = 0; k < v.size(); ++k) {
        const double omega = k * grid.omegaStep;
        EXPECT_EQ(v[k].real(), static_cast<float>(omega / 3.0)) << k;
        EXPECT_EQ(v[k].imag(), static_cast<float>(-1.0 / 3.0 - omega)) << k;
    }
    EXPECT_EQ(v, QelAlgo::sampleFilterOnGrid(f));
}

TEST(Filter, DefaultSamplingIgnoresTimeOffset)
{
    SamplingMetaData shifted(1000.0, 11);
    shifted.timeOffset_ms = 12.5;
    // Both grids differ only in the offset, so equal vectors show that the default sampling
    // applies no delay phase.
    EXPECT_EQ(RampFilter(shifted).getVector(), RampFilter(SamplingMetaData(1000.0, 11)).getVector());
}

TEST(Filter, DefaultSamplingOfGridWithoutBinsIsEmpty)
{
    EXPECT_TRUE(RampFilter(SamplingMetaData(48000.0, 0)).getVector().isEmpty());
}

TEST(Filter, KeepsItsGrid)
{
    SamplingMetaData grid(96000.0, 16385);
    grid.timeOffset_ms = 3.0;
    const RampFilter f(grid);
    EXPECT_EQ(f.samplingMetaData().sampleRate, 96000.0);
    EXPECT_EQ(f.samplingMetaData().nSamples(), 16385u);
    EXPECT_EQ(f.samplingMetaData().omegaStep, grid.omegaStep);
    EXPECT_EQ(f.samplingMetaData().timeOffset_ms, 3.0);
}

} // namespace
