/*
 * Checks the functions that multiply a complex frequency response, bin by bin, by the effect of
 * preset rows and of an output's gain, delay and polarity. The rows are built in a real preset,
 * applied to a known curve and compared with factors taken directly from the filter classes or
 * from closed formulas. Curve and frequencies are separate vectors, so a shorter frequency vector
 * is tested too. A row that cannot become a filter has to be passed over with one warning while
 * the rows after it still count.
 */
#include "computation/curveoperations.h"

#include "algo/biquadfilter.h"
#include "algo/iirfilter.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using namespace TuvTags;
using QelAlgo::SamplingMetaData;
using cd = std::complex<double>;
using cf = std::complex<float>;

// Built on the first call and then shared. Presets are given its address, so it is static and
// outlives them.
const PresetDescription &amplifier()
{
    static const PresetDescription description(QStringLiteral(":/config"));
    return description;
}

class CurveOperations : public testing::Test
{
protected:
    TreeItem *addEq(const char *type, double frequency, double gain, double quality, bool active)
    {
        TreeItem *eq = preset.outputItem(0)->createChild(Eq);
        eq->setChildDataFromVariant(Eqtype, QLatin1String(type));
        eq->setChildDataFromVariant(Frequency, frequency);
        eq->setChildDataFromVariant(Gain, gain);
        eq->setChildDataFromVariant(Quality, quality);
        eq->setChildDataFromVariant(Active, active);
        return eq;
    }
    // The order is stored as text, not as a number. Type and corner frequency are fixed, and the
    // reference filter in the test has to repeat them.
    TreeItem *addFilter(const char *characteristic, int order, bool active = true)
    {
        TreeItem *filter = preset.outputItem(0)->createChild(TuvTags::Filter);
        filter->setChildDataFromVariant(Filtertype, QStringLiteral("High Pass"));
        filter->setChildDataFromVariant(Characteristic, QLatin1String(characteristic));
        filter->setChildDataFromVariant(Order, QString::number(order));
        filter->setChildDataFromVariant(Frequency, 200.0);
        filter->setChildDataFromVariant(Active, active);
        return filter;
    }

    // A curve of varied values on a small grid and its frequencies.
    static QVector<cf> someCurve(int n)
    {
        // The values differ from bin to bin, so a factor applied to the wrong bin shows up. With
        // 33 values the curve runs from 1 + 0.5i to 1.32 - 0.14i and is nowhere zero.
        QVector<cf> values(n);
        for (int k = 0; k < n; ++k)
            values[k] = cf(1.0f + 0.01f * float(k), 0.5f - 0.02f * float(k));
        return values;
    }

    DevicePreset preset {&amplifier()};
    // The 33 bins include both 0 Hz and half the sampling rate, so the step is 24000 / 32 = 750
    // Hz. The grid must stay declared above the frequencies, which are initialised from it.
    const SamplingMetaData grid {48000.0, 33};
    const QVector<double> frequencies = binFrequencies(grid);
};

TEST_F(CurveOperations, BinFrequenciesFollowTheGrid)
{
    ASSERT_EQ(frequencies.size(), 33);
    EXPECT_EQ(frequencies.first(), 0.0);
    EXPECT_NEAR(frequencies[1], 750.0, 1e-9);
    EXPECT_NEAR(frequencies.last(), 24000.0, 1e-9);
    EXPECT_TRUE(binFrequencies(SamplingMetaData(48000.0, 0)).isEmpty());
}

TEST_F(CurveOperations, OnlyActiveRowsMultiplyTheCurve)
{
    const QVector<cf> original = someCurve(33);
    QVector<cf> values = original;
    applyItemFilters(values, frequencies, {});
    EXPECT_EQ(values, original);

    TreeItem *inactive = addEq("Bell", 1000.0, 6.0, 1.0, false);
    TreeItem *bell = addEq("Bell", 3000.0, -6.0, 2.0, true);
    TreeItem *highPass = addFilter("Linkwitz-Riley", 4);
    applyItemFilters(values, frequencies, {inactive});
    EXPECT_EQ(values, original);

    QVector<cd> precise(33);
    for (int k = 0; k < 33; ++k)
        precise[k] = cd(original[k]);
    applyItemFilters(values, frequencies, {inactive, bell, highPass});
    applyItemFilters(precise, frequencies, {inactive, bell, highPass});
    // The reference filters repeat the parameters of the two active rows. The inactive row has no
    // counterpart here, so a contribution from it would break the comparison.
    const QelAlgo::BiquadFilter b(3000.0, QelAlgo::BiquadFilter::Bell, 2.0, -6.0, SamplingMetaData());
    const QelAlgo::IirFilter h(200.0, QelAlgo::IirFilter::HighPass, QelAlgo::IirFilter::LinkwitzRiley, 4,
                               SamplingMetaData());
    for (int k = 0; k < 33; ++k) {
        // valueAt takes an angular frequency: bin 4 at 3000 Hz becomes about 18850 rad/s.
        const double omega = 2 * M_PI * frequencies[k];
        const cd expected = cd(original[k]) * b.valueAt(omega) * h.valueAt(omega);
        // The tolerance grows with the expected magnitude and follows the number type, 1e-6 for
        // float and 1e-12 for double.
        EXPECT_NEAR(std::abs(cd(values[k]) - expected), 0.0, 1e-6 * (1 + std::abs(expected))) << k;
        EXPECT_NEAR(std::abs(precise[k] - expected), 0.0, 1e-12 * (1 + std::abs(expected))) << k;
    }
}

