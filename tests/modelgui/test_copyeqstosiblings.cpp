/*
 * Checks which EQs the copy dialog writes to the sibling channels of a source channel. Each test
 * fills channels with setEqs, opens a dialog on the source, accepts or cancels it and compares
 * what eqsOf reads back. The expectations tell the three modes apart: AllEqs replaces a sibling's
 * whole list, RoomEqs replaces the EQs flagged "is-special" and MasterEqs those without the flag,
 * and in the last two the kept EQs come before the copies. Siblings start out selected unless they
 * lack room for the copies.
 */
#include "editorwidgets/eqeditor.h"
#include "modelgui/copyeqstosiblingsdialog.h"
#include "modelgui/siblinglistmodel.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "presetlogic/zubpresetdescription.h"
#include "presetlogic/zubpresethelper.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>

namespace {

// The two properties that the tests vary; setEqs gives every EQ the same type.
struct Eq
{
    double frequency;
    bool special;
};

// Four outputs under the amplifier rules (writing "iirs-configurable" sets the output's EQ flags) and an input.
class CopyEqsTest : public testing::Test
{
protected:
    CopyEqsTest()
        : description(QStringLiteral(":/config"))
        , preset(&description)
    {
        preset.setNOutputs(4);
    }

    // Replaces the channel's EQs. The values are set on the tree items themselves and not through
    // preset.writeValue, so the flags stay exactly as the test lists them.
    void setEqs(const TreeItemAddress &channel, const std::vector<Eq> &eqs)
    {
        // Emptying the list first makes every EQ a new item, so nothing from an earlier call
        // survives in it.
        preset.setNChildren(channel, QStringLiteral("eq"), 0);
        preset.setNChildren(channel, QStringLiteral("eq"), int(eqs.size()));
        for (int i = 0; i < int(eqs.size()); ++i) {
            TreeItem *eq = preset.itemForAddress(channel)->child(QStringLiteral("eq"), i);
            eq->setChildDataFromVariant(QStringLiteral("frequency"), eqs[std::size_t(i)].frequency);
            eq->setChildDataFromVariant(QStringLiteral("is-special"), eqs[std::size_t(i)].special);
            eq->setChildDataFromVariant(QStringLiteral("eqtype"), QStringLiteral("Low Shelf 12"));
        }
    }
    // Each EQ as (frequency, is-special), in order.
    std::vector<std::pair<double, bool>> eqsOf(const TreeItemAddress &channel) const
    {
        std::vector<std::pair<double, bool>> eqs;
        for (const TreeItem *eq : preset.itemForAddress(channel)->childrenByXmlTag(QStringLiteral("eq")))
            eqs.emplace_back(eq->getChildData(QStringLiteral("frequency")).toDouble(),
                             eq->getChildData(QStringLiteral("is-special")).toBool());
        return eqs;
    }
    // Call this before setEqs on the same output: writing "iirs-configurable" sets the flags of
    // the EQs that are already there and would replace those the test chose.
    void setSpecialOutput(int output, bool iirsConfigurable)
    {
        preset.writeValue(TreeItemAddress {outputAddress(output), "is-special"}, true);
        preset.writeValue(TreeItemAddress {outputAddress(output), "iirs-configurable"}, iirsConfigurable);
    }

