/*
 * Checks how the section list joins two source models, loudspeaker systems first and listener
 * positions after them, and how a linked control follows the object being edited. The tests fill a
 * project, build the model or the control on the manager's models, and compare rows, signals and
 * object lookups, partly after a change to the project. Expected rows come from one sum: a
 * position's row is the number of systems plus its place among the positions.
 */
#include "sideviewfixture.h"

#include "system/model/virtualmatrixobject.h"
#include "system/views/sideviewobjectsmodel.h"
#include "system/views/sideviewplotcontrol.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class SideViewObjectsModelTest : public SideViewFixture
{
protected:
    // Two systems (ids 2, 3) and three positions (ids 10 to 12) besides an area (id 20).
    void fill()
    {
        addSystem(2, "hang", {{"H", 0}, {"K", 0}}, {0, 0, 8});
        addSystem(3, "sgl", {{"K", 0}}, {5, 0, 2});
        for (int id = 10; id <= 12; ++id)
            addListener(id, 0, {float(id), 3, 1.2f});
        // The second argument 1 and the outline make this an area, which must get no row in the
        // list.
        addListener(20, 1, {20, 0, 0}, rect(10, -5, 30, 5));
    }

    // Goes from id to source row to object on each call, because rows move when objects are added
    // or removed.
    ListenerObject *listener(int id) const
    {
        return manager->listenerObjectsModel()->listenerObject(manager->listenerObjectsModel()->rowById(id));
    }
    DeviceObject *device(int id) const
    {
        return manager->devicesModel()->deviceObject(manager->devicesModel()->rowById(id));
    }
    static QStringList names(const QAbstractItemModel &model)
    {
        QStringList list;
        for (int row = 0; row < model.rowCount(); ++row)
            list << model.data(model.index(row, 0)).toString();
        return list;
    }
};

} // namespace

TEST_F(SideViewObjectsModelTest, ListsSystemsThenPositions)
{
    fill();
    SideViewObjectsModel model(manager->devicesModel(), manager->listenerObjectsModel());
    EXPECT_EQ(names(model), QStringList({"S2", "S3", "L10", "L11", "L12"}));
    // With two systems and three positions, rows 0 and 1 are speakers and 2 to 4 are listeners; 5
    // is one past the end and -1 is Qt's invalid row.
    const struct
    {
        int row;
        SideViewObjectsModel::SectionType type;
    } cases[] = {{0, SideViewObjectsModel::SpeakerSection},  {1, SideViewObjectsModel::SpeakerSection},
                 {2, SideViewObjectsModel::ListenerSection}, {4, SideViewObjectsModel::ListenerSection},
                 {5, SideViewObjectsModel::NoSection},       {-1, SideViewObjectsModel::NoSection}};
    for (const auto &c : cases)
        EXPECT_EQ(model.sectionTypeForRow(c.row), c.type) << c.row;

    EXPECT_EQ(model.data(model.index(1, 0), Qt::UserRole).value<DeviceObject *>(), device(3));
    EXPECT_EQ(model.data(model.index(2, 0), Qt::UserRole).value<ListenerObject *>(), listener(10));
    EXPECT_EQ(model.data(model.index(2, 0), Qt::DecorationRole).value<QPixmap>().size(), QSize(18, 18));
    EXPECT_EQ(model.rowForObject(listener(12)), 4);
    EXPECT_EQ(model.rowForObject(device(2)), 0);
    // Objects the list leaves out, here an area and the virtual matrix, must give -1 and not the
    // row of a neighbour.
    EXPECT_EQ(model.rowForObject(listener(20)), -1);
    EXPECT_EQ(model.rowForObject(device(VirtualMatrixObject::DeviceId)), -1);
}

