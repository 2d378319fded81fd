/*
 * Checks CrossoverFirEditor, the form for one output's FIR crossover, on presets made by
 * makePreset. The help text test builds its own presets, with and without a device context, while
 * the others share a fixture and look at output 1. Constructing the editor already sets which
 * widgets are enabled, but the values arrive with the first reload(). After that, widget edits are
 * read back from the preset, and preset writes must reach the widgets without a further reload.
 */
#include "crossoverfixture.h"

#include "modelgui/uipresetconnector.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

namespace {

using namespace CrossoverFixture;

TEST(CrossoverFirEditorTest, HelpTextsFollowPresetTypeAndAmplifier)
{
    // The latency texts follow the preset type, and the digital level follows the selected
    // amplifier. The third case has the first one's preset type but no context, so the latency
    // texts stay and the dBFS part drops out. The tooltip rounds the level to one decimal and the
    // help text keeps two: -22.88 reads -22.9, and -28.47 reads -28.5.
    const struct
    {
        int presetTypeId;
        int deviceTypeId; // 0: no context
        const char *latencyText;
        const char *latencyTip;
        const char *boxTip;
        const char *splTip;
        const char *splHelp;
    } cases[] = {
        {6500, 128, "Target Latency (w/o 2.54 ms system)",
         "Target Latency (excluding 2.54 ms system latency from Analog In)", "+ 2.54 ms system latency",
         "Target SPL @ 0 dBu analog in / -22.9 dBFS digital in",
         "<html><head/><body><p>Target SPL at 0 dBu analog input level, or -22.88 dBFS digital input "
         "level.</p></body></html>"},
        {6503, 134, "Target Latency", "Target Latency (not including system latency)", "+ system latency",
         "Target SPL @ 0 dBu analog in / -28.5 dBFS digital in",
         "<html><head/><body><p>Target SPL at 0 dBu analog input level, or -28.47 dBFS digital input "
         "level.</p></body></html>"},
        {6500, 0, "Target Latency (w/o 2.54 ms system)",
         "Target Latency (excluding 2.54 ms system latency from Analog In)", "+ 2.54 ms system latency",
         "Target SPL @ 0 dBu analog in",
         "<html><head/><body><p>Target SPL at 0 dBu analog input level.</p></body></html>"},
    };
    for (const auto &c : cases) {
        // The preset is given a pointer into the project, so the project is declared first and
        // outlives both preset and editor.
        ZubTestProject project;
        project.selectDevice(c.deviceTypeId);
        std::unique_ptr<DevicePreset> preset = makePreset(4, true, false, true, Locks::None, c.presetTypeId);
        if (c.deviceTypeId)
            preset->setContext(&project.context);
        CrossoverFirEditor editor(nullptr, preset.get(), 1);
        editor.reload();
        EXPECT_EQ(child<QLabel>(&editor, "allowLatencyLabel")->text(), QLatin1String(c.latencyText));
        EXPECT_EQ(child<QLabel>(&editor, "allowLatencyLabel")->toolTip(), QLatin1String(c.latencyTip));
        EXPECT_EQ(child<QWidget>(&editor, "allowLatencyDoubleSpinBox")->toolTip(), QLatin1String(c.boxTip));
        EXPECT_EQ(child<QLabel>(&editor, "targetSPLLabel")->toolTip(), QLatin1String(c.splTip));
        EXPECT_EQ(child<QLabel>(&editor, "targetSPLLabel")->whatsThis(), QLatin1String(c.splHelp));
    }
}

// GoogleTest builds a new fixture for each test, so writes to the preset do not carry over. The
// starting point is the custom design, type 4, with the output active, its low cut-off on,
// equalizing on and no crossover locks.
class CrossoverFirEditorValues : public testing::Test
{
protected:
    CrossoverFirEditorValues()
        : preset(makePreset(4, true, false, true, Locks::None))
    {
    }

    void write(QLatin1String tag, const QVariant &value, int index = 0)
    {
        // Reading the value back at once catches a write that the preset refuses or alters. A
        // failed ASSERT leaves this helper only; the calling test goes on.
        preset->writeValue(firAddress(1, tag, index), value);
        ASSERT_EQ(read(tag, index), value) << tag.data();
    }
    QVariant read(QLatin1String tag, int index = 0) const { return preset->readValue(firAddress(1, tag, index)); }

