#include "editorwidgets/prefirdelaycomponent.h"
#include "modelgui/cautiousspinbox.h"
#include "modelgui/uipresetconnector.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubtestproject.h"
#include "support/desktopfont.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

TEST(PreFirDelayComponentTest, ReadsSamplesOutAsTimeAndDistance)
{
    const struct
    {
        int samples;
        double ms;
        double mm;
        double ft;
    } cases[] = {{480, 10.00, 3436, 11.27}, {0, 0, 0, 0}, {48, 1.00, 344, 1.13}, {65534, 1365.29, 469073, 1538.95}};
    PreFirDelayComponent component;
    component.setRange(0, 65534);
    for (const auto &c : cases) {
        component.setValue(c.samples);
        EXPECT_EQ(component.delaySamplesBox->text(), QStringLiteral("%1 samples").arg(c.samples));
        EXPECT_DOUBLE_EQ(component.delayMsBox->value(), c.ms) << c.samples;
        EXPECT_DOUBLE_EQ(component.delayMmBox->value(), c.mm) << c.samples;
        EXPECT_DOUBLE_EQ(component.delayFtBox->value(), c.ft) << c.samples;
    }
    EXPECT_EQ(component.delayMsBox->text(), QStringLiteral("1365.29 ms"));
    EXPECT_EQ(component.delayLabel->text(), QStringLiteral("Pre-FIR Delay"));
    EXPECT_EQ(component.delayLabel->buddy(), component.delayMsBox);
}

TEST(PreFirDelayComponentTest, StepsInEvenCountsAndEmitsOnlyChanges)
{
    PreFirDelayComponent component;
    component.setRange(0, 65534);
    QSignalSpy emitted(&component, &AbstractPresetValueEditor::valueChanged);
    component.setValue(6);
    EXPECT_EQ(component.delaySamplesBox->value(), 6);
    ASSERT_EQ(emitted.count(), 1);
    component.delaySamplesBox->stepUp();
    EXPECT_EQ(component.delaySamplesBox->value(), 8);
    ASSERT_EQ(emitted.count(), 2);
    EXPECT_EQ(emitted.at(1).at(0).value<QVariant>(), QVariant(8));
    component.setValue(8);
    EXPECT_EQ(emitted.count(), 2);
    component.setValue(QVariant(101));
    EXPECT_DOUBLE_EQ(component.numericalValue(), 101.0);
}

TEST(PreFirDelayComponentTest, RangeEndsAtItsMaximumSample)
{
    PreFirDelayComponent component;
    component.setRange(0, 65534);
    component.setValue(65536);
    EXPECT_EQ(component.delaySamplesBox->value(), 65534);
    EXPECT_EQ(component.delaySamplesBox->maximum(), 65534);
    component.setRange(0, 9600);
    EXPECT_EQ(component.delaySamplesBox->maximum(), 9600);
    // The clamped count is read out within the new range.
    EXPECT_DOUBLE_EQ(component.delayMsBox->value(), 200.0);
}

// Users who raise the desktop font still read the longest delay whole in every readout.
TEST(PreFirDelayComponentTest, TheReadoutsShowTheLongestDelayWholeWithALargerFont)
{
    TestSupport::LargeDesktopFont largeFont;
    PreFirDelayComponent component;
    component.setRange(0, 65534);
    component.setValue(65534);
    component.resize(component.sizeHint());
    component.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&component));
    for (QDoubleSpinBox *box : {component.delayMsBox, component.delayMmBox, component.delayFtBox}) {
        const QLineEdit *edit = box->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        // A line edit draws its text inside a margin of two pixels.
        EXPECT_GE(edit->width() - 4, edit->fontMetrics().horizontalAdvance(box->text())) << box->text().toStdString();
    }
}

// A component bound, as the developer window binds it, to output 1's pre-FIR delay of a two-output amplifier preset.
struct BoundComponent
{
    BoundComponent()
    {
        auto *connector = new UiPresetConnector(preset.get());
        connector->setBaseAddr(outputAddress(1));
        connector->addBox(&component, TreeItemAddress {TuvTags::PreFirDelay});
        connector->initBoxRange(&component);
    }

    std::unique_ptr<DevicePreset> preset = ZubTestPresets::withLayout("rr");
    PreFirDelayComponent component;
};

TEST(PreFirDelayComponentTest, BoundToAnOutputItWritesThePresetWithinTheItemsRange)
{
    BoundComponent bound;
    const std::unique_ptr<DevicePreset> &preset = bound.preset;
    PreFirDelayComponent &component = bound.component;
    EXPECT_EQ(component.delaySamplesBox->maximum(), 65534);
    preset->writeValue(outputAddress(1).child(TuvTags::PreFirDelay), 480);
    EXPECT_DOUBLE_EQ(component.delayMsBox->value(), 10.0);
    component.delaySamplesBox->stepUp();
    EXPECT_EQ(preset->readValue(outputAddress(1).child(TuvTags::PreFirDelay)).toInt(), 482);
    EXPECT_EQ(preset->readValue(outputAddress(0).child(TuvTags::PreFirDelay)).toInt(), 0);
}

// The rules keep a pre-FIR delay as written, odd or even, while the box shows even counts only: a typed odd count must
// reach the preset as the count the box then shows, or the amplifier runs another delay than the one on screen.
TEST(PreFirDelayComponentTest, ATypedCountReachesThePresetAsTheBoxShowsIt)
{
    const struct
    {
        const char *typed;
        int samples;
    } cases[] = {{"101", 100}, {"7", 6}, {"480", 480}, {"65533", 65532}};
    BoundComponent bound;
    const std::unique_ptr<DevicePreset> &preset = bound.preset;
    PreFirDelayComponent &component = bound.component;
    const TreeItemAddress preFirDelay = outputAddress(1).child(TuvTags::PreFirDelay);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        component.delaySamplesBox->selectAll();
        QTest::keyClicks(component.delaySamplesBox, QLatin1String(c.typed));
        QTest::keyClick(component.delaySamplesBox, Qt::Key_Return);
        EXPECT_EQ(component.delaySamplesBox->value(), c.samples);
        EXPECT_EQ(preset->readValue(preFirDelay).toInt(), c.samples);
        EXPECT_EQ(preset->readValue(outputAddress(1).child(TuvTags::Delay)).toInt(), c.samples);
    }
}

// The automatic delay may store an odd count (207 samples). The box shows the count the amplifier runs, showing it
// writes nothing, and a step from it moves to the even count on that side.
TEST(PreFirDelayComponentTest, AStoredOddCountIsShownAsStoredAndStepsToItsEvenNeighbours)
{
    const struct
    {
        int steps;
        int samples;
    } cases[] = {{0, 207}, {1, 208}, {-1, 206}, {2, 210}, {-2, 204}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.steps);
        BoundComponent bound;
        PreFirDelayComponent &component = bound.component;
        const TreeItemAddress preFirDelay = outputAddress(1).child(TuvTags::PreFirDelay);
        bound.preset->writeValue(preFirDelay, 207);
        EXPECT_EQ(component.delaySamplesBox->value(), 207);
        EXPECT_DOUBLE_EQ(component.numericalValue(), 207.0);
        EXPECT_DOUBLE_EQ(component.delayMsBox->value(), 4.31);
        EXPECT_EQ(bound.preset->readValue(preFirDelay).toInt(), 207);
        component.delaySamplesBox->stepBy(c.steps);
        EXPECT_EQ(component.delaySamplesBox->value(), c.samples);
        EXPECT_EQ(bound.preset->readValue(preFirDelay).toInt(), c.samples);
    }
}

} // namespace
