/*
 * Checks CrossoverControl, the widget for one crossover lock, against a real DevicePreset. A test
 * builds the preset, constructs the control with a lock index and, in nearly all cases, calls
 * reload() to pull the preset's values into the child widgets. From then on data runs both ways:
 * widget changes are read back from the preset, and preset writes are expected to show in the
 * widgets without another reload. The control works on a raw preset pointer, so the preset is
 * declared first and is destroyed last.
 */
#include "crossoverfixture.h"

#include "editorwidgets/crossovercontrol.h"
#include "preset/presetxmlreader.h"
#include "support/colourcontrast.h"
#include "support/desktoppalette.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QIcon>
#include <QPalette>
#include <QtTest/QTest>

namespace {

using namespace CrossoverFixture;

// The shipped 4-way preset: locks 0 to 2 tie outputs 0-1, 1-2 and 2-3.
std::unique_ptr<DevicePreset> fourWayPreset()
{
    Palette::initQelPalette();
    QFile file(QStringLiteral(":/resources/presets/default-zub-4way.xml"));
    // An ASSERT macro needs a function returning void, so a failed open is recorded here and the
    // function still runs on to its return.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // The unique_ptr takes ownership of the preset. The file closes when this function returns, so
    // the reader has to be finished with it by then.
    return std::unique_ptr<DevicePreset>(PresetXmlReader::buildPreset(&file, &ApplicationRepository::repository()));
}

TEST(CrossoverControlTest, BindsTheLowerOutputsUpperEdgeAndNamesBothOutputs)
{
    std::unique_ptr<DevicePreset> preset = fourWayPreset();
    // The remaining expectations rest on lock 2 joining outputs 2 and 3, so the test stops here if
    // the preset's locks differ.
    ASSERT_EQ(lockPairsOf(preset.get()), (QList<QPair<int, int>> {{0, 1}, {1, 2}, {2, 3}}));
    // Index 1 of the frequency is output 2's upper edge, the one facing output 3, and that is the
    // value the control shows for this lock.
    preset->writeValue(firAddress(2, TuvTags::Frequency, 1), 1200.0);
    CrossoverControl control(preset.get(), 2);
    // Until the first reload the title is still the form's placeholder. Afterwards it counts
    // outputs from one, so outputs 2 and 3 appear as 3 and 4.
    EXPECT_EQ(control.title(), QStringLiteral("Crossover x \u2194 y"));
    control.reload();
    EXPECT_EQ(control.title(), QStringLiteral("Crossover 3\u21944"));
    auto *frequency = child<QDoubleSpinBox>(&control, "frequencyDoubleSpinBox");
    EXPECT_DOUBLE_EQ(frequency->value(), 1200.0);
    EXPECT_TRUE(frequency->isEnabled());
    frequency->setValue(1500.0);
    EXPECT_DOUBLE_EQ(preset->readValue(firAddress(2, TuvTags::Frequency, 1)).toDouble(), 1500.0);
    EXPECT_EQ(control.outPos(0), 2);
    EXPECT_EQ(control.outPos(1), 3);
}

// The FIR editor sets a crossover anywhere in the description's range; the control shows it as it is, and a step
// from there starts at the stored frequency.
TEST(CrossoverControlTest, FrequencyBoxShowsEveryCrossoverThePresetMayHold)
{
    // One step adds 10 Hz to the stored value without snapping to a grid, so 35 becomes 45. The
    // last row sits at the upper limit, where a step leaves 24000 unchanged.
    const struct
    {
        double stored;
        double stepped;
    } rows[] = {{20.0, 30.0}, {35.0, 45.0}, {1200.0, 1210.0}, {22000.0, 22010.0}, {24000.0, 24000.0}};
    std::unique_ptr<DevicePreset> preset = fourWayPreset();
    CrossoverControl control(preset.get(), 1);
    auto *frequency = child<QDoubleSpinBox>(&control, "frequencyDoubleSpinBox");
    for (const auto &row : rows) {
        preset->writeValue(firAddress(1, TuvTags::Frequency, 1), row.stored);
        control.reload();
        EXPECT_DOUBLE_EQ(frequency->value(), row.stored) << row.stored;
        frequency->stepUp();
        // Reading the preset instead of the box proves that the step was also written through.
        EXPECT_DOUBLE_EQ(preset->readValue(firAddress(1, TuvTags::Frequency, 1)).toDouble(), row.stepped) << row.stored;
    }
}

TEST(CrossoverControlTest, FollowsOutputMapUnaskedButNotOtherLockValues)
{
    std::unique_ptr<DevicePreset> preset = fourWayPreset();
    // Output 1 gets a recognisable frequency before the control exists. When 700 turns up in the
    // box further down, the box has moved from output 2 to output 1.
    ZubTestPresets::setDirect(preset.get(), firAddress(1, TuvTags::Frequency, 1), 700.0);
    CrossoverControl control(preset.get(), 2);
    control.reload();
    // A marker text: any refresh of the title would overwrite it, so finding it intact shows that
    // writing a lock flag does not retitle the control.
    control.setTitle(QStringLiteral("untouched"));
    preset->writeValue(lockAddress(2, TuvTags::FrequencyLocked), false);
    EXPECT_EQ(control.title(), QStringLiteral("untouched"));

    // Lock 2 changes from outputs 2 and 3 to outputs 1 and 3. No reload follows, so the new title,
    // frequency and address must come from the control's own reaction to the map.
    ZubTestPresets::setDirect(preset.get(), lockAddress(2, TuvTags::OutputMap, 0), 1);
    EXPECT_EQ(control.title(), QStringLiteral("Crossover 2\u21944"));
    auto *frequency = child<QDoubleSpinBox>(&control, "frequencyDoubleSpinBox");
    EXPECT_DOUBLE_EQ(frequency->value(), 700.0);
    EXPECT_EQ(control.lowerOutputAddr(), (TreeItemAddress {TuvTags::Output, 1, TuvTags::CrossoverFir}));
}

TEST(CrossoverControlTest, ValueWidgetIsUsableOnlyWhileItsButtonIsChecked)
{
    const struct
    {
        const char *button;
        const char *value;
        QLatin1String flag;
    } rows[] = {
        {"frequencyLockButton", "frequencyDoubleSpinBox", TuvTags::FrequencyLocked},
        {"characteristicLockButton", "characteristicComboBox", TuvTags::CharacteristicLocked},
        {"orderLockButton", "orderComboBox", TuvTags::OrderLocked},
        {"overlapActiveButton", "overlapRatioBox", TuvTags::OverlapActive},
    };
    std::unique_ptr<DevicePreset> preset = fourWayPreset();
    CrossoverControl control(preset.get(), 0);
    // Before the first reload the value widgets are disabled whatever the preset's flags say.
    for (const auto &row : rows)
        EXPECT_FALSE(child<QWidget>(&control, row.value)->isEnabled()) << row.value;
    control.reload();
    for (const auto &row : rows) {
        auto *button = child<QAbstractButton>(&control, row.button);
        QWidget *value = child<QWidget>(&control, row.value);
        // The starting flag is read, not assumed, so the row works for either setting in the
        // shipped preset. Toggling then covers the way from button to preset.
        const bool set = preset->readValue(lockAddress(0, row.flag)).toBool();
        EXPECT_EQ(button->isChecked(), set) << row.button;
        EXPECT_EQ(value->isEnabled(), set) << row.value;
        button->toggle();
        EXPECT_EQ(preset->readValue(lockAddress(0, row.flag)).toBool(), !set) << row.button;
        EXPECT_EQ(value->isEnabled(), !set) << row.value;
        // Writing the old flag back covers the opposite way, from preset to widget, and leaves the
        // preset as the row found it.
        preset->writeValue(lockAddress(0, row.flag), set);
        EXPECT_EQ(value->isEnabled(), set) << row.value;
        // Off and On are the unchecked and checked pictures. A QIcon accepts a missing file
        // silently, and the loss shows only as a null pixmap.
        EXPECT_FALSE(button->icon().pixmap(24, QIcon::Normal, QIcon::Off).isNull()) << row.button;
        EXPECT_FALSE(button->icon().pixmap(24, QIcon::Normal, QIcon::On).isNull()) << row.button;
    }
}

TEST(CrossoverControlTest, ButtonPicturesAreInTheResources)
{
    // The unlock picture is tried under both spellings of its path, with one and with two slashes
    // after the colon, and both must resolve.
    for (const char *name : {":/resources/mono/unlock32.png", "://resources/mono/unlock32.png",
                             ":/resources/mono/lock32.png", ":/resources/mono/basic-link32.png"})
        EXPECT_FALSE(QIcon(QLatin1String(name)).pixmap(24).isNull()) << name;
}

TEST(CrossoverControlTest, OrderRowsStandForOrdersFromOne)
{
    std::unique_ptr<DevicePreset> preset = fourWayPreset();
    // Value 2 stands for Butterworth, which allows odd orders. Both edges that meet at this
    // crossover get it, so that order 1 can be chosen.
    preset->writeValue(firAddress(0, TuvTags::Characteristic, 1), 2);
    preset->writeValue(firAddress(1, TuvTags::Characteristic, 0), 2);
    preset->writeValue(firAddress(0, TuvTags::Order, 1), 1);
    CrossoverControl control(preset.get(), 0);
    control.reload();
    auto *order = child<QComboBox>(&control, "orderComboBox");
    EXPECT_EQ(order->currentText(), QStringLiteral("6 dB/Oct"));
    // Each order adds 6 dB per octave and row 0 is order 1, so row 3 is order 4: it reads 24
    // dB/Oct and is stored as 4.
    order->setCurrentIndex(3);
    EXPECT_EQ(order->currentText(), QStringLiteral("24 dB/Oct"));
    EXPECT_EQ(preset->readValue(firAddress(0, TuvTags::Order, 1)).toInt(), 4);
}

TEST(CrossoverControlTest, OrderListFollowsTheOutputsAfterARemap)
{
    std::unique_ptr<DevicePreset> preset = fourWayPreset();
    // Outputs 0 and 1 meet in Butterworth filters, outputs 2 and 3 in Linkwitz-Riley ones (even orders only).
    for (int output = 0; output < 4; ++output)
        for (int edge = 0; edge < 2; ++edge)
            preset->itemForAddress(firAddress(output, TuvTags::Characteristic, edge))
                ->setDataFromBinaryImported(output < 2 ? 2 : 3);
    CrossoverControl control(preset.get(), 0);
    control.reload();
    auto *order = child<QComboBox>(&control, "orderComboBox");
    // Row 0 is order 1, an odd one, so its enabled flag tells whether odd orders are on offer. The
    // flag is looked up anew at each call.
    const auto oddOrderSelectable = [order] {
        return order->model()->flags(order->model()->index(0, 0)).testFlag(Qt::ItemIsEnabled);
    };
    EXPECT_TRUE(oddOrderSelectable());
    // Two writes are needed to move lock 0 from outputs 0 and 1 to outputs 2 and 3. In between it
    // joins outputs 2 and 1, so the list is checked only after the second.
    ZubTestPresets::setDirect(preset.get(), lockAddress(0, TuvTags::OutputMap, 0), 2);
    ZubTestPresets::setDirect(preset.get(), lockAddress(0, TuvTags::OutputMap, 1), 3);
    EXPECT_FALSE(oddOrderSelectable());
}

TEST(CrossoverControlTest, MissingLockNamesTheFirstOutputTwiceAndTouchesNoLock)
{
    std::unique_ptr<DevicePreset> preset = fourWayPreset();
    const auto locksBefore = lockPairsOf(preset.get());
    // The preset's locks end at index 2, so index 4 has nothing behind it. Both sides then fall
    // back to output 0, which gives the title with 1 on either side.
    CrossoverControl control(preset.get(), 4);
    control.reload();
    EXPECT_EQ(control.title(), QStringLiteral("Crossover 1\u21941"));
    auto *lock = child<QAbstractButton>(&control, "frequencyLockButton");
    EXPECT_FALSE(lock->isChecked());
    // Toggling without a lock must not create one: the address stays absent and the existing pairs
    // stay as they were.
    lock->toggle();
    EXPECT_FALSE(preset->hasAddress(lockAddress(4, TuvTags::FrequencyLocked)));
    EXPECT_EQ(lockPairsOf(preset.get()), locksBefore);
}

TEST(CrossoverControlTest, RelatedInputTypeIsTheLowerOutputsOrZero)
{
    std::unique_ptr<DevicePreset> amplifier = fourWayPreset();
    amplifier->itemForAddress(outputAddress(2).child(TuvTags::Inputtype))->setDataFromBinaryImported(1);
    EXPECT_EQ(CrossoverControl(amplifier.get(), 2).relatedInputType(),
              amplifier->readValue(outputAddress(2).child(TuvTags::Inputtype)).toInt());
    // Being non-zero matters because zero is also the answer for a missing input type; without
    // this the comparison above could pass on the fallback.
    EXPECT_NE(CrossoverControl(amplifier.get(), 2).relatedInputType(), 0);

    // The DSP module's presets have crossover locks but no input types.
    std::unique_ptr<DevicePreset> module = ZubTestPresets::empty(2000);
    module->setNOutputs(2);
    module->itemForAddress(deviceAddress())->resizeChildArray(TuvTags::XoverLock, 1);
    // The lock is present and maps outputs 0 and 1, so the zero below comes from the absent input
    // type and not from a missing lock.
    setLock(module.get(), 0, 0, 1, true, false, false);
    EXPECT_EQ(CrossoverControl(module.get(), 0).relatedInputType(), 0);
}

// The lock and link buttons show nothing but their black pictures; on a dark desktop the buttons are dark too, and the
// pictures must still stand out from them, locked or not.
TEST(CrossoverControlTest, LockAndLinkPicturesStandOutOnADarkDesktop)
{
    // Declared before the widgets, so they are created under the dark palette and are gone before
    // it ends.
    const TestSupport::DarkDesktop darkDesktop;

    std::unique_ptr<DevicePreset> preset = fourWayPreset();
    CrossoverControl control(preset.get(), 1);
    control.reload();
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    for (const char *name : {"frequencyLockButton", "characteristicLockButton", "orderLockButton",
                             "overlapActiveButton"}) {
        auto *button = child<QAbstractButton>(&control, name);
        // The state is set explicitly, so both pictures of a button are measured whatever flags
        // the preset starts with.
        for (bool checked : {false, true}) {
            button->setChecked(checked);
            // A picture is not text: WCAG asks 3:1 of graphics that carry meaning.
            EXPECT_GE(TestSupport::iconContrast(button), 3.0)
                << name << (checked ? " checked" : " unchecked");
        }
    }
}

} // namespace