    std::unique_ptr<DevicePreset> preset;
};

TEST_F(CrossoverFirEditorValues, OrdersShowOneIndexBelowTheOrderNumber)
{
    // Characteristic 2 permits odd orders, so it is set on both edges before orders 5 and 1 are
    // used.
    write(TuvTags::Characteristic, 2, 0);
    write(TuvTags::Characteristic, 2, 1);
    write(TuvTags::Order, 2, 0);
    write(TuvTags::Order, 5, 1);
    CrossoverFirEditor editor(nullptr, preset.get(), 1);
    editor.reload();
    auto *low = child<QComboBox>(&editor, "lowCutOffOrderComboBox");
    auto *high = child<QComboBox>(&editor, "highCutOffOrderComboBox");
    // Order 2 appears as index 1 with 2 times 6, or 12 dB per octave; order 5 gives 30 in the same
    // way.
    EXPECT_EQ(low->currentIndex(), 1);
    EXPECT_EQ(low->currentText(), QStringLiteral("12 dB/Oct"));
    EXPECT_EQ(high->currentText(), QStringLiteral("30 dB/Oct"));
    low->setCurrentIndex(3);
    EXPECT_EQ(read(TuvTags::Order, 0).toInt(), 4);
    high->setCurrentIndex(0);
    EXPECT_EQ(read(TuvTags::Order, 1).toInt(), 1);
    // This time the change starts in the preset. The open editor follows without a reload, and
    // order 8 lands on index 7.
    write(TuvTags::Order, 8, 0);
    EXPECT_EQ(low->currentIndex(), 7);
    // The two conversion functions are inverse to each other: index 3 is order 4, and order 4 is
    // index 3.
    EXPECT_EQ(Zub::orderUiToPreset(3), QVariant(4));
    EXPECT_EQ(Zub::orderPresetToUi(4), QVariant(3));
}

TEST_F(CrossoverFirEditorValues, LowCutOffSwitchShowsAndWritesTheNegation)
{
    write(TuvTags::LowPassOnly, true);
    CrossoverFirEditor editor(nullptr, preset.get(), 1);
    editor.reload();
    auto *lowCutOff = child<QCheckBox>(&editor, "lowCutOffCheckBox");
    // The box asks whether there is a low cut-off, while the preset stores that there is none, so
    // a stored true shows as unchecked.
    EXPECT_FALSE(lowCutOff->isChecked());
    lowCutOff->setChecked(true);
    EXPECT_FALSE(read(TuvTags::LowPassOnly).toBool());
    lowCutOff->setChecked(false);
    EXPECT_TRUE(read(TuvTags::LowPassOnly).toBool());
    write(TuvTags::LowPassOnly, false);
    EXPECT_TRUE(lowCutOff->isChecked());
}

TEST_F(CrossoverFirEditorValues, BoundRangesComeFromTheDescriptionExceptTaps)
{
    // The stored number is the denominator of the octave fraction, so 3 must read as "1 / 3
    // octave" below.
    write(TuvTags::SmoothingOctFraction, 3);
    CrossoverFirEditor editor(nullptr, preset.get(), 1);
    editor.reload();
    const struct
    {
        const char *name;
        double min;
        double max;
    } ranges[] = {
        {"lowCutOffFrequencyDoubleSpinBox", 20, 24000}, {"highCutOffFrequencyDoubleSpinBox", 20, 24000},
        {"allowLatencyDoubleSpinBox", 0, 1000},         {"targetSPLBox", 0, 200},
    };
    for (const auto &r : ranges) {
        auto *box = child<QDoubleSpinBox>(&editor, r.name);
        EXPECT_DOUBLE_EQ(box->minimum(), r.min) << r.name;
        EXPECT_DOUBLE_EQ(box->maximum(), r.max) << r.name;
    }
    auto *taps = child<QSpinBox>(&editor, "tapsBox");
    // The tap count moves in steps of 128, so the arrows walk 128, 256 and so on up to 2048, which
    // is 16 times 128.
    EXPECT_EQ(taps->minimum(), 128);
    EXPECT_EQ(taps->maximum(), 2048);
    EXPECT_EQ(taps->singleStep(), 128);
    auto *smoothing = child<QSpinBox>(&editor, "smoothingBandwidthBox");
    EXPECT_EQ(smoothing->text(), QStringLiteral("1 / 3 octave"));
    EXPECT_EQ(smoothing->maximum(), 12);

    auto *latency = child<QDoubleSpinBox>(&editor, "allowLatencyDoubleSpinBox");
    // Setting the value from code does not depend on the box being enabled, so the write can be
    // tested whatever the delay lock says.
    latency->setValue(250);
    EXPECT_DOUBLE_EQ(read(TuvTags::TargetDelay).toDouble(), 250);
}

TEST_F(CrossoverFirEditorValues, FormDefaultsShowUntilTheFirstReloadWhileStatesFollowThePreset)
{
    write(TuvTags::Frequency, 3000, 1);
    write(TuvTags::TargetSpl, 90);
    // Clearing the delay lock before the editor exists makes the latency letter in the state
    // string below an "e"; with the lock set it would be "d".
    ZubTestPresets::setDirect(preset.get(), deviceAddress().child(TuvTags::DelayLocked), false);
    CrossoverFirEditor editor(nullptr, preset.get(), 1);
    auto *high = child<QDoubleSpinBox>(&editor, "highCutOffFrequencyDoubleSpinBox");
    auto *spl = child<QDoubleSpinBox>(&editor, "targetSPLBox");
    // The numbers 5000 and 100 belong to the form, not to the preset, which already holds 3000 and
    // 90. Code reading these boxes before a reload would get the wrong values.
    EXPECT_DOUBLE_EQ(high->value(), 5000);
    EXPECT_DOUBLE_EQ(spl->value(), 100);
    EXPECT_EQ(states(&editor).toStdString(), "e e eee eee e e eeeeee ee");
    editor.reload();
    EXPECT_DOUBLE_EQ(high->value(), 3000);
    EXPECT_DOUBLE_EQ(spl->value(), 90);
}

TEST_F(CrossoverFirEditorValues, GroupCheckSwitchesActiveOnlyForTheCustomDesign)
{
    CrossoverFirEditor editor(nullptr, preset.get(), 1);
    editor.reload();
    ASSERT_TRUE(editor.isCheckable());
    editor.setChecked(false);
    EXPECT_FALSE(read(TuvTags::Active).toBool());
    EXPECT_FALSE(child<QWidget>(&editor, "highCutOffFrequencyDoubleSpinBox")->isEnabled());
    // Type 1 is not the custom design, so the check box must vanish from the group as soon as the
    // type is written.
    ASSERT_TRUE(preset->writeValue(deviceAddress().child(TuvTags::XoverType), 1));
    EXPECT_FALSE(editor.isCheckable());
}

// Tab walks the fields in the order the form shows them, the IR windowing and optimizer switches included.
TEST_F(CrossoverFirEditorValues, TabWalksTheFieldsInTheOrderTheyAreShown)
{
    // Unlocked delays make the latency box editable too, so that every field is on the way.
    ZubTestPresets::setDirect(preset.get(), deviceAddress().child(TuvTags::DelayLocked), false);
    CrossoverFirEditor editor(nullptr, preset.get(), 1);
    editor.reload();
    editor.show();
    editor.activateWindow();
    // Without an active window QApplication::focusWidget() can be null, and the loop below would
    // dereference it. The test therefore stops here if activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    child<QWidget>(&editor, "lowCutOffCheckBox")->setFocus();
    QStringList order;
    // The name is noted before Tab is sent, so the 14 rounds record the starting field and the 13
    // after it. The key goes to whichever widget holds the focus in that round.
    for (int i = 0; i < 14; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, QStringList({"lowCutOffCheckBox", "lowCutOffFrequencyDoubleSpinBox",
                                  "lowCutOffCharacteristicComboBox", "lowCutOffOrderComboBox",
                                  "highCutOffFrequencyDoubleSpinBox", "highCutOffCharacteristicComboBox",
                                  "highCutOffOrderComboBox", "allowLatencyDoubleSpinBox", "equalizeMeasurementCheckBox",
                                  "irWindowingCheckBox", "useOptimizerCheckBox", "smoothingBandwidthBox", "tapsBox",
                                  "targetSPLBox"}));
}

} // namespace