TEST_F(CurveOperations, FewerFrequenciesLeaveTheRestAlone)
{
    const QVector<cf> original = someCurve(33);
    QVector<cf> values = original;
    const QVector<double> few = frequencies.mid(0, 10);
    TreeItem *output = preset.outputItem(0);
    output->setChildDataFromVariant(Gain, -20.0);
    applyItemFilters(values, few, {addEq("Bell", 1500.0, 12.0, 1.0, true)});
    applyGainDelayPolarity(values, few, output);
    // Bin 9 is the last one with a frequency, 6750 Hz, and has to change. The bins from 10 on are
    // compared without a tolerance because nothing may touch them.
    EXPECT_NE(values[9], original[9]);
    for (int k = 10; k < 33; ++k)
        EXPECT_EQ(values[k], original[k]) << k;
}

struct GainDelayCase
{
    const char *name;
    std::function<void(TreeItem *)> set; // on an item without children
    std::function<cd(double)> factor;    // at a frequency in Hz
    bool delayed;                        // whether applyGainAndPolarity differs (it ignores the delay)
};

class GainDelayPolarity : public testing::TestWithParam<GainDelayCase>
{
};

TEST_P(GainDelayPolarity, MultipliesByTheItemsValues)
{
    const GainDelayCase &c = GetParam();
    DevicePreset preset(&amplifier());
    // The item is made from the output's description but starts without children, so a case holds
    // exactly the values its set function creates. Missing children then have to act as no gain,
    // no delay and normal polarity.
    TreeItem item(preset.itemDescriptionByTag(Output), false);
    c.set(&item);
    const SamplingMetaData grid(48000.0, 33);
    const QVector<double> frequencies = binFrequencies(grid);
    QVector<cf> values(33, cf(0.5f, -0.25f));
    applyGainDelayPolarity(values, frequencies, &item);
    QVector<cf> scaled(33, cf(0.5f, -0.25f));
    QVector<cd> scaledPrecise(33, cd(0.5, -0.25));
    applyGainAndPolarity(scaled, &item);
    applyGainAndPolarity(scaledPrecise, &item);
    for (int k = 0; k < 33; ++k) {
        const cd expected = cd(0.5, -0.25) * c.factor(frequencies[k]);
        EXPECT_NEAR(values[k].real(), expected.real(), 1e-6) << c.name << " bin " << k;
        EXPECT_NEAR(values[k].imag(), expected.imag(), 1e-6) << c.name << " bin " << k;
        // At 0 Hz a delay turns no phase, so the factor there is what gain and polarity leave
        // over. For the case with all three values this is -10^0.3, about -1.995.
        const cd undelayed = c.delayed ? cd(0.5, -0.25) * c.factor(0.0) : expected;
        EXPECT_NEAR(std::abs(cd(scaled[k]) - undelayed), 0.0, 1e-6) << c.name << " bin " << k;
        EXPECT_NEAR(std::abs(scaledPrecise[k] - undelayed), 0.0, 1e-12) << c.name << " bin " << k;
    }
}

// Delays are stored in samples: at 48 kHz, 48 of them are 0.001 s. In bin 1, at 750 Hz, that is
// three quarters of a turn and the factor is i. Decibels convert as 10^(gain / 20), so -20 dB
// gives 0.1.
INSTANTIATE_TEST_SUITE_P(
    Cases, GainDelayPolarity,
    testing::Values(
        GainDelayCase {"no children", [](TreeItem *) {}, [](double) { return cd(1.0); }, false},
        GainDelayCase {"48 samples of delay", [](TreeItem *i) { i->createChild(Delay)->setDataFromVariant(48); },
                       [](double f) { return std::polar(1.0, -2 * M_PI * f * 0.001); }, true},
        GainDelayCase {"phase inversion",
                       [](TreeItem *i) { i->createChild(PhaseInversion)->setDataFromVariant(true); },
                       [](double) { return cd(-1.0); }, false},
        GainDelayCase {"-20 dB", [](TreeItem *i) { i->createChild(Gain)->setDataFromVariant(-20.0); },
                       [](double) { return cd(0.1); }, false},
        GainDelayCase {"all three",
                       [](TreeItem *i) {
                           i->createChild(Gain)->setDataFromVariant(6.0);
                           i->createChild(Delay)->setDataFromVariant(480);
                           i->createChild(PhaseInversion)->setDataFromVariant(true);
                       },
                       [](double f) { return -std::pow(10.0, 0.3) * std::polar(1.0, -2 * M_PI * f * 0.01); },
                       true}));

