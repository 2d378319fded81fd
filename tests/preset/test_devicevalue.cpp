/*
 * Checks the conversion of item values to the integers of device fields, and the texts that name
 * items and illegal values to the user. A value is scaled by its item's description and must then
 * pass two bounds, the item's own range and the width of the field; a breach of either throws
 * ValueOutOfRange with the item's place in the message. The tests store illegal values in a small
 * user preset first, because refusing them is the converter's task and not that of the item's
 * setter used here.
 */
#include "preset/devicepreset.h"
#include "preset/devicevalue.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QString>
#include <QVariant>

#include <functional>
#include <limits>

namespace {

using namespace TuvTags;

// Shared by the presets below, which point to it, so it has to outlive them.
const PresetDescription &userDescription()
{
    static const PresetDescription d(QStringLiteral(":/userconfig"));
    return d;
}

// A user preset with two inputs and two outputs.
std::unique_ptr<DevicePreset> preset()
{
    auto p = std::make_unique<DevicePreset>(&userDescription());
    // A new preset has one input and one output, so both kinds need growing before index 1 can be
    // addressed.
    p->setNChildren(deviceAddress(), Input, 2);
    p->setNOutputs(2);
    return p;
}

const TreeItemAddress SecondInputGain {Device, Input, 1, Gain};

// One conversion and its outcome: either the expected number or a piece of the refusal's text.
struct FieldCase
{
    const char *name;
    double gain;
    // A function, because the field type is a template argument and so cannot be kept as data.
    std::function<qint64(const TreeItem *)> convert;
    qint64 expected; // when accepted
    const char *refusal; // part of the message; empty when accepted
};

class DeviceValueFields : public ::testing::TestWithParam<FieldCase>
{
};

TEST_P(DeviceValueFields, TheFieldOrTheItemRefusesByNameNothingIsWrapped)
{
    const FieldCase &c = GetParam();
    auto p = preset();
    TreeItem *gain = p->itemForAddress(SecondInputGain);
    // Stores -100 or NaN without complaint, so the refusal has to come from the conversion.
    gain->setDataFromVariant(c.gain);
    // No refusal text marks a case that must convert.
    if (QString::fromUtf8(c.refusal).isEmpty()) {
        EXPECT_EQ(c.convert(gain), c.expected);
        return;
    }
    try {
        const qint64 n = c.convert(gain);
        ADD_FAILURE() << "converted to " << n;
    } catch (const ValueOutOfRange &e) {
        // The start of the message is fixed for all refusals: the value as entered, not as scaled,
        // and the item's place.
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("The value %1 of device/input[1]/gain ").arg(QVariant(c.gain).toString())))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.refusal))) << e.message().toStdString();
    }
}

// A gain is sent as gain * 10 + 800: -6 dB gives 740, 50 dB gives 1300 and -80 dB gives 0, which
// fits even a signed 8-bit field. 0 dB gives 800, one more than the bounded field's 799.
const FieldCase kFieldCases[] = {
    {"SixteenBits", -6.0, [](const TreeItem *i) { return DeviceValue::of<quint16>(i); }, 740, ""},
    {"TopOfTheRange", 50.0, [](const TreeItem *i) { return DeviceValue::of<quint16>(i); }, 1300, ""},
    {"OutOfRange", -100.0, [](const TreeItem *i) { return DeviceValue::of<quint16>(i); }, 0,
     "lies outside its range -80 to 50 dB"},
    {"Huge", 1e308, [](const TreeItem *i) { return DeviceValue::of<quint16>(i); }, 0, "lies outside its range"},
    {"NotANumber", std::numeric_limits<double>::quiet_NaN(),
     [](const TreeItem *i) { return DeviceValue::of<quint16>(i); }, 0, "is not a finite number"},
    // In range, but wider than an 8-bit field: once cast to 8 bits, 20 dB (1000) went out as 232.
    {"TooWideForTheField", 20.0, [](const TreeItem *i) { return DeviceValue::of<quint8>(i); }, 0,
     "does not fit its device field (0 to 255)"},
    {"SignedField", -80.0, [](const TreeItem *i) { return DeviceValue::of<qint8>(i); }, 0, ""},
    {"BoundedField", 0.0, [](const TreeItem *i) { return DeviceValue::convert(i, 0, 799); }, 0,
     "does not fit its device field (0 to 799)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DeviceValueFields, ::testing::ValuesIn(kFieldCases),
                         [](const ::testing::TestParamInfo<FieldCase> &info) { return std::string(info.param.name); });

TEST(DeviceValue, AComputedValueIsBoundByItsFieldOnly)
{
    const TreeItemDescription *quality = userDescription().itemDescriptionByXmlTag(Quality);
    // A first-order section's quality of 0 lies below what a user may enter, but the device takes it.
    EXPECT_EQ(
        DeviceValue::of<quint32>(quality, 0.0, QStringLiteral("section 1 quality"), DeviceValue::Limits::FieldOnly),
        0u);
    // Without FieldOnly the item's range counts too, and 0 lies below the quality's minimum of
    // 0.1.
    EXPECT_THROW(DeviceValue::of<quint32>(quality, 0.0, QStringLiteral("quality")), ValueOutOfRange);
    try {
        // Scaled by 400, -1 becomes -400, which an unsigned field cannot hold. The message still
        // shows the -1.
        DeviceValue::of<quint32>(quality, -1.0, QStringLiteral("section 1 quality"), DeviceValue::Limits::FieldOnly);
        ADD_FAILURE() << "a negative quality was converted";
    } catch (const ValueOutOfRange &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("The value -1 of section 1 quality does not fit its device field (0 to 4294967295)."));
    }
}

TEST(DeviceValue, NamesItemsByTheirPlaceLeavingOutTheFirstIndex)
{
    auto p = preset();
    // Index 1 is written out while index 0 is dropped, as in the output's name below. An item and
    // a plain address give the same form.
    EXPECT_EQ(DeviceValue::itemName(p->itemForAddress(SecondInputGain)), QStringLiteral("device/input[1]/gain"));
    EXPECT_EQ(DeviceValue::itemName(p->itemForAddress({Device, Output, 0, Gain})),
              QStringLiteral("device/output/gain"));
    EXPECT_EQ(DeviceValue::itemName(TreeItemAddress {Device, Output, 1, Eq, 2, Frequency}),
              QStringLiteral("device/output[1]/eq[2]/frequency"));
}

TEST(DeviceValue, TheFirstIllegalValuesOfAPresetAreNamedForTheUser)
{
    LogCapture quiet;
    auto p = preset();
    EXPECT_EQ(DeviceValue::illegalValuesText(p.get()).toStdString(), "");

    // Below the gain's minimum of -80 dB, so the preset now holds one illegal value.
    p->itemForAddress(SecondInputGain)->setDataFromVariant(-100.0);
    EXPECT_EQ(DeviceValue::illegalValuesText(p.get()).toStdString(), "device/input[1]/gain = -100");

    // NaN compares false with both limits, so it is found only if finiteness is tested too.
    p->itemForAddress({Device, Output, 0, Gain})->setDataFromVariant(std::numeric_limits<double>::quiet_NaN());
    p->itemForAddress({Device, Output, 1, Gain})->setDataFromVariant(1e308);
    // In the order of the tree: the first output came with the description's defaults, before the inputs.
    EXPECT_EQ(DeviceValue::illegalValuesText(p.get(), 2).toStdString(),
              "device/output/gain = nan, device/input[1]/gain = -100 and 1 more");
}

} // namespace