TEST_F(SideViewObjectsModelTest, NewRowsShiftTheListenerRows)
{
    fill();
    SideViewObjectsModel model(manager->devicesModel(), manager->listenerObjectsModel());
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    addListener(13, 0, {1, 1, 1});
    ASSERT_EQ(inserted.count(), 1);
    // Argument 1 of rowsInserted is the first new row: 2 systems + 3 positions = 5, the end of the
    // list.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 5);
    inserted.clear();

    addSystem(4, "sgl", {{"K", 0}}, {0, 9, 2});
    ASSERT_EQ(inserted.count(), 1);
    // The new system joins the end of the systems at row 2, ahead of the positions, so L10 moves
    // from row 2 to 3.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 2);
    EXPECT_EQ(names(model), QStringList({"S2", "S3", "S4", "L10", "L11", "L12", "L13"}));
    EXPECT_EQ(model.rowForObject(listener(10)), 3);

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    listener(11)->remove();
    ASSERT_EQ(removed.count(), 1);
    // Three systems now stand ahead, so the second position leaves from row 3 + 1 = 4.
    EXPECT_EQ(removed.at(0).at(1).toInt(), 4);
    EXPECT_EQ(names(model), QStringList({"S2", "S3", "S4", "L10", "L12", "L13"}));
}

TEST_F(SideViewObjectsModelTest, RenameArrivesAsChangeOfTheShiftedRow)
{
    fill();
    SideViewObjectsModel model(manager->devicesModel(), manager->listenerObjectsModel());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    listener(11)->set(QStringLiteral("name"), QStringLiteral("Balcony"));
    ASSERT_GE(changed.count(), 1);
    // The second position sits at row 2 + 1 = 3. A rename may signal more than once, so only the
    // last signal is read.
    EXPECT_EQ(changed.last().at(0).toModelIndex().row(), 3);
    EXPECT_EQ(model.data(model.index(3, 0)).toString(), "Balcony");
}

TEST_F(SideViewObjectsModelTest, LinkFollowsTheEditorUntilTheUserChooses)
{
    fill();
    SideViewPlotControl control(manager.get());
    auto *selector = control.findChild<QComboBox *>("planeSelector");
    auto *link = control.findChild<QPushButton *>("linkButton");
    ASSERT_TRUE(selector && link);
    EXPECT_TRUE(control.isLinked());
    EXPECT_EQ(selector->minimumWidth(), 150);
    EXPECT_EQ(selector->maximumWidth(), 150);
    // The spy starts after construction, so a selection made while the control is built is not
    // counted.
    QSignalSpy selected(&control, &SideViewPlotControl::planeSelected);

    // Objects without a row leave the choice alone.
    const int before = selector->currentIndex();
    control.notifyCurrentObjectChangedInEditor(device(VirtualMatrixObject::DeviceId));
    control.notifyCurrentObjectChangedInEditor(listener(20));
    EXPECT_EQ(selector->currentIndex(), before);
    EXPECT_EQ(selected.count(), 0);

    control.notifyCurrentObjectChangedInEditor(listener(11));
    EXPECT_EQ(selector->currentIndex(), 3);
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(control.sectionType(), SideViewObjectsModel::ListenerSection);
    EXPECT_EQ(control.currentListenerPosition(), listener(11));
    EXPECT_EQ(control.currentLoudspeakerSystem(), nullptr);
    control.notifyCurrentObjectChangedInEditor(listener(11));
    EXPECT_EQ(selected.count(), 1);

    // A choice by hand unlinks; the editor then no longer moves the list.
    selector->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a user's choice, so the test
    // emits it to stand for the click.
    emit selector->activated(1);
    EXPECT_FALSE(control.isLinked());
    EXPECT_EQ(control.currentLoudspeakerSystem(), device(3));
    EXPECT_EQ(control.currentListenerPosition(), nullptr);
    control.notifyCurrentObjectChangedInEditor(listener(12));
    EXPECT_EQ(selector->currentIndex(), 1);

    // Re-linking jumps to what the editor shows now.
    link->setChecked(true);
    // L12 was announced while unlinked and did not move the list, yet the control kept it: row 2 +
    // 2 = 4.
    EXPECT_EQ(selector->currentIndex(), 4);
}
