/*
 * Drives a ZubChannelEditor through the combo box and phase button of its six rows, found by
 * object name, and checks them against the preset it is bound to. Each test loads a default preset
 * into the inherited member first and then calls init on the editor, since init takes the raw
 * pointer. Checks run both ways: a choice in a widget must appear among the preset's
 * Hardwareoutput values, and a change in the preset must appear in the widgets. A stored OutputMap
 * is one less than the box index, so -1 is "Off" and 0 is "Out 1".
 */
#include "limiterfixture.h"

#include "editorwidgets/zubchanneleditor.h"
#include "presetlogic/defaultpresets.h"
#include "presetlogic/zubpresethelper.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>

namespace {

using namespace TuvTags;

class ChannelEditorTest : public LimiterPresetFixture
{
protected:
    static TreeItemAddress hardwareOutput(int i, QLatin1String tag)
    {
        return deviceAddress().child(Hardwareoutput, i).child(tag);
    }

    static QComboBox *combo(const ZubChannelEditor &editor, int row)
    {
        // Rows count from 0 here but object names from 1, so row 0 is chBox_1. The temporary byte
        // array behind constData lives until the full expression ends, which covers the lookup.
        return child<QComboBox>(&editor, QStringLiteral("chBox_%1").arg(row + 1).toLatin1().constData());
    }

    static QPushButton *phase(const ZubChannelEditor &editor, int row)
    {
        return child<QPushButton>(&editor, QStringLiteral("phaseButton_%1").arg(row + 1).toLatin1().constData());
    }

    static QStringList items(const QComboBox *box)
    {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }

    static QStringList expectedItems(int outputs)
    {
        QStringList texts {QStringLiteral("Off")};
        for (int n = 1; n <= outputs; ++n)
            texts << QStringLiteral("Out %1").arg(n);
        return texts;
    }

    void loadDefault(int ways)
    {
        preset = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-zub-%1way.xml").arg(ways)));
        ASSERT_TRUE(preset);
    }
};

TEST_F(ChannelEditorTest, EveryRowOffersOffAndEachOutput)
{
    for (int ways = 1; ways <= 4; ++ways) {
        SCOPED_TRACE(ways);
        loadDefault(ways);
        // Made afresh in each pass and destroyed at its end, before loadDefault replaces the
        // preset it was bound to.
        ZubChannelEditor editor;
        editor.init(preset.get());
        for (int row = 0; row < 6; ++row) {
            EXPECT_EQ(items(combo(editor, row)), expectedItems(ways)) << row;
            // The default presets route hardware output i from output i.
            if (row < ways) {
                EXPECT_EQ(combo(editor, row)->currentIndex(), row + 1) << row;
            }
        }
    }
}

TEST_F(ChannelEditorTest, APresetWithoutOutputsOffersOnlyOff)
{
    loadDefault(2);
    ZubChannelEditor editor;
    editor.init(preset.get());
    preset->deviceItem()->removeAllChildrenWithTag(QString(Output));
    editor.updateUi();
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(items(combo(editor, row)), QStringList {QStringLiteral("Off")}) << row;
}

TEST_F(ChannelEditorTest, RoutingValuesAndBoxIndicesCorrespond)
{
    loadDefault(4);
    // Stored before init, so the first fill must turn -1 into "Off"; the default routing would
    // show "Out 3" in this row.
    setDirect(hardwareOutput(2, OutputMap), -1);
    ZubChannelEditor editor;
    editor.init(preset.get());
    EXPECT_EQ(combo(editor, 2)->currentText(), QStringLiteral("Off"));

    struct Choice
    {
        int row;
        const char *text;
        int stored;
    };
    // Row 1 already shows "Out 2" by default, so that case checks that choosing the current text
    // keeps 1 stored; the other three change the routing.
    for (const Choice &c : {Choice {0, "Off", -1}, Choice {1, "Out 2", 1}, Choice {2, "Out 4", 3}, Choice {3, "Out 1", 0}}) {
        combo(editor, c.row)->setCurrentText(QLatin1String(c.text));
        EXPECT_EQ(preset->readValue(hardwareOutput(c.row, OutputMap)).toInt(), c.stored) << c.text;
    }
    phase(editor, 1)->click();
    EXPECT_TRUE(preset->readValue(hardwareOutput(1, PhaseInversion)).toBool());
    preset->writeValue(hardwareOutput(3, PhaseInversion), true);
    EXPECT_TRUE(phase(editor, 3)->isChecked());
    preset->writeValue(hardwareOutput(3, OutputMap), 2);
    EXPECT_EQ(combo(editor, 3)->currentText(), QStringLiteral("Out 3"));
}

TEST_F(ChannelEditorTest, AnOutputAddedOrRemovedRefillsEveryRowWithoutWriting)
{
    loadDefault(2);
    ZubChannelEditor editor;
    editor.init(preset.get());
    QSignalSpy written(preset.get(), &DevicePreset::valueChanged);
    preset->setNChildren(deviceAddress(), QString(Output), 3);
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(items(combo(editor, row)), expectedItems(3)) << row;
    EXPECT_EQ(combo(editor, 1)->currentText(), QStringLiteral("Out 2"));
    preset->setNChildren(deviceAddress(), QString(Output), 1);
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(items(combo(editor, row)), expectedItems(1)) << row;
    EXPECT_EQ(combo(editor, 0)->currentText(), QStringLiteral("Out 1"));
    // Refilling a box moves its current index, which must not be stored as a choice: row 1 would
    // lose its stored 1 when "Out 2" disappears.
    for (const QList<QVariant> &signal : qAsConst(written))
        EXPECT_NE(signal.at(0).value<TreeItemAddress>().lastTag(), QString(OutputMap));

    // A change elsewhere leaves the items alone.
    QComboBox *box = combo(editor, 0);
    // A refill would put "Out 1" back at this index, so the marker survives only if the box is
    // left alone.
    box->setItemText(1, QStringLiteral("marker"));
    preset->writeValue(outputAddress(0).child(Gain), -3.0);
    EXPECT_EQ(box->itemText(1), QStringLiteral("marker"));
}

TEST_F(ChannelEditorTest, VirtualOutputsAreNotOffered)
{
    // The amplifier has only the real outputs: "Out n" is its n-th one, and a virtual output feeds no hardware output.
    loadDefault(2);
    ZubChannelEditor editor;
    editor.init(preset.get());
    Zub::addVirtualOutputBelow(preset.get());
    Zub::addVirtualOutputAbove(preset.get());
    // Two real outputs and two virtual ones: the total of 4 differs from the real count of 2, so a
    // list built from the total would fail below.
    ASSERT_EQ(preset->nOutputs(), 4);
    ASSERT_EQ(Zub::nRealOutputs(preset.get()), 2);
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(items(combo(editor, row)), expectedItems(2)) << row;
    EXPECT_EQ(combo(editor, 1)->currentText(), QStringLiteral("Out 2"));

    // A virtual output made real is offered from then on.
    Zub::setNRealOutputs(preset.get(), 3);
    // The total stays 4 while the real count grows, so the refill cannot depend on a change in the
    // number of outputs.
    ASSERT_EQ(preset->nOutputs(), 4);
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(items(combo(editor, row)), expectedItems(3)) << row;
}

TEST_F(ChannelEditorTest, RowsBeyondTheHardwareOutputsAreDisabledUntilTheOutputComes)
{
    loadDefault(2);
    const int hardware = preset->nChildren(deviceAddress(), QString(Hardwareoutput));
    // At least one row must lie beyond the hardware outputs; the row with index hardware is the
    // first of them.
    ASSERT_LT(hardware, 6);
    ZubChannelEditor editor;
    editor.init(preset.get());
    // A choice there would store nothing: the rows offer none.
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(combo(editor, row)->isEnabled(), row < hardware) << row;
        EXPECT_EQ(phase(editor, row)->isEnabled(), row < hardware) << row;
    }
    EXPECT_EQ(combo(editor, hardware)->currentText(), QStringLiteral("Off"));
    EXPECT_FALSE(phase(editor, hardware)->isChecked());

