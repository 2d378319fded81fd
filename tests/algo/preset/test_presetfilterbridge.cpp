/*
 * Checks that buildFilterFromFilterItem turns the settings of a preset's filter item into the
 * matching IirFilter. FilterItem writes the settings as the preset stores them, the bridge reads
 * them back, and the result is compared with a filter designed directly from the same numbers.
 * Failures come in two kinds: a bare text thrown by the filter design, which thrownText collects,
 * and ChildNotFoundError for a setting that is absent. Damaged settings are produced by importing
 * device integers outside the permitted list.
 */
#include "algo/preset/presetfilterbridge.h"

#include "algo/iirfilter.h"
#include "algo/samplingmetadata.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include "support/eventloop.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace test_presetfilterbridge {

namespace {

using namespace TuvTags;
using QelAlgo::BiquadFilter;
using QelAlgo::IirFilter;

// A function static, so it outlives the presets that are built on a pointer to it.
const PresetDescription &amplifier()
{
    static const PresetDescription description(QStringLiteral(":/config"));
    return description;
}

// One preset with one "filter" item under its first output, set as the case asks.
class FilterItem
{
public:
    // The order is set as text, whereas the frequency is a number in Hz. Settings are applied
    // through the tree item, so texts have to match the names the preset uses.
    FilterItem(const char *type, const char *characteristic, int order, double frequency, bool active = true)
        : m_preset(&amplifier())
        , m_item(m_preset.outputItem(0)->createChild(Filter))
    {
        m_item->setChildDataFromVariant(Filtertype, QString::fromLatin1(type));
        m_item->setChildDataFromVariant(Characteristic, QString::fromLatin1(characteristic));
        m_item->setChildDataFromVariant(Order, QString::number(order));
        m_item->setChildDataFromVariant(Frequency, frequency);
        m_item->setChildDataFromVariant(Active, active);
    }

    // Const, yet it gives write access, so a test can damage a single setting of a const
    // FilterItem after construction.
    TreeItem *item() const { return m_item; }

private:
    // Must stay declared before m_item: members are initialised in this order, and m_item is
    // created inside the preset. The pointer is usable only while the preset lives.
    DevicePreset m_preset;
    TreeItem *m_item;
};

// Catches only a thrown const char pointer. Any other exception, such as ChildNotFoundError,
// passes through and fails the test that called it.
std::string thrownText(const TreeItem *item)
{
    try {
        QelAlgo::buildFilterFromFilterItem(item);
    } catch (const char *text) {
        return text;
    }
    return "(nothing thrown)";
}

// sectionTypes lists the expected biquads in the order in which the filter holds them.
struct DesignCase
{
    const char *type;
    const char *characteristic;
    int order;
    double frequency;
    IirFilter::FilterType expectedType;
    IirFilter::FilterChar expectedCharacteristic;
    std::vector<BiquadFilter::BiquadType> sectionTypes;
};

class PresetFilterBridgeDesign : public testing::TestWithParam<DesignCase>
{
};

TEST_P(PresetFilterBridgeDesign, BuildsTheFilterOfTheItemsSettings)
{
    const DesignCase &c = GetParam();
    const FilterItem item(c.type, c.characteristic, c.order, c.frequency);
    const std::unique_ptr<IirFilter> filter = QelAlgo::buildFilterFromFilterItem(item.item());
    // Fatal, because the filter is dereferenced from here on.
    ASSERT_TRUE(filter);

    const QelAlgo::SamplingMetaData grid = filter->samplingMetaData();
    // The item carries no grid, so these are the values of a default SamplingMetaData, with which
    // the expected filter is built too.
    EXPECT_EQ(grid.sampleRate, 48000.0);
    EXPECT_EQ(grid.nSamples(), 8193u);

    const IirFilter expected(c.frequency, c.expectedType, c.expectedCharacteristic, c.order,
                             QelAlgo::SamplingMetaData());
    // The sizes must agree before the loop indexes both section lists.
    ASSERT_EQ(filter->sections().size(), c.sectionTypes.size());
    for (std::size_t i = 0; i < c.sectionTypes.size(); ++i) {
        SCOPED_TRACE(i);
        const BiquadFilter &section = *filter->sections()[i];
        EXPECT_EQ(section.type(), c.sectionTypes[i]);
        EXPECT_DOUBLE_EQ(section.frequency(), expected.sections()[i]->frequency());
        EXPECT_DOUBLE_EQ(section.quality(), expected.sections()[i]->quality());
        // Low-pass and high-pass sections carry no gain of their own.
        EXPECT_EQ(section.gain(), 0.0);
    }
    for (const double hz : {20.0, c.frequency, 15000.0}) {
        const double omega = 2 * M_PI * hz;
        // Exact equality is right here: the same design with the same inputs has to give the same
        // numbers.
        EXPECT_EQ(filter->valueAt(omega), expected.valueAt(omega)) << hz;
    }
}

using T = BiquadFilter::BiquadType;
// An odd order starts with one first-order section and continues with second-order ones: order 5
// gives 1 + 2 + 2, hence three sections, and order 16 gives eight. Order 1 has the first-order
// section alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetFilterBridgeDesign,
    testing::Values(DesignCase {"High Pass",
                                "Linkwitz-Riley",
                                4,
                                80.0,
                                IirFilter::HighPass,
                                IirFilter::LinkwitzRiley,
                                {T::HighPass12, T::HighPass12}},
                    DesignCase {"Low Pass",
                                "Butterworth",
                                3,
                                1000.0,
                                IirFilter::LowPass,
                                IirFilter::Butterworth,
                                {T::LowPass6, T::LowPass12}},
                    DesignCase {"Low Pass", "Bessel", 1, 500.0, IirFilter::LowPass, IirFilter::Bessel, {T::LowPass6}},
                    DesignCase {"High Pass",
                                "Critical",
                                5,
                                2500.0,
                                IirFilter::HighPass,
                                IirFilter::Critical,
                                {T::HighPass6, T::HighPass12, T::HighPass12}},
                    DesignCase {"Low Pass", "Butterworth", 16, 12000.0, IirFilter::LowPass, IirFilter::Butterworth,
                                std::vector<T>(8, T::LowPass12)}));