struct BrokenRowCase
{
    const char *name;
    std::function<TreeItem *(DevicePreset &)> make;
};

class BrokenRows : public testing::TestWithParam<BrokenRowCase>
{
};

TEST_P(BrokenRows, AreSkippedWithAWarningNamingThem)
{
    const BrokenRowCase &c = GetParam();
    DevicePreset preset(&amplifier());
    // The broken row comes first in the preset and in the list, so the good bell after it shows
    // that one failure does not end the loop.
    TreeItem *broken = c.make(preset);
    TreeItem *bell = preset.outputItem(0)->createChild(Eq);
    bell->setChildDataFromVariant(Eqtype, QStringLiteral("Bell"));
    bell->setChildDataFromVariant(Frequency, 1000.0);
    bell->setChildDataFromVariant(Gain, 6.0);
    bell->setChildDataFromVariant(Quality, 1.0);
    bell->setChildDataFromVariant(Active, true);

    const SamplingMetaData grid(48000.0, 33);
    const QVector<double> frequencies = binFrequencies(grid);
    // Starting from 1, the result is the bell's response itself and can be compared exactly.
    QVector<cd> values(33, cd(1.0));
    LogCapture log;
    ASSERT_NO_THROW(applyItemFilters(values, frequencies, {broken, bell}));
    EXPECT_EQ(log.count(QtWarningMsg), 1) << c.name;
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("/device[0]/output[0]/"))) << c.name;
    const QelAlgo::BiquadFilter expected(1000.0, QelAlgo::BiquadFilter::Bell, 1.0, 6.0, SamplingMetaData());
    EXPECT_EQ(values[4], expected.valueAt(2 * M_PI * frequencies[4])) << c.name;
}

TreeItem *filterRow(DevicePreset &preset, const char *characteristic, int order)
{
    TreeItem *filter = preset.outputItem(0)->createChild(TuvTags::Filter);
    filter->setChildDataFromVariant(Characteristic, QLatin1String(characteristic));
    filter->setChildDataFromVariant(Order, QString::number(order));
    filter->setChildDataFromVariant(Frequency, 200.0);
    filter->setChildDataFromVariant(Active, true);
    return filter;
}

// An active row of the tag with only the listed children.
TreeItem *bareRow(DevicePreset &preset, QLatin1String tag, std::initializer_list<QLatin1String> children)
{
    TreeItem *row = preset.outputItem(0)->createChild(tag);
    for (TreeItem *child : row->childItems())
        row->removeChild(child);
    // Delivers pending deferred deletions at once, so that removed children waiting for one are
    // gone before children with the same tags are created.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QLatin1String child : children)
        row->createChild(child);
    // Active is added here for each row, so callers leave it out of their list. An inactive row
    // would be skipped without its missing child ever mattering.
    row->createChild(Active)->setDataFromVariant(true);
    return row;
}

// The first two rows are complete but ask for an order the filter cannot have: a Linkwitz-Riley
// filter is a Butterworth filter applied twice, so its order is even, and 12 exceeds the Bessel
// limit of 10. The other three each lack one child that selects the kind of filter.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenRows,
    testing::Values(BrokenRowCase {"odd Linkwitz-Riley order",
                                   [](DevicePreset &p) { return filterRow(p, "Linkwitz-Riley", 3); }},
                    BrokenRowCase {"Bessel above 10", [](DevicePreset &p) { return filterRow(p, "Bessel", 12); }},
                    BrokenRowCase {"eq without eqtype",
                                   [](DevicePreset &p) { return bareRow(p, Eq, {Frequency, Gain, Quality}); }},
                    BrokenRowCase {"filter without filtertype",
                                   [](DevicePreset &p) {
                                       return bareRow(p, TuvTags::Filter, {Characteristic, Frequency, Order});
                                   }},
                    BrokenRowCase {"filter without characteristic", [](DevicePreset &p) {
                                       return bareRow(p, TuvTags::Filter, {Filtertype, Frequency, Order});
                                   }}));

} // namespace
