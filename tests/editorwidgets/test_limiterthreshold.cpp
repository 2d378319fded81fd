/*
 * Checks a limiter threshold editor that takes a power in watts and shows the matching voltage and
 * dBu level beside it. The tests find the spin boxes by object name, feed the component a range,
 * load impedance, recommended maximum and value, then read back texts, the range mark and the
 * emitted signals. Table-driven cases cover the arithmetic, the mark and the text widths. The
 * closing tests work through the watt box itself, to pin down when an edit is passed on.
 */
#include "editorwidgets/limiterthresholdcomponent.h"
#include "modelgui/palette.h"
#include "support/desktopfont.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <optional>

namespace {

// The name must equal the child's object name, as findChild returns null when nothing matches.
QDoubleSpinBox *box(const LimiterThresholdComponent &component, const char *name)
{
    return component.findChild<QDoubleSpinBox *>(QLatin1String(name));
}

struct ReadOutCase
{
    // Becomes the suffix of the generated test name, so it must be unique within the suite and
    // hold only characters GoogleTest accepts there.
    const char *name;
    double watts;
    // Empty means setImpedance() is never called, which leaves the component in its initial state.
    std::optional<double> impedance;
    // 0 shows the RMS voltage, 1 the peak voltage.
    int voltageKind;
    QString voltText;
    QString dbuText;
};

class ThresholdReadOuts : public testing::TestWithParam<ReadOutCase>
{
};

TEST_P(ThresholdReadOuts, ShowTheVoltageAndLevelOfThePower)
{
    const ReadOutCase c = GetParam();
    LimiterThresholdComponent component;
    // The range has to include 0 W for the zero cases; the check of numericalValue() below would
    // catch a clamped value.
    component.setRange(0, 65000);
    component.voltageKind = c.voltageKind;
    // voltageKind is assigned as a plain member, so the volt box is refreshed by hand.
    component.updateVoltBox();
    if (c.impedance)
        component.setImpedance(*c.impedance);
    component.setValue(c.watts);
    EXPECT_EQ(component.numericalValue(), c.watts);
    EXPECT_EQ(box(component, "voltBox")->text(), c.voltText);
    EXPECT_EQ(box(component, "dbuBox")->text(), c.dbuText);
}

// The voltage is the root of power times impedance: 100 W into 8 ohms gives 28.3 V RMS, and times
// the root of 2 gives 40.0 V peak. The level is the same for both kinds because it follows the RMS
// voltage, 20 * log10(28.28 / 0.7746) = 31.2 dBu. At 0 W the logarithm has no finite value, and
// the box shows -99.0.
INSTANTIATE_TEST_SUITE_P(
    LimiterThreshold, ThresholdReadOuts,
    testing::Values(ReadOutCase {"rms", 100, 8.0, 0, "28.3 V (RMS)", "31.2 dBu"},
                    ReadOutCase {"peak", 100, 8.0, 1, "40.0 V (Peak)", "31.2 dBu"},
                    ReadOutCase {"zero", 0, 8.0, 0, "0.0 V (RMS)", "-99.0 dBu"},
                    ReadOutCase {"zeroPeak", 0, 8.0, 1, "0.0 V (Peak)", "-99.0 dBu"},
                    // Before any load is known the voltage runs into the box's maximum.
                    ReadOutCase {"noImpedance", 100, std::nullopt, 0, "9999.0 V (RMS)", "82.2 dBu"}),
    [](const testing::TestParamInfo<ReadOutCase> &info) { return std::string(info.param.name); });

struct MarkCase
{
    const char *name;
    // Empty means no recommended maximum is set; even 1 W then counts as too much.
    std::optional<double> maximum;
    double watts;
    bool marked;
};

class ThresholdMark : public testing::TestWithParam<MarkCase>
{
};

TEST_P(ThresholdMark, MarksAThresholdAboveTheAmplifierPower)
{
    const MarkCase c = GetParam();
    LimiterThresholdComponent component;
    component.setRange(0, 65000);
    component.setImpedance(8);
    if (c.maximum)
        component.setRecommendedMaximum(*c.maximum);
    component.setValue(c.watts);
    QDoubleSpinBox *watts = box(component, "wattBox");
    EXPECT_EQ(watts->property("isRangeViolated").toBool(), c.marked);
    EXPECT_EQ(watts->toolTip(), c.marked ? QStringLiteral("value exceeds maximum power") : QString());
}

// The limit is inclusive: 245 W at a maximum of 245 W stays unmarked, 246 W is marked.
INSTANTIATE_TEST_SUITE_P(LimiterThreshold, ThresholdMark,
                         testing::Values(MarkCase {"atMaximum", 245.0, 245, false},
                                         MarkCase {"oneAbove", 245.0, 246, true},
                                         MarkCase {"below", 245.0, 1, false},
                                         MarkCase {"noMaximumYetOneWatt", std::nullopt, 1, true},
                                         MarkCase {"noMaximumYetHigh", std::nullopt, 5000, true}),
                         [](const testing::TestParamInfo<MarkCase> &info) { return std::string(info.param.name); });

TEST(LimiterThreshold, ALaterMaximumClearsTheMark)
{
    LimiterThresholdComponent component;
    component.setRange(1, 65000);
    component.setValue(300);
    QDoubleSpinBox *watts = box(component, "wattBox");
    ASSERT_TRUE(watts->property("isRangeViolated").toBool());
    // The value is not set again, so the new maximum alone must re-evaluate the mark; 300 W equals
    // the limit and passes.
    component.setRecommendedMaximum(300);
    EXPECT_FALSE(watts->property("isRangeViolated").toBool());
    EXPECT_TRUE(watts->toolTip().isEmpty());
}

TEST(LimiterThreshold, AnImpedanceChangeMovesTheReadOutsOnly)
{
    LimiterThresholdComponent component;
    component.setRange(1, 65000);
    component.setImpedance(8);
    component.setRecommendedMaximum(100);
    component.setValue(200);
    QDoubleSpinBox *watts = box(component, "wattBox");
    ASSERT_TRUE(watts->property("isRangeViolated").toBool());
    // Created after the setup, so that only signals caused by the impedance change are counted.
    QSignalSpy written(&component, &AbstractPresetValueEditor::valueChanged);

    // The power stays at 200 W while the voltage falls from 40 V to the root of 200 * 2, which is
    // 20 V. The mark compares watts, 200 against 100, and so remains.
    component.setImpedance(2);
    EXPECT_EQ(box(component, "voltBox")->text(), QStringLiteral("20.0 V (RMS)"));
    EXPECT_EQ(box(component, "dbuBox")->text(), QStringLiteral("28.2 dBu"));
    EXPECT_TRUE(watts->property("isRangeViolated").toBool());
    EXPECT_EQ(written.count(), 0);
}

struct FitCase
{
    const char *name;
    double watts;
    double impedance;
    int voltageKind;
};

class ThresholdFit : public testing::TestWithParam<FitCase>
{
};

// In the peak limiter's row the component is at most 250 pixels wide; each box shows its whole text, suffix included,
// for the powers and loads of the amplifiers.
TEST_P(ThresholdFit, EveryBoxShowsItsWholeTextAtThePeakEditorsWidth)
{
    const FitCase c = GetParam();
    // Declared ahead of the widgets, so it exists before they are built and is destroyed after
    // them.
    const TestSupport::DesktopFont desktopFont;
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    // Without this the layout's margins would take part of the 250 pixels from the component.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *component = new LimiterThresholdComponent;
    component->setMaximumWidth(250);
    layout->addWidget(component);
    component->setRange(0, 65000);
    component->voltageKind = c.voltageKind;
    component->updateVoltBox();
    component->setImpedance(c.impedance);
    component->setValue(c.watts);
    window.resize(250, 40);
    window.show();
    // Box widths are measured only after the window is up and its layout has been applied.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const char *name : {"wattBox", "voltBox", "dbuBox"}) {
        auto *edit = box(*component, name)->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        // A line edit keeps two pixels of margin on each side of its text.
        const int room = edit->contentsRect().width() - 4;
        EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), room)
            << name << " \"" << qPrintable(edit->text()) << "\" in " << edit->width();
    }
}

