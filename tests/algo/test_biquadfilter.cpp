/*
 * Checks the biquad designs three ways: against transfer functions worked out separately in the s
 * plane, against known magnitudes at the band edges, and through relations such as a cut undoing
 * an equal boost. Responses at one frequency come from valueAt, which takes an angular frequency,
 * while getVector gives the whole grid in single precision. The parameterized suites split the
 * types into those shaped by gain, the bell and shelves, and the plain ones, which must ignore it.
 * The tests share only constants and pure functions, so their order does not matter.
 */
#include "algo/biquadfilter.h"
#include "filtertesthelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using FilterTestHelpers::expectGridMatchesValueAt;
using FilterTestHelpers::omegaOf;
using FilterTestHelpers::thrownText;
using QelAlgo::BiquadFilter;
using QelAlgo::SamplingMetaData;
using Type = BiquadFilter::BiquadType;

namespace {

// Must equal the rate of the default SamplingMetaData grid, because analogPrototype warps with
// this constant while the filters it is compared with take their rate from that grid.
constexpr double fs = 48000.0;

// The argument is a level in decibels and the result the linear amplitude factor: dB(6.0) is about
// 1.995 and dB(-6.0) about 0.501.
double dB(double linear)
{
    return std::pow(10.0, linear / 20.0);
}

TEST(BiquadFilter, FirstOrderLowPassAtQuarterRate)
{
    // A corner at a quarter of the rate makes K = tan(pi / 4) = 1, so b0 = b1 = K / (K + 1) = 0.5
    // and a1 = (K - 1) / (K + 1) = 0.
    const BiquadFilter f(fs / 4, BiquadFilter::LowPass6, 0.7, 0.0, SamplingMetaData());
    const BiquadFilter::Coeffs &c = f.coeffs();
    EXPECT_DOUBLE_EQ(c.b0, 0.5);
    EXPECT_DOUBLE_EQ(c.b1, 0.5);
    // The tangent of a rounded pi / 4 need not be exactly 1, so a1 gets a tolerance. a2 and b2 are
    // compared exactly because a first-order section has no second-order terms.
    EXPECT_NEAR(c.a1, 0.0, 1e-15);
    EXPECT_EQ(c.a2, 0.0);
    EXPECT_EQ(c.b2, 0.0);
    EXPECT_DOUBLE_EQ(f.valueAt(0.0).real(), 1.0);
    EXPECT_EQ(f.valueAt(0.0).imag(), 0.0);
}

TEST(BiquadFilter, KeepsParametersAndGrid)
{
    // Neither the rate nor the bin count is the default, so a filter that fell back on the default
    // grid would be noticed.
    const SamplingMetaData grid(96000.0, 16385);
    const BiquadFilter f(1234.5, BiquadFilter::LowShelf12, 0.9, -4.5, grid);
    EXPECT_EQ(f.frequency(), 1234.5);
    EXPECT_EQ(f.type(), BiquadFilter::LowShelf12);
    EXPECT_EQ(f.quality(), 0.9);
    EXPECT_EQ(f.gain(), -4.5);
    EXPECT_EQ(f.samplingMetaData().sampleRate, 96000.0);
    EXPECT_EQ(f.samplingMetaData().nSamples(), 16385u);
    // calculateCoeffs takes the gain before the quality, the constructor the quality before the
    // gain. Both are plain doubles, so the compiler will not catch a swap.
    const BiquadFilter::Coeffs expected
        = BiquadFilter::calculateCoeffs(BiquadFilter::LowShelf12, 1234.5, -4.5, 0.9, 96000.0);
    // Comparing bytes is stricter than ==, since 0.0 and -0.0 differ here: the constructor has to
    // arrive at the very same bits as the static function.
    EXPECT_EQ(std::memcmp(&f.coeffs(), &expected, sizeof expected), 0);
}

TEST(BiquadFilter, IllegalTypeThrowsText)
{
    // One value below the enumeration and two above it.
    for (int type : {11, -1, 1000}) {
        EXPECT_EQ(thrownText([type] { BiquadFilter(1000.0, Type(type), 1.0, 3.0, SamplingMetaData()); }),
                  "Illegal Biquad Type")
            << type;
    }
}

// The digital response at angular frequency w must be the analog prototype at s = j tan(w / 2fs) / K: that is what
// the bilinear transform with the corner pre-warped to K = tan(pi f / fs) means.
std::complex<double> analogPrototype(Type type, double f, double gain, double Q, double omega)
{
    const double x = M_PI * f / fs;
    const double c = std::cos(x);
    const double K = std::tan(x);
    // The magnitude of the gain makes A at least 1, so the fractions below describe a boost; the
    // sign is dealt with in the final return.
    const double A = dB(std::fabs(gain));
    // At the corner omega / 2fs equals x, so s is j up to rounding. LowPass6 then gives 1 / (1 +
    // j), a magnitude of 0.707.
    const std::complex<double> s(0.0, std::tan(omega / (2 * fs)) / K);
    std::complex<double> num, den;
    switch (type) {
    case BiquadFilter::LowPass6:
        // Types without a gain return directly, so the inversion for negative gains at the end
        // cannot touch them.
        return 1.0 / (s + 1.0);
    case BiquadFilter::LowPass12:
        return 1.0 / (s * s + s / Q + 1.0);
    case BiquadFilter::HighPass6:
        return s / (s + 1.0);
    case BiquadFilter::HighPass12:
        return s * s / (s * s + s / Q + 1.0);
    case BiquadFilter::Bell:
        // The extra 1 / c widens the bell as its centre nears the Nyquist frequency: at 18 kHz c
        // is 0.383, which makes the middle terms 2.6 times larger. The peak stays A whatever Q and
        // c are, because s * s + 1 vanishes at the centre and only the middle terms remain.
        num = s * s + s * A / (Q * c) + 1.0;
        den = s * s + s / (Q * c) + 1.0;
        break;
    case BiquadFilter::LowShelf6:
        num = s + A;
        den = s + 1.0;
        break;
    case BiquadFilter::LowShelf12:
        // At s = 0 the fraction is A / 1 and for large s it tends to 1, which is the low shelf.
        // HighShelf12 puts A on the s * s term instead and so swaps the two ends.
        num = s * s + s * std::sqrt(A) / Q + A;
        den = s * s + s / Q + 1.0;
        break;
    case BiquadFilter::HighShelf6:
        num = A * s + 1.0;
        den = s + 1.0;
        break;
    case BiquadFilter::HighShelf12:
        num = A * s * s + s * std::sqrt(A) / Q + 1.0;
        den = s * s + s / Q + 1.0;
        break;
    case BiquadFilter::Allpass6:
        // On the imaginary axis numerator and denominator are complex conjugates, so only the
        // phase changes. The same holds for Allpass12.
        return (1.0 - s) / (s + 1.0);
    case BiquadFilter::Allpass12:
        return (s * s - s / Q + 1.0) / (s * s + s / Q + 1.0);
    }
    // Turning the fraction over makes a cut the exact reciprocal of the boost: a bell of -6 dB has
    // 1 / 1.995 = 0.501 at its centre.
    return gain < 0 ? den / num : num / den;
}

// The prototype reads quality only for the second-order types and gain only for the bell and
// shelves; in other rows these entries just fill their place. The type comes first here, whereas
// the constructor starts with the frequency.
struct DesignCase
{
    Type type;
    double frequency;
    double quality;
    double gain;
};

class BiquadFilterDesign : public testing::TestWithParam<DesignCase>
{
};

TEST_P(BiquadFilterDesign, MatchesAnalogPrototypeUnderBilinearTransform)
{
    const DesignCase &c = GetParam();
    const BiquadFilter f(c.frequency, c.type, c.quality, c.gain, SamplingMetaData());
    const bool firstOrder = c.type == BiquadFilter::LowPass6 || c.type == BiquadFilter::HighPass6
        || c.type == BiquadFilter::LowShelf6 || c.type == BiquadFilter::HighShelf6 || c.type == BiquadFilter::Allpass6;
    if (firstOrder) {
        EXPECT_EQ(f.coeffs().a2, 0.0);
        EXPECT_EQ(f.coeffs().b2, 0.0);
    }
    // For the 18 kHz bell, 1.7 times the corner is 30.6 kHz, above the Nyquist frequency. The
    // comparison still holds, because tan(omega / 2fs) repeats every 48 kHz just as the digital
    // response does: both sides give the conjugate of their value at 17.4 kHz.
    for (double hz : {10.0, 100.0, 0.5 * c.frequency, c.frequency, 1.7 * c.frequency, 5000.0, 15000.0, 23000.0}) {
        const std::complex<double> expected = analogPrototype(c.type, c.frequency, c.gain, c.quality, omegaOf(hz));
        const std::complex<double> actual = f.valueAt(omegaOf(hz));
        // The tolerance is relative for responses above 1 and absolute below, so values near zero
        // in a stop band are not held to an impossible relative accuracy.
        EXPECT_NEAR(std::abs(actual - expected), 0.0, 1e-9 * std::max(1.0, std::abs(expected))) << hz << " Hz";
    }
}

// Each bell and shelf type appears with a boost and a cut, so both outcomes of the prototype's
// last return are used. The corners reach from 80 Hz, where warping is slight, to 18 kHz, where K
// is 2.414.
INSTANTIATE_TEST_SUITE_P(
    BiquadFilter, BiquadFilterDesign,
    testing::Values(
        DesignCase {BiquadFilter::LowPass6, 1000.0, 0.7, 0.0}, DesignCase {BiquadFilter::LowPass12, 80.0, 0.5, 0.0},
        DesignCase {BiquadFilter::LowPass12, 12000.0, 2.0, 0.0}, DesignCase {BiquadFilter::HighPass6, 250.0, 0.7, 0.0},
        DesignCase {BiquadFilter::HighPass12, 3000.0, 0.7071, 0.0}, DesignCase {BiquadFilter::Bell, 1000.0, 1.4, 6.0},
        DesignCase {BiquadFilter::Bell, 1000.0, 1.4, -6.0}, DesignCase {BiquadFilter::Bell, 18000.0, 4.0, 9.0},
        DesignCase {BiquadFilter::LowShelf6, 200.0, 0.7, 4.0}, DesignCase {BiquadFilter::LowShelf6, 200.0, 0.7, -4.0},
        DesignCase {BiquadFilter::LowShelf12, 120.0, 0.8, 6.0},
        DesignCase {BiquadFilter::LowShelf12, 120.0, 0.8, -10.0},
        DesignCase {BiquadFilter::HighShelf6, 6000.0, 0.7, 3.0},
        DesignCase {BiquadFilter::HighShelf6, 6000.0, 0.7, -3.0},
        DesignCase {BiquadFilter::HighShelf12, 8000.0, 0.6, 12.0},
        DesignCase {BiquadFilter::HighShelf12, 8000.0, 0.6, -12.0},
        DesignCase {BiquadFilter::Allpass6, 500.0, 0.7, 0.0}, DesignCase {BiquadFilter::Allpass12, 500.0, 3.0, 0.0}));

// Magnitudes at 0 Hz, at the filter's own frequency and at the Nyquist frequency.
struct MagnitudeCase
{
    Type type;
    double gain;
    double atZero;
    // The shelf rows use -1, as their corner value lies between the two plateaus: for LowShelf6 at
    // 6 dB it is sqrt((1.995 * 1.995 + 1) / 2) = 1.578.
    // MatchesAnalogPrototypeUnderBilinearTransform covers shelves at their corner.
    double atFrequency; // negative: not checked
    double atNyquist;
};

class BiquadFilterMagnitude : public testing::TestWithParam<MagnitudeCase>
{
};

TEST_P(BiquadFilterMagnitude, AtBandEdgesAndCorner)
{
    const MagnitudeCase &c = GetParam();
    const double f0 = 1000.0;
    // With Q = 1 / sqrt(2) a second-order low or high pass has magnitude Q at its corner, so its
    // rows can expect the same M_SQRT1_2 as the first-order ones.
    const BiquadFilter f(f0, c.type, 0.7071067811865476, c.gain, SamplingMetaData());
    EXPECT_NEAR(std::abs(f.valueAt(0.0)), c.atZero, 1e-9);
    if (c.atFrequency >= 0) {
        EXPECT_NEAR(std::abs(f.valueAt(omegaOf(f0))), c.atFrequency, 1e-9);
    }
    // M_PI * fs is the angular Nyquist frequency. There s grows without bound and only the highest
    // powers count: 0 for the low passes, 1 for the high passes, A for a boosting high shelf.
    EXPECT_NEAR(std::abs(f.valueAt(M_PI * fs)), c.atNyquist, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(BiquadFilter, BiquadFilterMagnitude,
                         testing::Values(MagnitudeCase {BiquadFilter::LowPass6, 0.0, 1.0, M_SQRT1_2, 0.0},
                                         MagnitudeCase {BiquadFilter::LowPass12, 0.0, 1.0, M_SQRT1_2, 0.0},
                                         MagnitudeCase {BiquadFilter::HighPass6, 0.0, 0.0, M_SQRT1_2, 1.0},
                                         MagnitudeCase {BiquadFilter::HighPass12, 0.0, 0.0, M_SQRT1_2, 1.0},
                                         MagnitudeCase {BiquadFilter::Bell, 6.0, 1.0, dB(6.0), 1.0},
                                         MagnitudeCase {BiquadFilter::Bell, -6.0, 1.0, dB(-6.0), 1.0},
                                         MagnitudeCase {BiquadFilter::LowShelf6, 6.0, dB(6.0), -1.0, 1.0},
                                         MagnitudeCase {BiquadFilter::LowShelf6, -6.0, dB(-6.0), -1.0, 1.0},
                                         MagnitudeCase {BiquadFilter::LowShelf12, 6.0, dB(6.0), -1.0, 1.0},
                                         MagnitudeCase {BiquadFilter::LowShelf12, -6.0, dB(-6.0), -1.0, 1.0},
                                         MagnitudeCase {BiquadFilter::HighShelf6, 6.0, 1.0, -1.0, dB(6.0)},
                                         MagnitudeCase {BiquadFilter::HighShelf6, -6.0, 1.0, -1.0, dB(-6.0)},
                                         MagnitudeCase {BiquadFilter::HighShelf12, 6.0, 1.0, -1.0, dB(6.0)},
                                         MagnitudeCase {BiquadFilter::HighShelf12, -6.0, 1.0, -1.0, dB(-6.0)},
                                         MagnitudeCase {BiquadFilter::Allpass6, 0.0, 1.0, 1.0, 1.0},
                                         MagnitudeCase {BiquadFilter::Allpass12, 0.0, 1.0, 1.0, 1.0}));

TEST(BiquadFilter, AllpassesHaveUnitMagnitudeEverywhere)
{
    for (Type type : {BiquadFilter::Allpass6, BiquadFilter::Allpass12}) {
        const BiquadFilter f(333.0, type, 0.4, 0.0, SamplingMetaData());
        const QelAlgo::ComplexFloatVector v = f.getVector();
        ASSERT_EQ(v.size(), 8193);
        // ASSERT stops at the first bad bin instead of reporting thousands. The tolerance suits
        // the single precision of getVector.
        for (int k = 0; k < v.size(); ++k)
            ASSERT_NEAR(std::abs(v[k]), 1.0f, 1e-6f) << type << " bin " << k;
    }
}

class BiquadFilterGainType : public testing::TestWithParam<Type>
{
};

TEST_P(BiquadFilterGainType, CutIsInverseOfBoost)
{
    const BiquadFilter boost(700.0, GetParam(), 2.0, 6.0, SamplingMetaData());
    const BiquadFilter cut(700.0, GetParam(), 2.0, -6.0, SamplingMetaData());
    const SamplingMetaData grid;
    // 8192 is a multiple of 64, so the 129 points checked include both 0 Hz and the Nyquist
    // frequency.
    for (std::uint64_t k = 0; k < grid.nSamples(); k += 64) {
        const double omega = k * grid.omegaStep;
        const std::complex<double> product = boost.valueAt(omega) * cut.valueAt(omega);
        ASSERT_NEAR(product.real(), 1.0, 1e-9) << k;
        // A product of 1 + 0j means that the phases cancel too, not just the magnitudes.
        ASSERT_NEAR(product.imag(), 0.0, 1e-9) << k;
    }
}

TEST_P(BiquadFilterGainType, GainBelowHundredthOfDecibelPassesThrough)
{
    // Gains closer to 0 dB than 0.01 yield no design at all but a constant factor without delay
    // terms. Its b0 is compared exactly with that constant, which is not 1.
    for (double gain : {0.0, 0.005, -0.009, 0.0099}) {
        const BiquadFilter::Coeffs c = BiquadFilter(900.0, GetParam(), 1.5, gain, SamplingMetaData()).coeffs();
        EXPECT_EQ(c.a1, 0.0) << gain;
        EXPECT_EQ(c.a2, 0.0) << gain;
        EXPECT_EQ(c.b0, 1.000000238) << gain;
        EXPECT_EQ(c.b1, 0.0) << gain;
        EXPECT_EQ(c.b2, 0.0) << gain;
    }
    // The limit itself is excluded: at 0.01 dB the real design is used, with a nonzero a1.
    const BiquadFilter real(900.0, GetParam(), 1.5, 0.01, SamplingMetaData());
    EXPECT_NE(real.coeffs().a1, 0.0);
    EXPECT_NE(real.coeffs().b0, 1.000000238);
}

INSTANTIATE_TEST_SUITE_P(BiquadFilter, BiquadFilterGainType,
                         testing::Values(BiquadFilter::Bell, BiquadFilter::LowShelf6, BiquadFilter::LowShelf12,
                                         BiquadFilter::HighShelf6, BiquadFilter::HighShelf12));

class BiquadFilterPlainType : public testing::TestWithParam<Type>
{
};

TEST_P(BiquadFilterPlainType, GainHasNoEffect)
{
    const BiquadFilter::Coeffs ref = BiquadFilter::calculateCoeffs(GetParam(), 2000.0, 0.0, 0.9, fs);
    // 0.005 lies below the limit at which the bell and shelves turn into a constant factor; a
    // plain type must still filter there.
    for (double gain : {12.0, -12.0, 0.005}) {
        const BiquadFilter::Coeffs c = BiquadFilter::calculateCoeffs(GetParam(), 2000.0, gain, 0.9, fs);
        EXPECT_EQ(std::memcmp(&c, &ref, sizeof c), 0) << gain;
    }
}

INSTANTIATE_TEST_SUITE_P(BiquadFilter, BiquadFilterPlainType,
                         testing::Values(BiquadFilter::LowPass6, BiquadFilter::LowPass12, BiquadFilter::HighPass6,
                                         BiquadFilter::HighPass12, BiquadFilter::Allpass6, BiquadFilter::Allpass12));

// Every type, with boost and cut, on grids whose bin counts fall on and off the blocks the grid is worked in.
TEST(BiquadFilter, GridResponseIsValueAtOnEveryBin)
{
    // Under the usual spacing from 0 Hz to the Nyquist frequency, two bins hold just those two
    // ends, and a single bin leaves no spacing to derive.
    const SamplingMetaData grids[] = {SamplingMetaData(),
                                      SamplingMetaData(96000.0, 32769),
                                      SamplingMetaData(44100.0, 257),
                                      SamplingMetaData(48000.0, 256),
                                      SamplingMetaData(48000.0, 2),
                                      SamplingMetaData(48000.0, 1)};
    for (const SamplingMetaData &grid : grids) {
        // Counting through the types relies on the enumerators being consecutive from LowPass6 to
        // Allpass12. A type added outside that range would go untested here.
        for (int type = BiquadFilter::LowPass6; type <= BiquadFilter::Allpass12; ++type) {
            for (const double gain : {-9.0, 6.0}) {
                // The trace names the combination when the helper reports a failure, which
                // otherwise could come from any of 6 * 11 * 2 = 132 filters.
                SCOPED_TRACE(testing::Message() << "type " << type << ", gain " << gain << ", " << grid.nSamples()
                                                << " bins at " << grid.sampleRate << " Hz");
                expectGridMatchesValueAt(BiquadFilter(1234.5, Type(type), 0.8, gain, grid));
            }
        }
    }
}

// The corner may sit at the top of its range, the grid's last bin: the response stays a number there, on the grid as
// at single frequencies.
TEST(BiquadFilter, ACornerAtTheNyquistFrequencyGivesFiniteResponses)
{
    const SamplingMetaData grid;
    for (int type = BiquadFilter::LowPass6; type <= BiquadFilter::Allpass12; ++type) {
        for (const double quality : {0.1, 0.7, 10.0, 1000.0}) {
            for (const double gain : {-9.0, 6.0}) {
                SCOPED_TRACE(testing::Message() << "type " << type << ", Q " << quality << ", gain " << gain);
                // The tangent of the rounded pi / 2 is about 1.6e16, not infinity, and its square
                // still fits a double. Ratios of such terms therefore can stay finite, provided no
                // step yields inf / inf or 0 / 0.
                const BiquadFilter filter(grid.sampleRate / 2.0, Type(type), quality, gain, grid);
                const QelAlgo::ComplexFloatVector values = filter.getVector();
                // Bad bins are counted so that each combination reports one failure rather than up
                // to 8193.
                int nonFinite = 0;
                for (const std::complex<float> &value : values)
                    nonFinite += std::isfinite(value.real()) && std::isfinite(value.imag()) ? 0 : 1;
                EXPECT_EQ(nonFinite, 0);
                const std::complex<double> top = filter.valueAt(omegaOf(grid.sampleRate / 2.0));
                EXPECT_TRUE(std::isfinite(top.real()) && std::isfinite(top.imag())) << top;
            }
        }
    }
}

} // namespace
