/*
 * Builds one project with three areas and a position, opens the splay dialog on it and reads the
 * result back from both ends: the rows the list view shows and the areas the dialog returns. Tests
 * find the list and the button box by object name, so those names are part of what the dialog must
 * keep. Selection is changed through the view's selection model, which drives both the returned
 * areas and the OK button.
 */
#include "sideviewfixture.h"

#include "system/views/autosplaydialog.h"

#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class AutoSplayDialogTest : public SideViewFixture
{
protected:
    // Areas ahead at 30 m (id 10) and 12 m (id 11), one off the aim (id 12), and a position on the aim (id 13).
    LoudspeakerSystemObject *fill()
    {
        addListener(10, 1, {35, 0, 0}, rect(30, -5, 40, 5));
        addListener(11, 1, {15, 0, 0}, rect(12, -5, 18, 5));
        addListener(12, 1, {15, 30, 0}, rect(12, 25, 18, 35));
        addListener(13, 0, {20, 0, 1.2f});
        return addSystem(2, "hang", {{"H", 0}, {"K", 0}}, {0, 0, 8});
    }

    static QStringList listed(const AutoSplayDialog &dialog)
    {
        // Rows are read in the view's modelColumn, so the strings are the ones the list displays,
        // whatever other columns its model has.
        auto *list = dialog.findChild<QListView *>("audienceAreaList");
        QStringList names;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            names << list->model()->index(row, list->modelColumn()).data().toString();
        return names;
    }
    static QStringList names(const QVector<ListenerAreaObject *> &areas)
    {
        QStringList list;
        for (const ListenerAreaObject *area : areas)
            list << area->get(QStringLiteral("name")).toString();
        return list;
    }
    static QPushButton *ok(const AutoSplayDialog &dialog)
    {
        return dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok);
    }
};

} // namespace

TEST_F(AutoSplayDialogTest, ListsTheCrossedAreasNearestFirstAllSelected)
{
    LoudspeakerSystemObject *system = fill();
    AutoSplayDialog dialog(manager.get(), system, nullptr);
    EXPECT_EQ(dialog.size(), QSize(321, 305));
    EXPECT_EQ(dialog.windowTitle(), "Auto Splay");
    // The nearer area was inserted second, so this order cannot come from the insertion. L12 spans
    // y 25 to 35 and misses the aim along y = 0; the position lies on the aim but is no area.
    EXPECT_EQ(listed(dialog), QStringList({"L11", "L10"}));
    EXPECT_EQ(names(dialog.selectedAreas()).size(), 2);
    EXPECT_TRUE(ok(dialog)->isEnabled());
}

TEST_F(AutoSplayDialogTest, SelectionDrivesOkAndTheResult)
{
    LoudspeakerSystemObject *system = fill();
    AutoSplayDialog dialog(manager.get(), system, nullptr);
    auto *list = dialog.findChild<QListView *>("audienceAreaList");
    QItemSelectionModel *selection = list->selectionModel();
    const QModelIndex nearer = list->model()->index(0, list->modelColumn());
    const QModelIndex farther = list->model()->index(1, list->modelColumn());

    // Deselect takes out just this row, so the other one keeps the selection it had when the
    // dialog opened.
    selection->select(nearer, QItemSelectionModel::Deselect);
    EXPECT_EQ(names(dialog.selectedAreas()), QStringList({"L10"}));
    EXPECT_TRUE(ok(dialog)->isEnabled());
    selection->select(farther, QItemSelectionModel::Deselect);
    EXPECT_TRUE(dialog.selectedAreas().isEmpty());
    EXPECT_FALSE(ok(dialog)->isEnabled());
    selection->select(nearer, QItemSelectionModel::Select);
    EXPECT_EQ(names(dialog.selectedAreas()), QStringList({"L11"}));
    EXPECT_TRUE(ok(dialog)->isEnabled());
}

TEST_F(AutoSplayDialogTest, WithoutSystemNothingIsOffered)
{
    // The project still holds a system and areas on its aim; the list is empty because no system
    // is handed to the dialog.
    fill();
    AutoSplayDialog none(manager.get(), nullptr, nullptr);
    EXPECT_TRUE(listed(none).isEmpty());
    EXPECT_FALSE(ok(none)->isEnabled());
}
