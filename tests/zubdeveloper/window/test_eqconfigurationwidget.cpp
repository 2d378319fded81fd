// The "EQ / Gain" pane over the real working project database with the preset manager and the embedded
// descriptions of the amplifier family.

#include "zubdeveloper/window/configurationpanefixture.h"

#include "editorwidgets/eqeditor.h"
#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/cautiousspinbox.h"
#include "modelgui/delayeditor.h"
#include "preset/treeitem.h"
#include "presetlogic/zubhardwareinput.h"
#include "zubdeveloper/window/eqconfigurationwidget.h"

#include <QGroupBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

namespace test_eqconfigurationwidget {

using namespace TuvTags;

namespace {

int rows(const EqEditor *editor)
{
    return editor->tableView()->model()->rowCount();
}

} // namespace

class EqPaneTest : public ConfigurationPaneTest<EqConfigurationWidget>
{
};

TEST_F(EqPaneTest, InputTabsShowAtMostEightInputs)
{
    startEmpty();
    setInputs(working(), 2);
    working()->writeValue(inputAddress(1).child(Inputtype), int(Zub::Aes2));
    showPane();
    EXPECT_EQ(tabTexts(pane->inputTabs()).size(), 2);
    EXPECT_EQ(pane->inputTabs()->tabText(1), QStringLiteral("AES 2"));
    EXPECT_EQ(pane->currentInput(), 0);

    // No description allows a ninth input; a damaged project could still bring more.
    for (int i = nPresetInputs(working()); i < 10; ++i)
        working()->deviceItem()->addChildInternal(working()->itemForAddress(inputAddress(0))->clone());
    ASSERT_EQ(nPresetInputs(working()), 10);
    pane->reload();
    EXPECT_EQ(pane->inputTabs()->count(), EqConfigurationWidget::MaxInputs);
    for (int i = 0; i < EqConfigurationWidget::MaxInputs; ++i)
        EXPECT_EQ(pane->inputTabs()->widget(i), pane->inputPages().at(i)) << i;
    pane->setCurrentInput(7);
    EXPECT_EQ(pane->currentInput(), 7);

    working()->deviceItem()->resizeChildArray(QString(Input), 0);
    pane->reload();
    EXPECT_EQ(pane->inputTabs()->count(), 0);
    EXPECT_EQ(pane->currentInput(), -1);
}

TEST_F(EqPaneTest, AnInputTypeChangeRenamesItsTabOnly)
{
    startEmpty();
    setInputs(working(), 3);
    showPane();
    pane->setCurrentInput(2);
    QSignalSpy changed(pane.get(), &EqConfigurationWidget::currentInputChanged);
    working()->writeValue(inputAddress(1).child(Inputtype), int(Zub::Ultimo2));
    EXPECT_EQ(pane->inputTabs()->tabText(1), QStringLiteral("Dante 2"));
    // Not rebuilt: the current input stays, and nothing is announced.
    EXPECT_EQ(pane->currentInput(), 2);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(tabTexts(pane->inputTabs()).size(), 3);
}

TEST_F(EqPaneTest, RoomAndMasterRowsSplitBetweenTheEditorsOverOneModel)
{
    startEmpty();
    setInputs(working(), 1);
    showPane();
    EqEditor *master = pane->masterEqEditors().at(0);
    EqEditor *room = pane->roomEqEditors().at(0);
    const int eqs = working()->nChildren(inputAddress(0), Eq);
    const int masterRows = rows(master);
    const int roomRows = rows(room);
    ASSERT_EQ(masterRows + roomRows, eqs);

    room->addButton()->click();
    ASSERT_EQ(working()->nChildren(inputAddress(0), Eq), eqs + 1);
    EXPECT_TRUE(working()->readValue(inputAddress(0).child(Eq, eqs).child(IsSpecial)).toBool());
    EXPECT_EQ(rows(room), roomRows + 1);
    EXPECT_EQ(rows(master), masterRows);

    master->addButton()->click();
    EXPECT_FALSE(working()->readValue(inputAddress(0).child(Eq, eqs + 1).child(IsSpecial)).toBool());
    EXPECT_EQ(rows(master), masterRows + 1);
    EXPECT_EQ(rows(room), roomRows + 1);
}

TEST_F(EqPaneTest, OutputRowsEditMuteGainAndThePostFirDelay)
{
    startEmpty();
    showPane();
    ASSERT_GE(nPresetOutputs(working()), 2);
    // The output's whole delay is the sum of the delays before and after its FIR filter.
    working()->writeValue(deviceAddress().child(AutoPreDelay), false);
    working()->writeValue(outputAddress(1).child(PreFirDelay), 10);
    ASSERT_EQ(working()->readValue(outputAddress(1).child(PreFirDelay)).toInt(), 10);

    pane->outputDelayEditors().at(1)->delaySamplesBox->setValue(96);
    EXPECT_EQ(working()->readValue(outputAddress(1).child(PostFirDelay)).toInt(), 96);
    EXPECT_EQ(working()->readValue(outputAddress(1).child(PreFirDelay)).toInt(), 10);
    EXPECT_EQ(working()->readValue(outputAddress(1).child(Delay)).toInt(), 106);

    pane->muteButtons().at(1)->click();
    EXPECT_TRUE(working()->readValue(outputAddress(1).child(Mute)).toBool());
    pane->outputGainBoxes().at(1)->setValue(-6.5);
    EXPECT_DOUBLE_EQ(working()->readValue(outputAddress(1).child(Gain)).toDouble(), -6.5);

    // And the preset's changes reach the boxes.
    working()->writeValue(outputAddress(0).child(PostFirDelay), 200);
    EXPECT_DOUBLE_EQ(pane->outputDelayEditors().at(0)->numericalValue(), 200.0);
}

// The delay boxes count in pairs of samples; an odd count typed must not reach the preset while the box shows the even
// count below it.
TEST_F(EqPaneTest, AnOddOutputDelayTypedIsStoredAsTheEvenCountTheBoxShows)
{
    startEmpty();
    showPane();
    working()->writeValue(deviceAddress().child(AutoPreDelay), false);
    working()->writeValue(outputAddress(1).child(PreFirDelay), 10);
    // The last count is typed over the even count below it, which the preset holds already.
    for (const int typed : {101, 3, 3}) {
        DelayEditor *editor = pane->outputDelayEditors().at(1);
        editor->delaySamplesBox->setValue(typed);
        const int even = typed / 2 * 2;
        EXPECT_EQ(editor->delaySamplesBox->value(), even) << typed;
        EXPECT_EQ(working()->readValue(outputAddress(1).child(PostFirDelay)).toInt(), even) << typed;
        EXPECT_EQ(working()->readValue(outputAddress(1).child(Delay)).toInt(), 10 + even) << typed;
        EXPECT_DOUBLE_EQ(editor->delayMsBox->value(), std::round(even / 48.0 * 100.0) / 100.0) << typed;
    }
}

// The rules keep a post-FIR delay as written, and a stored preset may hold an odd one: the box shows what the amplifier
// runs, and showing it writes nothing. A step from it, of the samples box or of the ms box (0.1 ms, four samples),
// stores an even count on that side, a count nearer than a step from an even one.
TEST_F(EqPaneTest, AStoredOddPostFirDelayIsShownAsStoredAndStepsToEvenCounts)
{
    const struct
    {
        const char *box;
        int steps;
        int samples;
    } cases[] = {{"smp", 1, 208}, {"smp", -1, 206}, {"smp", 2, 210}, {"smp", -2, 204},
                 {"ms", 1, 210},  {"ms", -1, 204},  {"ms", 10, 254}, {"ms", -10, 160}};
    startEmpty();
    showPane();
    working()->writeValue(deviceAddress().child(AutoPreDelay), false);
    working()->writeValue(outputAddress(1).child(PreFirDelay), 10);
    DelayEditor *editor = pane->outputDelayEditors().at(1);
    editor->setAltElementsEditable(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + std::to_string(c.steps));
        working()->writeValue(outputAddress(1).child(PostFirDelay), 207);
        EXPECT_EQ(editor->delaySamplesBox->value(), 207);
        EXPECT_DOUBLE_EQ(editor->delayMsBox->value(), 4.31);
        EXPECT_EQ(working()->readValue(outputAddress(1).child(PostFirDelay)).toInt(), 207);
        EXPECT_EQ(working()->readValue(outputAddress(1).child(Delay)).toInt(), 217);
        QAbstractSpinBox *box = std::string(c.box) == "smp" ? static_cast<QAbstractSpinBox *>(editor->delaySamplesBox)
                                                            : editor->delayMsBox;
        box->stepBy(c.steps);
        EXPECT_EQ(working()->readValue(outputAddress(1).child(PostFirDelay)).toInt(), c.samples);
        EXPECT_EQ(editor->delaySamplesBox->value(), c.samples);
    }
}