    ZubPresetDescription description;
    DevicePreset preset;
};

TEST_F(CopyEqsTest, ListsTheOtherOutputsAllSelected)
{
    CopyEqsToSiblingsDialog dialog(&preset, outputAddress(1), EqEditor::AllEqs, QStringLiteral("EQ"));
    const SiblingListModel *model = dialog.siblingModel();
    ASSERT_EQ(model->rowCount(), 3);
    // The source, output 1, is left out, so from row 1 on the row and the output number differ:
    // row 1 is output 2 and row 2 is output 3.
    const int siblings[] = {0, 2, 3};
    for (int row = 0; row < 3; ++row) {
        const QModelIndex index = model->index(row);
        EXPECT_EQ(index.data(Qt::UserRole).toInt(), siblings[row]);
        EXPECT_EQ(index.data().toString(), Zub::nameForChannel(&preset, outputAddress(siblings[row])));
        EXPECT_EQ(model->addrForIndex(index), outputAddress(siblings[row]));
        EXPECT_TRUE(dialog.listView()->selectionModel()->isSelected(index));
    }
    EXPECT_EQ(dialog.windowTitle(),
              QStringLiteral("Copy EQ from %1 to sibling channels").arg(Zub::nameForOutput(&preset, 1)));
    EXPECT_EQ(dialog.warningText()->text(),
              QStringLiteral("All EQs in the selected channels will be overwritten. Please be careful!"));
}

TEST_F(CopyEqsTest, AllEqsReplaceTheSiblingsEqsAndPassTheConfigurabilityRule)
{
    // Mixed flags on purpose: a plain copy would give true, false, true on each sibling, whereas
    // the rule makes them uniform, which shows that it ran after the copy.
    setEqs(outputAddress(1), {{100.0, true}, {200.0, false}, {300.0, true}});
    setSpecialOutput(2, false);
    setEqs(outputAddress(2), {{900.0, false}});
    setEqs(outputAddress(3), {{800.0, false}, {700.0, false}, {600.0, false}, {500.0, false}});

    CopyEqsToSiblingsDialog dialog(&preset, outputAddress(1), EqEditor::AllEqs, QStringLiteral("EQ"));
    // Output 3 already holds four EQs, but in this mode they are replaced, so what a sibling holds
    // does not disable it here.
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(dialog.siblingModel()->flags(dialog.siblingModel()->index(row)).testFlag(Qt::ItemIsEnabled));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // Each sibling's "iirs-configurable", written back, sets the flags of the new EQs: false on output 2, the
    // description's default true on outputs 0 and 3.
    const std::vector<std::pair<double, bool>> plain {{100.0, false}, {200.0, false}, {300.0, false}};
    const std::vector<std::pair<double, bool>> configurable {{100.0, true}, {200.0, true}, {300.0, true}};
    EXPECT_EQ(eqsOf(outputAddress(2)), plain);
    EXPECT_EQ(eqsOf(outputAddress(0)), configurable);
    EXPECT_EQ(eqsOf(outputAddress(3)), configurable);
    // The source keeps its mixed flags, as the rule is applied to the siblings and not to it.
    EXPECT_EQ(eqsOf(outputAddress(1)),
              (std::vector<std::pair<double, bool>> {{100.0, true}, {200.0, false}, {300.0, true}}));
    // The type travels with the EQ, not just the frequency and the flag.
    EXPECT_EQ(
        preset.itemForAddress(outputAddress(3))->child(QStringLiteral("eq"), 2)->getChildData(QStringLiteral("eqtype")),
        QStringLiteral("Low Shelf 12"));
}

TEST_F(CopyEqsTest, RoomEqsNeedRoomBesideTheKeptEqs)
{
    // Three user-controllable EQs to copy; 17 kept plus 3 fit in 20, 18 kept do not.
    setEqs(outputAddress(1), {{100.0, true}, {150.0, false}, {200.0, true}, {300.0, true}});
    // Output 2 gets 18 EQs, as many as output 3, but its last one is user-controllable and will be
    // replaced. That leaves 17 + 3 = 20, which fits, against 18 + 3 = 21 on output 3.
    std::vector<Eq> seventeen(17, Eq {1000.0, false});
    seventeen.push_back({50.0, true});
    setEqs(outputAddress(2), seventeen);
    setEqs(outputAddress(3), std::vector<Eq>(18, Eq {2000.0, false}));
    setEqs(outputAddress(0), {{40.0, false}, {45.0, true}, {47.0, false}});

    CopyEqsToSiblingsDialog dialog(&preset, outputAddress(1), EqEditor::RoomEqs, QStringLiteral("EQ"));
    const SiblingListModel *model = dialog.siblingModel();
    EXPECT_EQ(model->eqsToCopy(), 3);
    // Rows 0, 1 and 2 stand for outputs 0, 2 and 3. The model's answer, the item flags, the
    // initial selection and the tooltip must agree for each of them.
    const struct
    {
        int row;
        bool enough;
    } cases[] = {{0, true}, {1, true}, {2, false}};
    for (const auto &c : cases) {
        const QModelIndex index = model->index(c.row);
        EXPECT_EQ(model->hasChannelEnoughFreeEqs(index), c.enough) << c.row;
        EXPECT_EQ(model->flags(index).testFlag(Qt::ItemIsEnabled), c.enough) << c.row;
        EXPECT_EQ(model->flags(index).testFlag(Qt::ItemIsSelectable), c.enough) << c.row;
        EXPECT_EQ(dialog.listView()->selectionModel()->isSelected(index), c.enough) << c.row;
        EXPECT_EQ(index.data(Qt::ToolTipRole).toString(),
                  c.enough ? QString() : QStringLiteral("Channel doesn't have enough free EQs"))
            << c.row;
    }

    // Taken before accept() to prove that the disabled sibling is not touched.
    const auto before3 = eqsOf(outputAddress(3));
    dialog.accept();
    // Kept EQs first, then the copies; the full sibling was not selectable and stays as it was.
    const std::vector<std::pair<double, bool>> expected0 {
        {40.0, false}, {47.0, false}, {100.0, true}, {200.0, true}, {300.0, true}};
    // The 45 Hz EQ was user-controllable and is gone, and the source's 150 Hz EQ was not and is
    // not copied.
    EXPECT_EQ(eqsOf(outputAddress(0)), expected0);
    // Exactly at the limit: 17 kept and 3 copied, the source's 300 Hz EQ last.
    EXPECT_EQ(eqsOf(outputAddress(2)).size(), 20u);
    EXPECT_EQ(eqsOf(outputAddress(2)).back(), std::make_pair(300.0, true));
    EXPECT_EQ(eqsOf(outputAddress(3)), before3);
}

TEST_F(CopyEqsTest, MasterEqsOfAnInputGoToTheOtherInputs)
{
    // Two inputs in total, so the source has a single sibling and the outputs must not show up in
    // the list.
    preset.setNChildren(deviceAddress(), QStringLiteral("input"), 2);
    const TreeItemAddress input0 {deviceAddress(), "input", 0};
    const TreeItemAddress input1 {deviceAddress(), "input", 1};
    setEqs(input0, {{100.0, false}, {200.0, true}});
    setEqs(input1, {{300.0, true}, {400.0, false}});
    CopyEqsToSiblingsDialog dialog(&preset, input0, EqEditor::MasterEqs, QStringLiteral("EQ"));
    ASSERT_EQ(dialog.siblingModel()->rowCount(), 1);
    dialog.accept();
    // The sibling keeps its flagged 300 Hz EQ and loses the 400 Hz one; of the source's EQs the
    // unflagged 100 Hz one is copied and the flagged 200 Hz one is not.
    const std::vector<std::pair<double, bool>> expected {{300.0, true}, {100.0, false}};
    EXPECT_EQ(eqsOf(input1), expected);
}

TEST_F(CopyEqsTest, DeselectedSiblingsAndCancelChangeNothing)
{
    setEqs(outputAddress(1), {{100.0, false}});
    setEqs(outputAddress(0), {{500.0, false}, {600.0, false}});
    // With "iirs-configurable" false the copied EQ ends up unflagged, as the last check expects;
    // the default true would flag it.
    setSpecialOutput(2, false);
    setEqs(outputAddress(2), {{700.0, false}});
    // Both snapshots must outlive the cancelled dialog; the one of output 0 is used again after
    // the second dialog.
    const auto before0 = eqsOf(outputAddress(0));
    const auto before2 = eqsOf(outputAddress(2));
    {
        CopyEqsToSiblingsDialog dialog(&preset, outputAddress(1), EqEditor::AllEqs, QStringLiteral("EQ"));
        dialog.buttonBox()->button(QDialogButtonBox::Cancel)->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_EQ(eqsOf(outputAddress(0)), before0);
    EXPECT_EQ(eqsOf(outputAddress(2)), before2);
    {
        CopyEqsToSiblingsDialog dialog(&preset, outputAddress(1), EqEditor::AllEqs, QStringLiteral("EQ"));
        QItemSelectionModel *selection = dialog.listView()->selectionModel();
        // Row 0 is output 0. Rows 1 and 2 stay selected, so accepting still overwrites outputs 2
        // and 3.
        selection->select(dialog.siblingModel()->index(0), QItemSelectionModel::Deselect);
        dialog.buttonBox()->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(eqsOf(outputAddress(0)), before0);
    EXPECT_EQ(eqsOf(outputAddress(2)), (std::vector<std::pair<double, bool>> {{100.0, false}}));
}

} // namespace
