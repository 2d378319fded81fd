/*
 * Checks the functions that carry data between preset tree items and the filter code: FIR
 * coefficients in both directions, and crossover settings, equalizer rows and filter rows from the
 * tree into objects. Most tests create a DevicePreset on one shared description, write values into
 * items of it, call the conversion and compare the result with hand-written values or a directly
 * built filter. The last tests leave the tree and work on spectra: they put an impulse at a known
 * sample, transform it, and check where the offset and timing functions move or find it.
 */
#include "algo/preset/presetfilterbridge.h"

#include "algo/arma/firfilter.h"
#include "algo/biquadfilter.h"
#include "algo/fftbuffer.h"
#include "algo/samplingmetadata.h"
#include "preset/devicepreset.h"
#include "preset/floatvector.h"
#include "preset/presetdescription.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace test_presetitembridge {

namespace {

using namespace TuvTags;
using QelAlgo::ComplexCurve;
using QelAlgo::FirFilter;
using QelAlgo::SamplingMetaData;

// Built on the first call and kept until the program ends, because the presets are given its
// address and must not outlive it.
const PresetDescription &amplifier()
{
    static const PresetDescription description(QStringLiteral(":/config"));
    return description;
}

// Copies into a std::vector so that EXPECT_EQ compares length and elements at once; == on
// Armadillo vectors works element by element and gives no single bool.
std::vector<float> coefficientsOf(const FirFilter &filter)
{
    const arma::fvec &c = filter.getFirCoeffs();
    return std::vector<float>(c.begin(), c.end());
}

// Reads the raw stored order, without the reversal done by the conversion functions. A variant
// that cannot be converted also yields an empty vector here.
std::vector<float> storedVector(const TreeItem *fir)
{
    const FloatVector v = fir->data().value<FloatVector>();
    return std::vector<float>(v.begin(), v.end());
}

struct CoefficientCase
{
    std::vector<float> written; // none: a null filter
    // When true, a null pointer is passed and the written values are ignored.
    bool nullFilter;
    // The vector expected in the item itself, in reverse order of the filter's taps.
    std::vector<float> stored;
    std::vector<float> readBack;
};

class FirCoefficientItem : public testing::TestWithParam<CoefficientCase>
{
};

// Goes through the item in both directions, so the stored order and the order read back are
// checked separately. A check of the round trip alone would also pass if neither side reversed.
TEST_P(FirCoefficientItem, StoresReversedAndReadsBackInOrder)
{
    const CoefficientCase &c = GetParam();
    DevicePreset preset(&amplifier());
    TreeItem *fir = preset.outputItem(0)->child(Fir, 0);
    // Something stored before, so that the empty vector must replace it.
    fir->setDataFromVariant(QVariant::fromValue(FloatVector {9.0f, 8.0f}));

    std::unique_ptr<FirFilter> filter;
    if (!c.nullFilter)
        filter = FirFilter::fromFirCoeffs(arma::fvec(c.written), SamplingMetaData());
    QelAlgo::setItemCoeffsFromFirFilter(filter.get(), fir);
    EXPECT_EQ(storedVector(fir), c.stored);

    // The sampling data differ from those used for writing, which shows that the rebuilt filter
    // takes them from this argument and not from the item.
    const std::unique_ptr<FirFilter> back = QelAlgo::buildFirFilterFromCoeffsItem(fir, SamplingMetaData(96000, 513));
    EXPECT_EQ(coefficientsOf(*back), c.readBack);
    EXPECT_EQ(back->samplingMetaData().sampleRate, 96000.0);
    EXPECT_EQ(back->samplingMetaData().nSamples(), 513u);
}

// Three taps 0.5, -0.25, 0.125 are stored as 0.125, -0.25, 0.5 and come back in their first order.
// A single tap is stored as an empty vector, just like a null filter, and empty reads back as the
// one tap 1.0; the value 0.75 is therefore not kept.
INSTANTIATE_TEST_SUITE_P(Cases, FirCoefficientItem,
                         testing::Values(CoefficientCase {{0.5f, -0.25f, 0.125f}, false, {0.125f, -0.25f, 0.5f},
                                                          {0.5f, -0.25f, 0.125f}},
                                         CoefficientCase {{0.75f}, false, {}, {1.0f}},
                                         CoefficientCase {{}, true, {}, {1.0f}}));

// An invalid variant must end in the same single tap of 1.0 as an empty vector. The parameterized
// tests run under the prefix "Cases/", so this plain test can share their suite name without
// mixing fixtures.
TEST(FirCoefficientItem, AValueThatHoldsNoVectorReadsAsBypass)
{
    DevicePreset preset(&amplifier());
    TreeItem *fir = preset.outputItem(0)->child(Fir, 0);
    fir->setDataInternal(QVariant());
    EXPECT_EQ(coefficientsOf(*QelAlgo::buildFirFilterFromCoeffsItem(fir, SamplingMetaData())),
              std::vector<float> {1.0f});
}

// A "crossover-fir" item with only the listed children.
struct ConfigCase
{
    std::vector<std::pair<QLatin1String, QVariant>> children;
    // In the units of the config, not of the item: a delay child of 10.0 is expected as 0.01.
    QelAlgo::CrossoverConfig expected;
};

// Fills each compared field, so a case does not depend on the defaults of CrossoverConfig. The
// delay is given as it should come out, already divided by 1000.
QelAlgo::CrossoverConfig config(double smoothing, double delay, double spl, int taps, bool equalize, bool lowPassOnly,
                                bool windowing, bool optimizer)
{
    QelAlgo::CrossoverConfig c;
    c.smoothingOctFraction = smoothing;
    c.targetDelay = delay;
    c.targetSpl = spl;
    c.taps = taps;
    c.equalizeMeasurement = equalize;
    c.lowPassOnly = lowPassOnly;
    c.irWindowing = windowing;
    c.useOptimizer = optimizer;
    return c;
}

class CrossoverConfigItem : public testing::TestWithParam<ConfigCase>
{
};

TEST_P(CrossoverConfigItem, ReadsThePresentChildrenOverTheDefaults)
{
    const ConfigCase &c = GetParam();
    DevicePreset preset(&amplifier());
    // The case relies on an item that starts without children, since a child made up front could
    // supply a value where the default is being tested.
    TreeItem item(preset.itemDescriptionByTag(CrossoverFir), false);
    for (const auto &child : c.children)
        item.createChild(child.first)->setDataFromVariant(child.second);
    const QelAlgo::CrossoverConfig got = QelAlgo::buildCrossoverConfigFromItem(&item);
    const QelAlgo::CrossoverConfig &e = c.expected;
    EXPECT_DOUBLE_EQ(got.smoothingOctFraction, e.smoothingOctFraction);
    EXPECT_DOUBLE_EQ(got.targetDelay, e.targetDelay);
    EXPECT_DOUBLE_EQ(got.targetSpl, e.targetSpl);
    EXPECT_EQ(got.taps, e.taps);
    EXPECT_EQ(got.equalizeMeasurement, e.equalizeMeasurement);
    EXPECT_EQ(got.lowPassOnly, e.lowPassOnly);
    EXPECT_EQ(got.irWindowing, e.irWindowing);
    EXPECT_EQ(got.useOptimizer, e.useOptimizer);
}

// With no children the delay stays at -1.0, so the division by 1000 applies just to a delay that
// is present: 10.0 becomes 0.01 and 2.5 becomes 0.0025. The last case changes each field from its
// default and flips all four booleans, so a child that is ignored or mixed up shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrossoverConfigItem,
    testing::Values(ConfigCase {{}, config(3.0, -1.0, 0.0, 1024, true, false, true, false)},
                    ConfigCase {{{TargetDelay, 10.0}}, config(3.0, 0.01, 0.0, 1024, true, false, true, false)},
                    ConfigCase {{{SmoothingOctFraction, 12.0},
                                 {TargetDelay, 2.5},
                                 {Taps, 1536},
                                 {EqualizeMeasurement, false},
                                 {TargetSpl, 100.0},
                                 {LowPassOnly, true},
                                 {IrWindowing, false},
                                 {UseOptimizer, true}},
                                config(12.0, 0.0025, 100.0, 1536, false, true, false, true)}));