TEST_F(EqPaneTest, CopyEqsCopiesMutesGainsAndInputEqListsOnly)
{
    startWithRows();
    setInputs(working(), 2);
    std::unique_ptr<DevicePreset> target = presets()->preset(2, false);
    setInputs(target.get(), 2);
    target->setNChildren(inputAddress(0), QString(Eq), 4);
    target->writeValue(inputAddress(0).child(Gain), -4.0);
    target->writeValue(inputAddress(0).child(Delay), 48);
    target->writeValue(outputAddress(0).child(PostFirDelay), 24);
    ASSERT_TRUE(presets()->savePresetToRow(2, target.get()));

    working()->setNChildren(inputAddress(0), QString(Eq), 2);
    working()->setNChildren(inputAddress(1), QString(Eq), 1);
    working()->writeValue(inputAddress(0).child(Eq, 1).child(IsSpecial), true);
    working()->writeValue(inputAddress(0).child(Eq, 1).child(Gain), 5.0);
    working()->writeValue(outputAddress(0).child(Mute), true);
    working()->writeValue(outputAddress(1).child(Gain), -12.0);
    showPane();

    std::unique_ptr<DevicePreset> copied = copyInto(2);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->nChildren(inputAddress(0), Eq), 2);
    EXPECT_EQ(copied->nChildren(inputAddress(1), Eq), 1);
    EXPECT_TRUE(copied->readValue(inputAddress(0).child(Eq, 1).child(IsSpecial)).toBool());
    EXPECT_DOUBLE_EQ(copied->readValue(inputAddress(0).child(Eq, 1).child(Gain)).toDouble(), 5.0);
    EXPECT_TRUE(copied->readValue(outputAddress(0).child(Mute)).toBool());
    EXPECT_DOUBLE_EQ(copied->readValue(outputAddress(1).child(Gain)).toDouble(), -12.0);
    // Input gains and delays and the output delays stay the target's.
    EXPECT_DOUBLE_EQ(copied->readValue(inputAddress(0).child(Gain)).toDouble(), -4.0);
    EXPECT_EQ(copied->readValue(inputAddress(0).child(Delay)).toInt(), 48);
    EXPECT_EQ(copied->readValue(outputAddress(0).child(PostFirDelay)).toInt(), 24);
}

TEST_F(EqPaneTest, PresetsWithOtherInputsAreOfferedDisabled)
{
    startWithRows();
    setInputs(working(), 2);
    working()->setNChildren(inputAddress(1), QString(Eq), 2);
    std::unique_ptr<DevicePreset> fewer = presets()->preset(1, false);
    setInputs(fewer.get(), 1);
    ASSERT_TRUE(presets()->savePresetToRow(1, fewer.get()));
    std::unique_ptr<DevicePreset> same = presets()->preset(2, false);
    setInputs(same.get(), 2);
    ASSERT_TRUE(presets()->savePresetToRow(2, same.get()));
    showPane();

    QAction *toFewer = copyAction(presets()->presetName(1));
    ASSERT_NE(toFewer, nullptr);
    EXPECT_FALSE(toFewer->isEnabled());
    QAction *toSame = copyAction(presets()->presetName(2));
    ASSERT_NE(toSame, nullptr);
    EXPECT_TRUE(toSame->isEnabled());
}

} // namespace test_eqconfigurationwidget
