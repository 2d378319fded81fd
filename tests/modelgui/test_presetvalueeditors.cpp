#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/cautiousspinbox.h"
#include "modelgui/delayeditor.h"
#include "modelgui/voltageeditor.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <functional>
#include <memory>

namespace {

TEST(DelayEditorTest, BuildsItsForm)
{
    DelayEditor editor;
    EXPECT_EQ(editor.objectName(), QStringLiteral("DelayEditor"));
    EXPECT_EQ(editor.size(), QSize(311, 28));
    EXPECT_EQ(editor.layout()->objectName(), QStringLiteral("horizontalLayout_2"));
    EXPECT_EQ(editor.delaySamplesBox->suffix(), QStringLiteral(" smp"));
    EXPECT_EQ(editor.delaySamplesBox->singleStep(), 2);
    EXPECT_EQ(editor.delaySamplesBox->maximum(), 99);
    EXPECT_FALSE(editor.delaySamplesBox->keyboardTracking());
    EXPECT_TRUE(editor.delayMsBox->isReadOnly());
    EXPECT_EQ(editor.delayMsBox->buttonSymbols(), QAbstractSpinBox::NoButtons);
    EXPECT_EQ(editor.delayMmBox->maximum(), 1000);
    EXPECT_EQ(editor.delayFtBox->decimals(), 2);

    QWidget parent;
    parent.setObjectName(QStringLiteral("x"));
    auto *named = new DelayEditor(&parent);
    named->setObjectName(QStringLiteral("outputDelay"));
    EXPECT_EQ(named->objectName(), QStringLiteral("outputDelay"));
}

TEST(DelayEditorTest, ShowsSamplesAsTimeAndDistance)
{
    DelayEditor editor;
    editor.setRange(0, 9600);
    QSignalSpy emitted(&editor, &AbstractPresetValueEditor::valueChanged);
    editor.setValue(48);
    EXPECT_EQ(editor.numericalValue(), 48);
    EXPECT_DOUBLE_EQ(editor.delayMsBox->value(), 1.00);
    EXPECT_DOUBLE_EQ(editor.delayMmBox->value(), 344);
    EXPECT_DOUBLE_EQ(editor.delayFtBox->value(), 1.13);
    ASSERT_EQ(emitted.count(), 1);
    EXPECT_EQ(emitted.at(0).at(0).value<QVariant>(), QVariant(48));
}

TEST(DelayEditorTest, ValuesAreMadeEvenTowardZero)
{
    const struct
    {
        QVariant value;
        int shown;
    } cases[] = {{7, 6}, {-7, -6}, {12.6, 12}, {8, 8}};
    DelayEditor editor;
    editor.setRange(-100, 100);
    for (const auto &c : cases) {
        editor.setValue(c.value);
        EXPECT_EQ(editor.delaySamplesBox->value(), c.shown) << c.value.toString().toStdString();
    }
    DelayEditor fresh;
    fresh.setValue(-7);
    EXPECT_EQ(fresh.delaySamplesBox->value(), 0);
}

TEST(DelayEditorTest, RangeAppliesToEveryUnit)
{
    DelayEditor editor;
    editor.setRange(0, 9600);
    EXPECT_EQ(editor.delaySamplesBox->minimum(), 0);
    EXPECT_EQ(editor.delaySamplesBox->maximum(), 9600);
    EXPECT_DOUBLE_EQ(editor.delayMsBox->maximum(), 200);
    EXPECT_DOUBLE_EQ(editor.delayMmBox->maximum(), 68714);
    EXPECT_DOUBLE_EQ(editor.delayFtBox->maximum(), 225.44);
}

TEST(DelayEditorTest, SamplesBoxOffersNoCountBeyondTheRange)
{
    // 9600 / 48000 * 48000 is exact, 65534 / 48000 * 48000 falls just short of 65534: both end at the range's maximum.
    for (const double max : {9600.0, 65534.0, 65535.0}) {
        DelayEditor editor;
        editor.setRange(0, max);
        editor.setValue(max + 2);
        EXPECT_EQ(editor.delaySamplesBox->maximum(), int(max)) << max;
        EXPECT_LE(editor.numericalValue(), max) << max;
    }
}

TEST(DelayEditorTest, EditableAlternativeBoxesSetTheSamples)
{
    DelayEditor editor;
    editor.setRange(0, 9600);
    editor.setAltElementsEditable(true);
    EXPECT_FALSE(editor.delayMsBox->isReadOnly());
    EXPECT_EQ(editor.delayFtBox->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
    QSignalSpy emitted(&editor, &AbstractPresetValueEditor::valueChanged);
    editor.delayMsBox->setValue(1.00);
    EXPECT_EQ(editor.numericalValue(), 48);
    ASSERT_EQ(emitted.count(), 1);
    EXPECT_EQ(emitted.at(0).at(0).value<QVariant>().toInt(), 48);

    editor.delayMmBox->setValue(686); // 95.8 samples
    EXPECT_EQ(editor.numericalValue(), 96);
    EXPECT_DOUBLE_EQ(editor.delayMsBox->value(), 2.0);
    EXPECT_EQ(emitted.count(), 2);
    editor.setAltElementsEditable(false);
    EXPECT_TRUE(editor.delayMmBox->isReadOnly());
}

TEST(DelayEditorTest, OddCountTypedIntoTheSamplesBoxIsEmittedAndKept)
{
    DelayEditor editor;
    editor.setRange(0, 9600);
    QSignalSpy emitted(&editor, &AbstractPresetValueEditor::valueChanged);
    editor.delaySamplesBox->setValue(47);
    EXPECT_EQ(editor.numericalValue(), 47);
    ASSERT_EQ(emitted.count(), 1);
    EXPECT_EQ(emitted.at(0).at(0).value<QVariant>().toInt(), 47);
}

TEST(DelayEditorTest, ElementsCanBeHidden)
{
    DelayEditor editor;
    editor.show();
    editor.setElementsShown(true, false, false);
    EXPECT_TRUE(editor.delaySamplesBox->isVisible());
    EXPECT_TRUE(editor.delayMsBox->isVisible());
    EXPECT_FALSE(editor.delayMmBox->isVisible());
    EXPECT_FALSE(editor.delayFtBox->isVisible());
}

TEST(DelayEditorTest, MakesDelaysAtItsConditions)
{
    DelayEditor editor;
    EXPECT_NEAR(editor.makeDelay(343.57, Qel::Meters).seconds, 1.0, 1e-12);
    EXPECT_NEAR(editor.makeDelay(96, Qel::Samples).seconds, 0.002, 1e-15);
}

// A form loads the preset anew (the value unchanged) while a number is being typed into the editor: the typed number
// is kept and handed on when the entry ends, not replaced by the value shown before.
TEST(PresetValueEditorTest, LoadingTheShownValueKeepsAnEntryInProgress)
{
    const struct
    {
        const char *name;
        std::function<AbstractPresetValueEditor *(QWidget *)> make;
        std::function<QAbstractSpinBox *(AbstractPresetValueEditor *)> box;
        QVariant shown;
        const char *typed;
        double entered;
    } cases[] = {
        {"delay", [](QWidget *parent) { return new DelayEditor(parent); },
         [](AbstractPresetValueEditor *e) { return static_cast<DelayEditor *>(e)->delaySamplesBox; }, 48, "96", 96},
        {"voltage", [](QWidget *parent) { return new VoltageEditor(parent); },
         [](AbstractPresetValueEditor *e) { return static_cast<VoltageEditor *>(e)->voltsBox; }, 2.5, "7.5", 7.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget form;
        AbstractPresetValueEditor *editor = c.make(&form);
        editor->setRange(0, 9600);
        editor->setValue(c.shown);
        form.show();
        QAbstractSpinBox *box = c.box(editor);
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QLatin1String(c.typed));
        QSignalSpy emitted(editor, &AbstractPresetValueEditor::valueChanged);

        editor->setValue(c.shown);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(editor->numericalValue(), c.entered);
        ASSERT_EQ(emitted.count(), 1);
        EXPECT_EQ(emitted.at(0).at(0).value<QVariant>().toDouble(), c.entered);
    }
}

TEST(VoltageEditorTest, ShowsVoltsAsLevels)
{
    VoltageEditor editor;
    EXPECT_EQ(editor.objectName(), QStringLiteral("VoltageEditor"));
    EXPECT_DOUBLE_EQ(editor.voltsBox->value(), 1.0);
    EXPECT_DOUBLE_EQ(editor.dbvBox->value(), 0.0);
    EXPECT_DOUBLE_EQ(editor.dbuBox->value(), 2.2);
    EXPECT_DOUBLE_EQ(editor.dbuBox->maximum(), 100);

    const struct
    {
        double volts, dbv, dbu;
    } cases[] = {{2.83, 9.0, 11.3}, {0.1, -20.0, -17.8}};
    QSignalSpy emitted(&editor, &AbstractPresetValueEditor::valueChanged);
    for (const auto &c : cases) {
        editor.setValue(c.volts);
        EXPECT_DOUBLE_EQ(editor.numericalValue(), c.volts);
        EXPECT_DOUBLE_EQ(editor.dbvBox->value(), c.dbv) << c.volts;
        EXPECT_DOUBLE_EQ(editor.dbuBox->value(), c.dbu) << c.volts;
    }
    ASSERT_EQ(emitted.count(), 2);
    EXPECT_EQ(emitted.at(0).at(0).value<QVariant>().toDouble(), 2.83);
}

TEST(VoltageEditorTest, RangeAppliesToLevelsAndSurvivesZeroVolts)
{
    VoltageEditor editor;
    editor.setRange(1, 100);
    EXPECT_DOUBLE_EQ(editor.dbvBox->minimum(), 0);
    EXPECT_DOUBLE_EQ(editor.dbvBox->maximum(), 40);
    EXPECT_DOUBLE_EQ(editor.dbuBox->minimum(), 2.2);
    editor.setRange(0, 10);
    EXPECT_DOUBLE_EQ(editor.voltsBox->minimum(), 0);
    EXPECT_DOUBLE_EQ(editor.dbvBox->minimum(), -100);
    EXPECT_DOUBLE_EQ(editor.dbvBox->maximum(), 20);
    editor.setValue(0.0);
    EXPECT_DOUBLE_EQ(editor.dbuBox->value(), -100);
}

} // namespace