// The row is set inactive on purpose: the conversion still has to return the real shelf, not a
// neutral filter, so the active state is left to the caller.
TEST(EqItemFilter, BuildsTheBiquadOfTheRowWhetherActiveOrNot)
{
    DevicePreset preset(&amplifier());
    TreeItem *eq = preset.outputItem(0)->createChild(Eq);
    eq->setChildDataFromVariant(Eqtype, QStringLiteral("High Shelf 12"));
    eq->setChildDataFromVariant(Frequency, 2500.0);
    eq->setChildDataFromVariant(Gain, -6.0);
    eq->setChildDataFromVariant(Quality, 1.5);
    eq->setChildDataFromVariant(Active, false);

    // The argument order is frequency, type, quality, gain, which differs from the order in which
    // the children are set above.
    const QelAlgo::BiquadFilter expected(2500.0, QelAlgo::BiquadFilter::HighShelf12, 1.5, -6.0, SamplingMetaData());
    const std::unique_ptr<QelAlgo::BiquadFilter> biquad = QelAlgo::buildFilterFromEqItem(eq);
    EXPECT_EQ(biquad->type(), QelAlgo::BiquadFilter::HighShelf12);
    EXPECT_EQ(biquad->samplingMetaData().nSamples(), 8193u);
    // The general entry point returns the base class, so the cast checks that it chose the biquad
    // for this row. It is an ASSERT because the pointer is dereferenced below.
    const std::unique_ptr<QelAlgo::Filter> any = QelAlgo::buildFilterFromItem(eq);
    ASSERT_NE(dynamic_cast<const QelAlgo::BiquadFilter *>(any.get()), nullptr);
    // One frequency below the corner, one at it and one above. valueAt takes angular frequency,
    // hence the factor 2 pi, and the comparison is exact because equal parameters should lead to
    // equal arithmetic.
    for (const double hz : {100.0, 2500.0, 12000.0}) {
        EXPECT_EQ(biquad->valueAt(2 * M_PI * hz), expected.valueAt(2 * M_PI * hz)) << hz;
        EXPECT_EQ(any->valueAt(2 * M_PI * hz), expected.valueAt(2 * M_PI * hz)) << hz;
    }
}

