/*
 * Checks the cascaded low-pass and high-pass design from several independent sides: reference
 * responses read from a table, closed formulas, the magnitude at the corner, and the exact list of
 * biquad sections. A filter is built from corner frequency, type, characteristic, order and grid;
 * its sections then determine the coefficients and the response. Further tests cover orders
 * without sections, refused arguments, and agreement between the sampled vector and valueAt. Most
 * filters use the default grid, on which the expected values rely.
 */
#include "algo/iirfilter.h"
#include "filtertesthelpers.h"

#include "support/testdata.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>

namespace test_iirfilter {

using FilterTestHelpers::expectGridMatchesValueAt;
using FilterTestHelpers::omegaOf;
using FilterTestHelpers::thrownText;
using QelAlgo::BiquadFilter;
using QelAlgo::IirFilter;
using QelAlgo::SamplingMetaData;

namespace {

// The expected values are worked out with this rate but compared with filters on the default grid,
// so both must have the same rate.
constexpr double fs = 48000.0;

// Responses of the digital Butterworth and Bessel (normalised to -3 dB at the corner) filters from scipy.signal,
// which pre-warp the corner and apply the bilinear transform as the design here does.
struct ReferencePoint
{
    double evalHz;
    std::complex<double> value;
};
using ReferenceKey = std::tuple<IirFilter::FilterChar, IirFilter::FilterType, int, double>;
using Reference = std::map<ReferenceKey, std::vector<ReferencePoint>>;

const Reference &reference()
{
    // The file is read once, on the first call, and the table is shared by the tests after that.
    static const Reference table = [] {
        Reference r;
        QFile file(testDataPath("/algo/iir_reference.csv"));
        // A file that cannot be opened gives an empty table. The completeness test below and the
        // count of compared points then fail, so the loss is noticed.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return r;
        QTextStream in(&file);
        // The first line holds the column names and is skipped.
        in.readLine();
        while (!in.atEnd()) {
            const QStringList f = in.readLine().split(QLatin1Char(','));
            // Lines without exactly seven fields are skipped, such as an empty one at the end.
            if (f.size() != 7)
                continue;
            // Any name other than Bessel is taken as Butterworth, and below any type other than
            // LowPass as high pass, so a misspelt row would land under the wrong key.
            const auto ch = f[0] == QLatin1String("Bessel") ? IirFilter::Bessel : IirFilter::Butterworth;
            const auto type = f[1] == QLatin1String("LowPass") ? IirFilter::LowPass : IirFilter::HighPass;
            // Rows of one filter share a key and collect their points under it. The frequency can
            // serve as part of the key because equal text parses to the same double.
            r[{ch, type, f[2].toInt(), f[3].toDouble()}].push_back(
                {f[4].toDouble(), {f[5].toDouble(), f[6].toDouble()}});
        }
        return r;
    }();
    return table;
}

TEST(IirFilter, ReferenceTableIsComplete)
{
    // Butterworth and Bessel, low and high pass, orders 1 to 10, three corner frequencies.
    ASSERT_EQ(reference().size(), 2u * 2u * 10u * 3u);
}

// Each reference filter of one characteristic, built as `design` of `orderFactor` times its order, must match the
// reference response raised to `power`, within a relative complex error.
struct ReferenceCase
{
    const char *name;
    IirFilter::FilterChar reference;
    IirFilter::FilterChar design;
    // With a factor of 2, a reference of order 3 is compared with a design of order 6.
    int orderFactor;
    // The reference value is raised to this power before the comparison; 2 stands for two equal
    // filters in a row.
    int power;
    double tolerance;
};

class IirFilterReference : public testing::TestWithParam<ReferenceCase>
{
};

TEST_P(IirFilterReference, MatchesScipy)
{
    const ReferenceCase &c = GetParam();
    int compared = 0;
    for (const auto &[key, points] : reference()) {
        const auto &[ch, type, order, frequency] = key;
        if (ch != c.reference)
            continue;
        const IirFilter f(frequency, type, c.design, c.orderFactor * order, SamplingMetaData());
        for (const ReferencePoint &p : points) {
            const std::complex<double> expected = std::pow(p.value, c.power);
            const std::complex<double> v = f.valueAt(omegaOf(p.evalHz));
            // The quotient of the complex values is compared with 1, so errors of magnitude and of
            // phase both count, and a strongly damped point is judged as strictly as one in the
            // pass band.
            EXPECT_LE(std::abs(v / expected - 1.0), c.tolerance)
                << "type " << type << " order " << c.orderFactor * order << " at " << frequency << " Hz, eval "
                << p.evalHz;
            ++compared;
        }
    }
    // Without this the test would pass when no table row matched. A complete table has 2 * 10 * 3
    // = 60 filters per characteristic, so two points each are enough.
    EXPECT_GT(compared, 100);
}

// The Bessel prototype table has four to five significant digits: about 0.01 dB and 0.1 degree.
INSTANTIATE_TEST_SUITE_P(
    IirFilter, IirFilterReference,
    testing::Values(ReferenceCase {"Butterworth", IirFilter::Butterworth, IirFilter::Butterworth, 1, 1, 1e-8},
                    ReferenceCase {"Bessel", IirFilter::Bessel, IirFilter::Bessel, 1, 1, 2e-3},
                    ReferenceCase {"LinkwitzRileyIsButterworthSquared", IirFilter::Butterworth,
                                   IirFilter::LinkwitzRiley, 2, 2, 1e-8}),
    [](const testing::TestParamInfo<ReferenceCase> &info) { return std::string(info.param.name); });

TEST(IirFilter, CriticalIsCascadeOfEqualRealPoles)
{
    // Analog prototype 1 / (1 + c s)^n (low pass) or 1 / (1 + c / s)^n (high pass), c = sqrt(2^(1/n) - 1), under the
    // bilinear transform with the corner pre-warped.
    for (int order = 1; order <= 8; ++order) {
        for (auto type : {IirFilter::LowPass, IirFilter::HighPass}) {
            for (double frequency : {80.0, 1500.0, 11000.0}) {
                const IirFilter f(frequency, type, IirFilter::Critical, order, SamplingMetaData());
                // This c puts the corner at -3 dB for every order: at s = i each factor has the
                // magnitude sqrt(1 + c^2) = 2^(1/(2n)), and n of them make sqrt(2). For order 1 it
                // is 1, for order 4 about 0.435.
                const double c = std::sqrt(std::pow(2.0, 1.0 / order) - 1.0);
                const double K = std::tan(M_PI * frequency / fs);
                for (double hz : {20.0, 0.5 * frequency, frequency, 2.0 * frequency, 20000.0}) {
                    // Dividing by K normalises the warped frequency, so s is exactly i when hz
                    // equals the corner.
                    const std::complex<double> s(0.0, std::tan(M_PI * hz / fs) / K);
                    const std::complex<double> pole = type == IirFilter::LowPass ? 1.0 + c * s : 1.0 + c / s;
                    const std::complex<double> expected = 1.0 / std::pow(pole, order);
                    // The error is relative down to a magnitude of 1e-9. Below that the limit
                    // stays at 1e-18, since a relative demand on almost vanished values would test
                    // only rounding.
                    EXPECT_LE(std::abs(f.valueAt(omegaOf(hz)) - expected), 1e-9 * std::max(std::abs(expected), 1e-9))
                        << "type " << type << " order " << order << " at " << frequency << " Hz, eval " << hz;
                }
            }
        }
    }
}

// Magnitude at the corner: -3.01 dB for all but Linkwitz-Riley (-6.02 dB), for every order the editors offer.
struct CornerCase
{
    IirFilter::FilterChar characteristic;
    int maxOrder;
    double magnitude;
    double tolerance;
};

class IirFilterCorner : public testing::TestWithParam<CornerCase>
{
};

TEST_P(IirFilterCorner, MagnitudeAtCornerFrequency)
{
    const CornerCase &c = GetParam();
    // Linkwitz-Riley designs throw for odd orders, so their loop starts at 2 and goes in steps of
    // 2.
    const int step = c.characteristic == IirFilter::LinkwitzRiley ? 2 : 1;
    for (int order = step; order <= c.maxOrder; order += step) {
        for (auto type : {IirFilter::LowPass, IirFilter::HighPass}) {
            for (double frequency : {30.0, 1000.0, 16000.0}) {
                const IirFilter f(frequency, type, c.characteristic, order, SamplingMetaData());
                EXPECT_NEAR(std::abs(f.valueAt(omegaOf(frequency))), c.magnitude, c.tolerance)
                    << "type " << type << " order " << order << " at " << frequency << " Hz";
            }
        }
    }
}

// Bessel stops at order 10 and gets the wider tolerance of its rounded prototype table.
// Linkwitz-Riley runs to 24, the highest order that is accepted, and has 0.5 at the corner because
// two Butterworth halves of 0.7071 multiply.
INSTANTIATE_TEST_SUITE_P(IirFilter, IirFilterCorner,
                         testing::Values(CornerCase {IirFilter::Critical, 16, M_SQRT1_2, 1e-9},
                                         CornerCase {IirFilter::Bessel, 10, M_SQRT1_2, 1e-3},
                                         CornerCase {IirFilter::Butterworth, 16, M_SQRT1_2, 1e-9},
                                         CornerCase {IirFilter::LinkwitzRiley, 24, 0.5, 1e-9}));

// Expected sections: biquad type, quality and the section frequency (Hz).
struct SectionSpec
{
    BiquadFilter::BiquadType type;
    // First-order sections have no quality; the tables below expect 0 for them.
    double quality;
    // This may differ from the filter's corner: Critical and Bessel sections are shifted so that
    // the whole cascade meets the corner.
    double frequency;
};

struct StructureCase
{
    const char *name;
    IirFilter::FilterType type;
    IirFilter::FilterChar characteristic;
    int order;
    std::vector<SectionSpec> sections;
};

// gtest finds this function through the type's namespace and uses it to name the parameter.
// Otherwise it would print the raw bytes of the struct, vector internals included.
void PrintTo(const StructureCase &c, std::ostream *os)
{
    *os << c.name;
}

class IirFilterStructure : public testing::TestWithParam<StructureCase>
{
};

TEST_P(IirFilterStructure, Sections)
{
    const StructureCase &c = GetParam();
    const IirFilter f(1000.0, c.type, c.characteristic, c.order, SamplingMetaData());
    // This must be an ASSERT, as the loop below indexes both lists by the expected count.
    ASSERT_EQ(f.sections().size(), c.sections.size());
    const std::vector<BiquadFilter::Coeffs> coeffs = f.coeffs();
    ASSERT_EQ(coeffs.size(), c.sections.size());
    for (std::size_t i = 0; i < c.sections.size(); ++i) {
        const BiquadFilter &s = *f.sections()[i];
        EXPECT_EQ(s.type(), c.sections[i].type) << i;
        EXPECT_NEAR(s.quality(), c.sections[i].quality, 1e-12) << i;
        EXPECT_NEAR(s.frequency(), c.sections[i].frequency, 1e-9) << i;
        EXPECT_EQ(s.gain(), 0.0) << i;
        // The bytes are compared, so coeffs() has to hand out the coefficients of each section
        // unrounded and in the order of the sections.
        EXPECT_EQ(std::memcmp(&coeffs[i], &s.coeffs(), sizeof coeffs[i]), 0) << i;
    }
}

const double K1000 = std::tan(M_PI * 1000.0 / fs);
// Section frequency of a low-pass section whose prototype corner sits at 1 / g.
double lowSection(double g)
{
    // The corner is warped, divided by g and warped back. With g = 1 it stays at 1000 Hz; with g =
    // 0.435 it moves up to about 2285 Hz.
    return fs / M_PI * std::atan(K1000 / g);
}
// The high pass replaces s by 1 / s, so g multiplies where it divided before: g = 0.5098, from the
// third-order Critical case, gives about 510 Hz.
double highSection(double g)
{
    return fs / M_PI * std::atan(K1000 * g);
}
// The shift of each pole pair in the fourth-order Critical filter, by the same formula as in the
// cascade test above.
const double criticalC4 = std::sqrt(std::pow(2.0, 0.25) - 1.0);

// For odd orders the first-order section comes first. Butterworth qualities are 1 / (2 cos) of the
// pole angles, so order 4 has 0.541 and 1.307. Linkwitz-Riley lists the sections of the half-order
// Butterworth twice; where that half is odd, its two first-order sections merge into one of
// quality 0.5, as in orders 2 and 6. A Bessel pair 1 + a s + b s^2 has the quality sqrt(b) / a and
// is shifted by sqrt(b). Orders of zero and below give no sections.
INSTANTIATE_TEST_SUITE_P(
    IirFilter, IirFilterStructure,
    testing::Values(
        StructureCase {"Butterworth2Low",
                       IirFilter::LowPass,
                       IirFilter::Butterworth,
                       2,
                       {{BiquadFilter::LowPass12, M_SQRT1_2, 1000.0}}},
        StructureCase {"Butterworth3High",
                       IirFilter::HighPass,
                       IirFilter::Butterworth,
                       3,
                       {{BiquadFilter::HighPass6, 0.0, 1000.0}, {BiquadFilter::HighPass12, 1.0, 1000.0}}},
        StructureCase {"Butterworth4Low",
                       IirFilter::LowPass,
                       IirFilter::Butterworth,
                       4,
                       {{BiquadFilter::LowPass12, 1 / (2 * std::cos(M_PI / 8)), 1000.0},
                        {BiquadFilter::LowPass12, 1 / (2 * std::cos(3 * M_PI / 8)), 1000.0}}},
        StructureCase {"LinkwitzRiley2Low",
                       IirFilter::LowPass,
                       IirFilter::LinkwitzRiley,
                       2,
                       {{BiquadFilter::LowPass12, 0.5, 1000.0}}},
        StructureCase {"LinkwitzRiley4High",
                       IirFilter::HighPass,
                       IirFilter::LinkwitzRiley,
                       4,
                       {{BiquadFilter::HighPass12, M_SQRT1_2, 1000.0}, {BiquadFilter::HighPass12, M_SQRT1_2, 1000.0}}},
        StructureCase {"LinkwitzRiley6Low",
                       IirFilter::LowPass,
                       IirFilter::LinkwitzRiley,
                       6,
                       {{BiquadFilter::LowPass12, 0.5, 1000.0},
                        {BiquadFilter::LowPass12, 1.0, 1000.0},
                        {BiquadFilter::LowPass12, 1.0, 1000.0}}},
        StructureCase {"LinkwitzRiley8Low",
                       IirFilter::LowPass,
                       IirFilter::LinkwitzRiley,
                       8,
                       {{BiquadFilter::LowPass12, 1 / (2 * std::cos(M_PI / 8)), 1000.0},
                        {BiquadFilter::LowPass12, 1 / (2 * std::cos(3 * M_PI / 8)), 1000.0},
                        {BiquadFilter::LowPass12, 1 / (2 * std::cos(M_PI / 8)), 1000.0},
                        {BiquadFilter::LowPass12, 1 / (2 * std::cos(3 * M_PI / 8)), 1000.0}}},
        StructureCase {"Critical4Low",
                       IirFilter::LowPass,
                       IirFilter::Critical,
                       4,
                       {{BiquadFilter::LowPass12, 0.5, lowSection(criticalC4)},
                        {BiquadFilter::LowPass12, 0.5, lowSection(criticalC4)}}},
        StructureCase {"Critical3High",
                       IirFilter::HighPass,
                       IirFilter::Critical,
                       3,
                       {{BiquadFilter::HighPass6, 0.0, highSection(std::sqrt(std::cbrt(2.0) - 1))},
                        {BiquadFilter::HighPass12, 0.5, highSection(std::sqrt(std::cbrt(2.0) - 1))}}},
        StructureCase {"Bessel5Low",
                       IirFilter::LowPass,
                       IirFilter::Bessel,
                       5,
                       {{BiquadFilter::LowPass6, 0.0, lowSection(0.6656)},
                        {BiquadFilter::LowPass12, std::sqrt(0.4128) / 1.1402, lowSection(std::sqrt(0.4128))},
                        {BiquadFilter::LowPass12, std::sqrt(0.3245) / 0.6216, lowSection(std::sqrt(0.3245))}}},
        StructureCase {"Bessel2High",
                       IirFilter::HighPass,
                       IirFilter::Bessel,
                       2,
                       {{BiquadFilter::HighPass12, std::sqrt(0.618) / 1.3617, highSection(std::sqrt(0.618))}}},
        StructureCase {"Order0", IirFilter::LowPass, IirFilter::Butterworth, 0, {}},
        StructureCase {"NegativeOrder", IirFilter::HighPass, IirFilter::Bessel, -3, {}}),
    [](const testing::TestParamInfo<StructureCase> &info) { return std::string(info.param.name); });

TEST(IirFilter, CriticalCoefficientOfFourthOrder)
{
    // Ties the constant to a number written out by hand, within half a unit of its fourth decimal,
    // so an error in the shared formula cannot hide.
    EXPECT_NEAR(criticalC4, 0.4350, 5e-5);
}

TEST(IirFilter, WithoutSectionsIsExactlyOne)
{
    for (int order : {0, -1, -100}) {
        // The characteristic is never examined without sections.
        for (int ch : {0, 3, 4, 99}) {
            // Characteristic 3 with order -1 would be refused as odd, and 4 and 99 as unknown, if
            // the order were not looked at first.
            const IirFilter f(1000.0, IirFilter::LowPass, IirFilter::FilterChar(ch), order, SamplingMetaData());
            EXPECT_TRUE(f.coeffs().empty());
            EXPECT_TRUE(f.sections().empty());
            for (double omega : {0.0, 1000.0, M_PI * fs})
                EXPECT_EQ(f.valueAt(omega), std::complex<double>(1.0, 0.0));
        }
    }
}

struct FailureCase
{
    // Type and characteristic are plain ints so that the cases can hold values outside the
    // enumerators; the test casts them when it builds the filter.
    int type;
    int characteristic;
    int order;
    const char *text;
};

class IirFilterFailure : public testing::TestWithParam<FailureCase>
{
};

TEST_P(IirFilterFailure, ThrowsText)
{
    const FailureCase &c = GetParam();
    EXPECT_EQ(thrownText([&c] {
                  IirFilter(1000.0, IirFilter::FilterType(c.type), IirFilter::FilterChar(c.characteristic), c.order,
                            SamplingMetaData());
              }),
              c.text);
}

// An unknown characteristic gives the same text as an unknown type. The limits are tested just
// past their edge: 11 for Bessel, 25 for the others. The largest int is included because even
// adding 1 to such an order would overflow.
INSTANTIATE_TEST_SUITE_P(
    IirFilter, IirFilterFailure,
    testing::Values(FailureCase {0, 4, 2, "Logical error: Unknown filter type!"},
                    FailureCase {1, -1, 1, "Logical error: Unknown filter type!"},
                    FailureCase {2, 2, 2, "Logical error: Unknown filter type!"},
                    FailureCase {-1, 2, 2, "Logical error: Unknown filter type!"},
                    FailureCase {0, 1, 11, "Logical error: Bessel filters are defined up to order 10 only!"},
                    FailureCase {1, 3, 3, "Logical error: Linkwitz-Riley filters need an even order!"},
                    FailureCase {0, 3, 1, "Logical error: Linkwitz-Riley filters need an even order!"},
                    FailureCase {0, 2, 25, "Logical error: IIR filters are defined up to order 24 only!"},
                    FailureCase {1, 0, 1 << 20, "Logical error: IIR filters are defined up to order 24 only!"},
                    FailureCase {0, 2, std::numeric_limits<int>::max(),
                                 "Logical error: IIR filters are defined up to order 24 only!"}));

TEST(IirFilter, SectionsUseTheFiltersGrid)
{
    const SamplingMetaData grid(96000.0, 16385);
    const IirFilter f(1000.0, IirFilter::HighPass, IirFilter::Butterworth, 5, grid);
    // Order 5 splits into one first-order and two second-order sections.
    ASSERT_EQ(f.sections().size(), 3u);
    for (const auto &s : f.sections()) {
        EXPECT_EQ(s->samplingMetaData().sampleRate, 96000.0);
        EXPECT_EQ(s->samplingMetaData().nSamples(), 16385u);
    }
    // At 96 kHz the corner is right only if the sections are designed for this grid's rate and not
    // for the default one.
    EXPECT_NEAR(std::abs(f.valueAt(omegaOf(1000.0))), M_SQRT1_2, 1e-12);
    EXPECT_EQ(f.getVector().size(), 16385);
}

TEST(IirFilter, ResponseIsProductOfSections)
{
    const IirFilter f(2500.0, IirFilter::LowPass, IirFilter::Bessel, 7, SamplingMetaData());
    // Order 7 needs one first-order and three second-order sections.
    ASSERT_EQ(f.sections().size(), 4u);
    const QelAlgo::ComplexFloatVector v = f.getVector();
    ASSERT_EQ(v.size(), 8193);
    const SamplingMetaData grid;
    // A step of 97 bins samples the range from 0 to 8148 with 85 comparisons.
    for (int k = 0; k < v.size(); k += 97) {
        std::complex<double> product(1.0, 0.0);
        for (const auto &s : f.sections())
            product *= s->valueAt(k * grid.omegaStep);
        // Exact equality holds only if the filter multiplies the sections in double, in this same
        // order, since floating-point products depend on the order of their factors.
        EXPECT_EQ(f.valueAt(k * grid.omegaStep), product) << k;
        // Rounding to float happens once, after the whole product; rounding each section first
        // could change the last digits.
        EXPECT_EQ(v[k], std::complex<float>(static_cast<float>(product.real()), static_cast<float>(product.imag())))
            << k;
    }
}

// Cascades of every characteristic and of orders up to the highest, flat ones included, on a fine and a default grid.
TEST(IirFilter, GridResponseIsValueAtOnEveryBin)
{
    const SamplingMetaData grids[] = {SamplingMetaData(), SamplingMetaData(96000.0, 32769)};
    for (const SamplingMetaData &grid : grids) {
        for (const auto characteristic :
             {IirFilter::Critical, IirFilter::Bessel, IirFilter::Butterworth, IirFilter::LinkwitzRiley}) {
            for (const auto type : {IirFilter::LowPass, IirFilter::HighPass}) {
                // Order 0 gives the flat filter without sections, whose grid response must agree
                // with valueAt as well.
                for (const int order : {0, 1, 2, 5, 8, 10}) {
                    // Odd Linkwitz-Riley orders throw in the constructor and would end the test
                    // early.
                    if (characteristic == IirFilter::LinkwitzRiley && order % 2 != 0)
                        continue;
                    SCOPED_TRACE(testing::Message() << "characteristic " << characteristic << ", type " << type
                                                    << ", order " << order << ", " << grid.nSamples() << " bins");
                    expectGridMatchesValueAt(IirFilter(80.0, type, characteristic, order, grid));
                }
            }
        }
    }
}

// A crossover at the top of the frequency range, the default grid's Nyquist frequency: a number on every bin.
TEST(IirFilter, ACornerAtTheNyquistFrequencyGivesFiniteResponses)
{
    const SamplingMetaData grid;
    for (const auto characteristic :
         {IirFilter::Critical, IirFilter::Bessel, IirFilter::Butterworth, IirFilter::LinkwitzRiley}) {
        for (const auto type : {IirFilter::LowPass, IirFilter::HighPass}) {
            // Only even orders are used, so that all four characteristics accept them.
            for (const int order : {2, 4, 8}) {
                SCOPED_TRACE(testing::Message()
                             << "characteristic " << characteristic << ", type " << type << ", order " << order);
                // Pre-warping takes the tangent of pi / 2 here. In double the argument falls just
                // beside the pole, so the result is huge, around 1e16, but finite, and the
                // coefficients must cope with it. Only finiteness is checked, not the shape of the
                // response.
                const QelAlgo::ComplexFloatVector values
                    = IirFilter(grid.sampleRate / 2.0, type, characteristic, order, grid).getVector();
                EXPECT_TRUE(std::all_of(values.cbegin(), values.cend(), [](const std::complex<float> &value) {
                    return std::isfinite(value.real()) && std::isfinite(value.imag());
                }));
            }
        }
    }
}

} // namespace

} // namespace test_iirfilter