// The widest voltages come from 9999 W into 16 ohms: 400.0 V RMS, or 565.7 V peak.
INSTANTIATE_TEST_SUITE_P(LimiterThreshold, ThresholdFit,
                         testing::Values(FitCase {"peak4Ohm", 1000, 4, 1}, FitCase {"peak8Ohm", 5000, 8, 1},
                                         FitCase {"peak16Ohm", 9999, 16, 1}, FitCase {"rms16Ohm", 9999, 16, 0}),
                         [](const testing::TestParamInfo<FitCase> &info) { return std::string(info.param.name); });

TEST(LimiterThreshold, AUserEditIsPassedOnInWatts)
{
    LimiterThresholdComponent component;
    component.setRange(1, 65000);
    QSignalSpy written(&component, &AbstractPresetValueEditor::valueChanged);
    box(component, "wattBox")->setValue(640);
    // An assertion rather than an expectation, since at(0) below needs a recorded signal.
    ASSERT_EQ(written.count(), 1);
    EXPECT_EQ(written.at(0).at(0), QVariant(640.0));
}

// A typed threshold goes to the preset, and so live to an amplifier, once typing ends: "1000" must not pass through 1,
// 10 and 100 W on the way.
TEST(LimiterThreshold, ATypedThresholdIsPassedOnWhenTypingEnds)
{
    LimiterThresholdComponent component;
    component.setRange(1, 65000);
    component.setValue(640);
    QSignalSpy written(&component, &AbstractPresetValueEditor::valueChanged);
    QDoubleSpinBox *watts = box(component, "wattBox");
    // With the old text selected, the typed digits replace 640 instead of being inserted into it.
    watts->selectAll();
    QTest::keyClicks(watts, QStringLiteral("1000"));
    EXPECT_EQ(written.count(), 0);
    QTest::keyClick(watts, Qt::Key_Return);
    ASSERT_EQ(written.count(), 1);
    EXPECT_EQ(written.at(0).at(0), QVariant(1000.0));
}

// The form loads the preset anew while a threshold is being typed: the stored value, shown already, leaves the entry.
TEST(LimiterThreshold, ATypedThresholdSurvivesLoadingTheShownValue)
{
    LimiterThresholdComponent component;
    component.setRange(1, 65000);
    component.setValue(640);
    QDoubleSpinBox *watts = box(component, "wattBox");
    watts->selectAll();
    QTest::keyClicks(watts, QStringLiteral("1000"));
    QSignalSpy written(&component, &AbstractPresetValueEditor::valueChanged);
    // The box's value is still 640 while its text reads 1000. Rewriting the text here would lose
    // the entry, and Return would then have no change to pass on.
    component.setValue(640);
    QTest::keyClick(watts, Qt::Key_Return);
    ASSERT_EQ(written.count(), 1);
    EXPECT_EQ(written.at(0).at(0), QVariant(1000.0));
}

} // namespace