TEST(EqItemFilter, AFilterRowGivesTheIirFilter)
{
    DevicePreset preset(&amplifier());
    TreeItem *filter = preset.outputItem(0)->createChild(TuvTags::Filter);
    filter->setChildDataFromVariant(Filtertype, QStringLiteral("High Pass"));
    filter->setChildDataFromVariant(Characteristic, QStringLiteral("Linkwitz-Riley"));
    // The order is stored as text, not as a number.
    filter->setChildDataFromVariant(Order, QStringLiteral("4"));
    filter->setChildDataFromVariant(Frequency, 80.0);
    const std::unique_ptr<QelAlgo::Filter> any = QelAlgo::buildFilterFromItem(filter);
    const auto *iir = dynamic_cast<const QelAlgo::IirFilter *>(any.get());
    ASSERT_NE(iir, nullptr);
    // A fourth-order filter splits into two second-order sections.
    EXPECT_EQ(iir->sections().size(), 2u);
}

// The spectrum on n bins of an impulse of height 1 at sample p.
ComplexCurve impulseAt(int p, std::uint64_t n, double rate = 48000.0)
{
    const QelAlgo::FftBuffer fft(n);
    arma::fvec x(fft.nTimeSamples(), arma::fill::zeros);
    x[arma::uword(p)] = 1.0f;
    const arma::cx_fvec spectrum = fft.rfft(x);
    ComplexCurve curve {QelAlgo::ComplexFloatVector(int(n)), SamplingMetaData(rate, n)};
    // std::copy does not grow its target, so the curve has to be created with n elements first.
    std::copy(spectrum.begin(), spectrum.end(), curve.first.begin());
    // A marker value that lets the tests see whether a function touches the metadata.
    curve.second.timeOffset_ms = 3.0;
    return curve;
}

