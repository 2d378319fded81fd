/*
 * Tests looking up a measured curve by angular frequency. A curve of five distinct values on a
 * known grid goes into the filter; each lookup is compared with the bin it should hit, and
 * frequencies beyond the bins have to throw. Further cases read the curve back, use an empty
 * curve, and pass a curve that does not fit its grid.
 */
#include "algo/measuredfilter.h"

#include <gtest/gtest.h>

#include <stdexcept>

using QelAlgo::ComplexCurve;
using QelAlgo::ComplexFloatVector;
using QelAlgo::MeasuredFilter;
using QelAlgo::SamplingMetaData;

namespace {

ComplexCurve fiveBins()
{
    SamplingMetaData grid(48000.0, 5);
    grid.timeOffset_ms = 2.0;
    const ComplexFloatVector v {{1.0f, 0.5f}, {2.0f, -1.0f}, {3.0f, 0.25f}, {4.0f, 0.0f}, {5.0f, -5.0f}};
    return {v, grid};
}

struct BinCase
{
    double binsOfOmega; // omega in units of the grid's step
    int bin; // expected bin, -1 for out of range
};

class MeasuredFilterLookup : public testing::TestWithParam<BinCase>
{
};

TEST_P(MeasuredFilterLookup, NearestBinHalvesAwayFromZero)
{
    const ComplexCurve curve = fiveBins();
    const MeasuredFilter f(curve);
    const double omega = GetParam().binsOfOmega * curve.second.omegaStep;
    if (GetParam().bin < 0) {
        EXPECT_THROW(f.valueAt(omega), std::out_of_range);
    } else {
        const std::complex<float> expected = curve.first[GetParam().bin];
        EXPECT_EQ(f.valueAt(omega), std::complex<double>(expected.real(), expected.imag()));
    }
}

// 2.5 steps round up to bin 3, while 4.5 would give bin 5, one past the last, and -0.5 would give
// -1. 1e300 and NaN fit no integer type, so the range has to be settled before the rounded value
// becomes an index.
INSTANTIATE_TEST_SUITE_P(MeasuredFilter, MeasuredFilterLookup,
                         testing::Values(BinCase {0.0, 0}, BinCase {2.49, 2}, BinCase {2.5, 3}, BinCase {3.0, 3},
                                         BinCase {4.49, 4}, BinCase {4.5, -1}, BinCase {-0.4, 0}, BinCase {-0.5, -1},
                                         BinCase {-3.0, -1}, BinCase {1e300, -1},
                                         BinCase {std::numeric_limits<double>::quiet_NaN(), -1}));

TEST(MeasuredFilter, GetVectorIsTheStoredCurveOnItsGrid)
{
    const ComplexCurve curve = fiveBins();
    const MeasuredFilter f(curve);
    EXPECT_EQ(f.getVector(), curve.first);
    EXPECT_EQ(f.samplingMetaData().nSamples(), 5u);
    EXPECT_EQ(f.samplingMetaData().omegaStep, curve.second.omegaStep);
    EXPECT_EQ(f.samplingMetaData().timeOffset_ms, 2.0);
}

TEST(MeasuredFilter, EmptyCurveHasNoValues)
{
    const MeasuredFilter f(ComplexCurve(ComplexFloatVector(), SamplingMetaData(48000.0, 0)));
    EXPECT_TRUE(f.getVector().isEmpty());
    EXPECT_THROW(f.valueAt(0.0), std::out_of_range);
}

TEST(MeasuredFilterDeathTest, CurveLengthMustMatchGrid)
{
    // Four values on a grid of five points must end the process. The expected text is a regular
    // expression, hence the escaped parentheses.
    const ComplexCurve bad(ComplexFloatVector(4), SamplingMetaData(48000.0, 5));
    EXPECT_DEATH(MeasuredFilter {bad}, "curve.first.size\\(\\) == curve.second.nSamples\\(\\)");
}

} // namespace
