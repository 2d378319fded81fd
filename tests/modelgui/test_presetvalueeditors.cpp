#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/cautiousspinbox.h"
#include "modelgui/delayeditor.h"
#include "modelgui/voltageeditor.h"
#include "support/desktopfont.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLineEdit>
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

// A stored count may be odd; the box shows what the amplifier runs.
TEST(DelayEditorTest, StoredCountsAreShownAsTheyAre)
{
    const struct
    {
        QVariant value;
        int shown;
    } cases[] = {{7, 7}, {-7, -7}, {8, 8}, {207, 100}};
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
    // An entry is made even toward zero: 1.02 ms is 48.96 samples.
    editor.delayMsBox->setValue(1.02);
    EXPECT_EQ(editor.numericalValue(), 48);
    EXPECT_EQ(emitted.count(), 3);
    editor.setAltElementsEditable(false);
    EXPECT_TRUE(editor.delayMmBox->isReadOnly());
}

// An editor in a shown window at 48 samples (1.00 ms, 344 mm, 1.13 ft), its alternative boxes editable.
class EditableDelayEditor : public testing::Test
{
protected:
    EditableDelayEditor()
        : editor(new DelayEditor(&window))
    {
        editor->setLocale(QLocale::c());
        editor->setRange(0, 9600);
        editor->setAltElementsEditable(true);
        editor->setValue(48);
        window.show();
        QApplication::setActiveWindow(&window);
    }

    QDoubleSpinBox *box(const char *unit) const
    {
        const QString suffix = QLatin1Char(' ') + QLatin1String(unit);
        for (QDoubleSpinBox *b : {editor->delayMsBox, editor->delayMmBox, editor->delayFtBox})
            if (b->suffix() == suffix)
                return b;
        return nullptr;
    }

    QWidget window;
    DelayEditor *editor;
};

// An entry finer than the two samples a delay moves by sets the nearest count toward zero; the box then shows that
// delay, not the entry it did not set.
TEST_F(EditableDelayEditor, AnAlternativeEntryShowsTheDelayItSet)
{
    const struct
    {
        const char *unit;
        const char *typed;
        int samples;
        double shown;
    } cases[] = {
        {"ms", "1.01", 48, 1.00}, {"mm", "345", 48, 344}, {"ft", "1.14", 48, 1.13},
        {"ms", "2.03", 96, 2.00}, {"mm", "350", 48, 344},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.unit) + " " + c.typed);
        editor->setValue(48);
        QDoubleSpinBox *entry = box(c.unit);
        entry->setFocus();
        entry->selectAll();
        QTest::keyClicks(entry, QLatin1String(c.typed));
        QTest::keyClick(entry, Qt::Key_Return);
        EXPECT_EQ(editor->numericalValue(), c.samples);
        EXPECT_DOUBLE_EQ(entry->value(), c.shown);
    }
}

// A step of an alternative box moves the delay by a count, also where the box's unit (a millimetre) is finer than the
// two samples the delay moves by.
TEST_F(EditableDelayEditor, AStepOfAnAlternativeBoxMovesTheDelay)
{
    const struct
    {
        const char *name;
        Qt::Key key;
        int samples;
        double mm;
    } cases[] = {{"up", Qt::Key_Up, 50, 358}, {"down", Qt::Key_Down, 46, 329}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        editor->setValue(48);
        QDoubleSpinBox *mm = box("mm");
        mm->setFocus();
        QSignalSpy emitted(editor, &AbstractPresetValueEditor::valueChanged);
        QTest::keyClick(mm, c.key);
        EXPECT_EQ(editor->numericalValue(), c.samples);
        EXPECT_DOUBLE_EQ(mm->value(), c.mm);
        ASSERT_EQ(emitted.count(), 1);
        EXPECT_EQ(emitted.at(0).at(0).value<QVariant>().toInt(), c.samples);
    }
}

// A step up and a step down of an alternative box bring the delay back where it was, however often they are repeated;
// a step coarser than a count moves the delay by the even count nearest to it, and ten steps (a page) by ten times the
// step's delay.
TEST_F(EditableDelayEditor, StepsOfAnAlternativeBoxUpAndDownReturnToTheDelay)
{
    const struct
    {
        const char *unit;
        Qt::Key up;
        Qt::Key down;
        int moved;
    } cases[] = {
        {"ms", Qt::Key_Up, Qt::Key_Down, 4},          // 0.1 ms: 4.8 samples
        {"ms", Qt::Key_PageUp, Qt::Key_PageDown, 48}, // 1 ms
        {"mm", Qt::Key_Up, Qt::Key_Down, 2},          // 1 mm: 0.14 samples, a count at least
        {"ft", Qt::Key_Up, Qt::Key_Down, 42},         // 1 ft: 42.58 samples
    };
    for (const auto &c : cases) {
        for (const int start : {48, 12, 1000}) {
            SCOPED_TRACE(std::string(c.unit) + " " + std::to_string(c.moved) + " from " + std::to_string(start));
            editor->setValue(start);
            QDoubleSpinBox *entry = box(c.unit);
            entry->setFocus();
            for (int round = 0; round < 3; ++round) {
                QTest::keyClick(entry, c.up);
                EXPECT_EQ(editor->numericalValue(), start + c.moved);
                QTest::keyClick(entry, c.down);
                EXPECT_EQ(editor->numericalValue(), start);
            }
        }
    }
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

// Users who raise the desktop font still read the levels whole, down to the lowest.
TEST(VoltageEditorTest, TheLevelsShowWholeWithALargerFont)
{
    TestSupport::LargeDesktopFont largeFont;
    VoltageEditor editor;
    editor.setRange(0, 999.99);
    editor.resize(editor.sizeHint());
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    for (double volts : {0.0, 999.99}) {
        editor.setValue(volts);
        for (QDoubleSpinBox *box : {editor.dbuBox, editor.dbvBox}) {
            const QLineEdit *edit = box->findChild<QLineEdit *>();
            ASSERT_NE(edit, nullptr);
            // A line edit draws its text inside a margin of two pixels.
            EXPECT_GE(edit->width() - 4, edit->fontMetrics().horizontalAdvance(box->text()))
                << box->text().toStdString();
        }
    }
}

} // namespace