// The inverse of impulseAt. The transform size comes from the length of the curve, so a sample
// index means the same before and after.
arma::fvec impulseOf(const ComplexCurve &curve)
{
    const QelAlgo::FftBuffer fft(std::uint64_t(curve.first.size()));
    return fft.irfft(arma::cx_fvec(curve.first.constData(), arma::uword(curve.first.size())));
}

struct OffsetCase
{
    // Counted in samples at 48000 Hz; the test converts it to seconds, so 12 samples become
    // 0.00025 s.
    double offsetSamples;
    int peakAfter; // -1: silence
};

class RemoveOffset : public testing::TestWithParam<OffsetCase>
{
};

// Looks at each time sample and not just the peak, so an impulse that wraps round to the end is
// caught as well. The tolerance of 1e-5 leaves room for two single-precision transforms.
TEST_P(RemoveOffset, ShiftsTheImpulseTowardsTheStart)
{
    const OffsetCase &c = GetParam();
    ComplexCurve curve = impulseAt(40, 65);
    QelAlgo::removeOffset(curve, c.offsetSamples / 48000.0);
    EXPECT_EQ(curve.second.timeOffset_ms, 3.0);
    EXPECT_EQ(curve.first.size(), 65);
    const arma::fvec x = impulseOf(curve);
    for (arma::uword i = 0; i < x.n_elem; ++i)
        EXPECT_NEAR(x[i], int(i) == c.peakAfter ? 1.0f : 0.0f, 1e-5) << i;
}

// The impulse starts at sample 40. An offset of 12 moves it to 28, and 11.6 does too, since it is
// rounded to the nearest sample; truncation would give 29. At 40 it sits on sample 0, and with the
// larger offsets it is dropped rather than wrapped.
INSTANTIATE_TEST_SUITE_P(Cases, RemoveOffset,
                         testing::Values(OffsetCase {0.0, 40}, OffsetCase {12.0, 28}, OffsetCase {11.6, 28},
                                         OffsetCase {40.0, 0}, OffsetCase {64.0, -1}, OffsetCase {65.0, -1},
                                         OffsetCase {500.0, -1}));

// The capture has to exist before the call to see the warning. The curve must come back bit for
// bit, not merely close.
TEST(RemoveOffset, ANegativeOffsetLeavesTheCurveWithAWarning)
{
    ComplexCurve curve = impulseAt(40, 65);
    const ComplexCurve before = curve;
    LogCapture log;
    QelAlgo::removeOffset(curve, -0.001);
    EXPECT_EQ(curve.first, before.first);
    EXPECT_EQ(log.count(QtWarningMsg), 1);
}

// Sample 480 lies at 480 / 48000 s = 10 ms, and at 96000 Hz at 5 ms. The curve's own time offset
// of 3 ms is not added, or the result would be 13.
TEST(ImpulseTimes, CentreAndStartOfAnImpulseInMilliseconds)
{
    const ComplexCurve curve = impulseAt(480, 8193);
    EXPECT_NEAR(QelAlgo::impulseCentreFromComplexCurve_ms(curve), 10.0, 1e-6);
    EXPECT_NEAR(QelAlgo::impulseStartFromComplexCurve_ms(curve), 10.0, 1e-6);
    const ComplexCurve fast = impulseAt(480, 8193, 96000.0);
    EXPECT_NEAR(QelAlgo::impulseCentreFromComplexCurve_ms(fast), 5.0, 1e-6);
}

} // namespace

} // namespace test_presetitembridge
