/*
 * Checks that the bypass filter answers with gain * exp(-j * omega * delay), a flat magnitude with
 * a phase falling in proportion to frequency, and pins the results for NaN, infinite and negative
 * parameters. Both parameters are public fields, set after construction and before valueAt is
 * called.
 */
#include "algo/bypassfilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using QelAlgo::BypassFilter;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(BypassFilter, DefaultIsExactlyOneOnTheDefaultGrid)
{
    const BypassFilter f;
    EXPECT_EQ(f.samplingMetaData().sampleRate, 48000.0);
    EXPECT_EQ(f.samplingMetaData().nSamples(), 8193u);
    const QelAlgo::ComplexFloatVector v = f.getVector();
    ASSERT_EQ(v.size(), 8193);
    for (int k = 0; k < v.size(); ++k)
        ASSERT_EQ(v[k], std::complex<float>(1.0f, 0.0f)) << k;
}

TEST(BypassFilter, DelayTurnsPhase)
{
    BypassFilter f;
    f.delay = 0.001;
    f.gain = 2.5;
    // Phase -pi at 500 Hz.
    const std::complex<double> v = f.valueAt(1000 * M_PI);
    EXPECT_DOUBLE_EQ(v.real(), -2.5);
    // The sine of a rounded pi is not quite 0, so the vanishing part needs an absolute tolerance.
    EXPECT_NEAR(v.imag(), 0.0, 1e-12);
    // Phase -pi/2 at 250 Hz.
    const std::complex<double> q = f.valueAt(500 * M_PI);
    EXPECT_NEAR(q.real(), 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(q.imag(), -2.5);
}

struct PolarCase
{
    double gain;
    double delay;
    double omega;
    double re;
    double im;
};

class BypassFilterPolar : public testing::TestWithParam<PolarCase>
{
};

// NaN is unequal even to itself and needs its own branch. EXPECT_EQ treats 0.0 and -0.0 as equal,
// so the sign of a zero is not checked.
void expectSame(double actual, double expected)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << actual;
    else
        EXPECT_EQ(actual, expected);
}

TEST_P(BypassFilterPolar, NonFiniteValues)
{
    const PolarCase &c = GetParam();
    BypassFilter f;
    f.gain = c.gain;
    f.delay = c.delay;
    const std::complex<double> v = f.valueAt(c.omega);
    expectSame(v.real(), c.re);
    expectSame(v.imag(), c.im);
}

// std::polar is undefined for a negative or NaN magnitude and for an infinite angle, so these rows
// fix the outcome. An infinite gain keeps the real part infinite even when the phase is NaN.
INSTANTIATE_TEST_SUITE_P(BypassFilter, BypassFilterPolar,
                         testing::Values(PolarCase {nan, 0.0, 1.0, nan, nan}, // NaN gain
                                         PolarCase {-1.0, 0.0, 1.0, nan, nan}, // negative gain
                                         PolarCase {-0.0, 0.0, 1.0, nan, nan}, // sign bit set
                                         PolarCase {-inf, 0.0, 1.0, nan, nan},
                                         PolarCase {2.0, nan, 1.0, nan, nan}, // NaN phase, finite gain
                                         PolarCase {inf, nan, 1.0, inf, nan}, // NaN phase, infinite gain
                                         PolarCase {2.0, inf, 1.0, nan, nan}, // infinite phase, finite gain
                                         PolarCase {inf, inf, 1.0, inf, nan}, // infinite phase, infinite gain
                                         PolarCase {2.0, inf, 0.0, nan, nan}, // 0 * inf delay: NaN phase
                                         PolarCase {inf, 0.0, 1.0, inf, 0.0}, // inf * sin(-0) would be NaN
                                         PolarCase {0.0, 0.0, 5.0, 0.0, 0.0}, PolarCase {3.0, 0.0, 7.0, 3.0, 0.0}));

} // namespace