    preset->setNChildren(deviceAddress(), QString(Hardwareoutput), hardware + 1);
    ASSERT_TRUE(preset->hasAddress(hardwareOutput(hardware, OutputMap)));
    EXPECT_TRUE(combo(editor, hardware)->isEnabled());
    EXPECT_TRUE(phase(editor, hardware)->isEnabled());
    combo(editor, hardware)->setCurrentText(QStringLiteral("Out 2"));
    EXPECT_EQ(preset->readValue(hardwareOutput(hardware, OutputMap)).toInt(), 1);
    phase(editor, hardware)->click();
    EXPECT_TRUE(preset->readValue(hardwareOutput(hardware, PhaseInversion)).toBool());

    // The row now holds "Out 2" and a checked phase button, so both must be reset when its
    // hardware output goes.
    preset->setNChildren(deviceAddress(), QString(Hardwareoutput), hardware);
    EXPECT_FALSE(combo(editor, hardware)->isEnabled());
    EXPECT_EQ(combo(editor, hardware)->currentText(), QStringLiteral("Off"));
    EXPECT_FALSE(phase(editor, hardware)->isChecked());
}

TEST_F(ChannelEditorTest, ASecondInitReplacesTheBinding)
{
    loadDefault(2);
    // Moving the preset out keeps it alive while loadDefault fills the emptied member, and as
    // first is declared before editor it also outlives the editor.
    std::unique_ptr<DevicePreset> first = std::move(preset);
    loadDefault(4);
    ZubChannelEditor editor;
    editor.init(first.get());
    editor.init(preset.get());
    EXPECT_EQ(items(combo(editor, 0)), expectedItems(4));

    QSignalSpy firstWrites(first.get(), &DevicePreset::valueChanged);
    combo(editor, 0)->setCurrentText(QStringLiteral("Out 3"));
    EXPECT_EQ(preset->readValue(hardwareOutput(0, OutputMap)).toInt(), 2);
    EXPECT_EQ(firstWrites.count(), 0);
    // The first preset's changes no longer reach the editor.
    first->writeValue(hardwareOutput(0, OutputMap), 1);
    // A leftover connection to the first preset would turn its stored 1 into "Out 2" here.
    EXPECT_EQ(combo(editor, 0)->currentText(), QStringLiteral("Out 3"));
    first->setNChildren(deviceAddress(), QString(Output), 1);
    EXPECT_EQ(items(combo(editor, 0)), expectedItems(4));
}

} // namespace