// The active setting does not affect the bridge. A caller that wants to skip inactive items has to
// check it beforehand.
TEST(PresetFilterBridge, AnInactiveItemStillYieldsItsFilter)
{
    const FilterItem item("Low Pass", "Butterworth", 2, 1000.0, false);
    EXPECT_EQ(QelAlgo::buildFilterFromFilterItem(item.item())->sections().size(), 1u);
}

struct FailureCase
{
    const char *characteristic;
    int order;
    const char *text;
};

// The parameter pairs a characteristic with an order it cannot have.
class PresetFilterBridgeFailure : public testing::TestWithParam<FailureCase>
{
};

TEST_P(PresetFilterBridgeFailure, PassesTheDesignsTextOn)
{
    const FailureCase &c = GetParam();
    const FilterItem item("High Pass", c.characteristic, c.order, 1000.0);
    // thrownText returns a std::string, so the texts are compared by content and not by address.
    EXPECT_EQ(thrownText(item.item()), c.text);
}

// Order 3 is odd and order 12 exceeds 10, so each case breaks one rule of its characteristic.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetFilterBridgeFailure,
    testing::Values(FailureCase {"Linkwitz-Riley", 3, "Logical error: Linkwitz-Riley filters need an even order!"},
                    FailureCase {"Bessel", 12, "Logical error: Bessel filters are defined up to order 10 only!"}));

TEST(PresetFilterBridge, AnUnknownCharacteristicStopsTheDesign)
{
    const FilterItem item("Low Pass", "Butterworth", 4, 1000.0);
    // A damaged image can leave a characteristic outside the list; its device integer is then the list's length.
    LogCapture log;
    item.item()->child(Characteristic, 0)->setDataFromBinaryImported(9);
    // The bridge does not replace the unknown value. ChannelCrossoverTarget behaves differently
    // and falls back to Butterworth with a warning.
    EXPECT_EQ(thrownText(item.item()), "Logical error: Unknown filter type!");
}

TEST(PresetFilterBridge, AMissingTypeChildIsAChildNotFoundError)
{
    const FilterItem item("Low Pass", "Butterworth", 4, 1000.0);
    item.item()->removeChild(item.item()->child(Filtertype, 0));
    // Lets pending deletions run, so the removal is complete before the bridge looks for the
    // child. The other settings remain, so the error can only come from the missing type.
    TestSupport::drainDeferredDeletes();
    EXPECT_THROW(QelAlgo::buildFilterFromFilterItem(item.item()), ChildNotFoundError);
}

TEST(PresetFilterBridge, AnOrderOfZeroGivesAFlatFilter)
{
    const FilterItem item("Low Pass", "Butterworth", 4, 1000.0);
    // Enumerated values outside the list read as an empty value, which is order 0.
    LogCapture log;
    // Replaces the valid order 4 set above, for which the filter would have sections.
    item.item()->child(Order, 0)->setDataFromBinaryImported(40);
    const std::unique_ptr<IirFilter> filter = QelAlgo::buildFilterFromFilterItem(item.item());
    EXPECT_TRUE(filter->sections().empty());
    // With no sections the product of their responses is empty, which leaves exactly 1 at 1000 Hz.
    EXPECT_EQ(filter->valueAt(2 * M_PI * 1000.0), std::complex<double>(1.0, 0.0));
}

} // namespace

} // namespace test_presetfilterbridge
