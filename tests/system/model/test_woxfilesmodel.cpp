/*
 * Checks the table of installed speaker definitions and the delegate that puts an uninstall button
 * into each row. Definitions enter through the fixture's install, and the tests then read cells,
 * flags and roles from the model. Whether a row can be uninstalled depends on the devices model:
 * adding, retyping or removing a speaker system there must reach this table as dataChanged. A
 * click on a button emits a request with the definition's id and removes nothing.
 */
#include "system/model/devicesmodel.h"
#include "system/model/loudspeakercomponentobject.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/model/woxfilesmodel.h"
#include "system/window/woxfilesdelegate.h"

#include "woxinstallfixture.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

namespace {

class WoxFilesModelTest : public WoxInstallFixture
{
};

TEST_F(WoxFilesModelTest, AnEmptyLibraryHasTheFiveHeadersAndNoRows)
{
    ASSERT_NE(files(), nullptr);
    QStringList headers;
    for (int c = 0; c < files()->columnCount(); ++c)
        headers << files()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"WOX Name", "Rev.", "Systems", "Components", "Uninstall"}));
    EXPECT_EQ(files()->rowCount(), 0);
    // The base class would answer with a row number here; an invalid variant leaves the row
    // headers blank.
    EXPECT_FALSE(files()->headerData(0, Qt::Vertical).isValid());
}

TEST_F(WoxFilesModelTest, RowsAreOrderedByWoxIdAndDescribeTheirDefinition)
{
    // Id order is a, b, while both the order of installation and the order of names would put b
    // first. Row 0 can therefore be "Zeta" by id alone.
    install(named(Def::definition("b", 3), "Alpha", "Woofer"));
    install(named(Def::definition("a", 7), "Zeta", "Horn"));
    ASSERT_EQ(files()->rowCount(), 2);
    EXPECT_EQ(cell(0, WoxFilesModel::NameColumn), "Zeta");
    EXPECT_EQ(cell(1, WoxFilesModel::NameColumn), "Alpha");
    EXPECT_EQ(files()->index(0, WoxFilesModel::RevisionColumn).data().toInt(), 7);
    EXPECT_EQ(cell(0, WoxFilesModel::SystemsColumn), "a system");
    EXPECT_EQ(cell(0, WoxFilesModel::ComponentsColumn), "Horn");
    // The id is available from each of the five columns, so a caller holding some cell of the row
    // need not find the name cell first.
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(cell(1, c, WoxFilesModel::WoxIdRole), "b") << c;
    // An icon marks a definition that was read in part, so a fully read one must have none.
    EXPECT_FALSE(files()->index(0, 0).data(Qt::DecorationRole).isValid());
    EXPECT_TRUE(qvariant_cast<QFont>(files()->index(0, 0).data(Qt::FontRole)).bold());
    EXPECT_EQ(cell(0, WoxFilesModel::UninstallColumn, Qt::UserRole), "button");
    EXPECT_EQ(cell(0, WoxFilesModel::UninstallColumn, Qt::ToolTipRole), "Click to uninstall");
    EXPECT_FALSE(files()->flags(files()->index(0, 0)).testFlag(Qt::ItemIsSelectable));
}

TEST_F(WoxFilesModelTest, APartlyReadDefinitionWarnsAndNamesItsUnknownSystem)
{
    QJsonObject document = Def::definition("p");
    // Replaces the systems with one that has an id and no other field, which is too little to read
    // it.
    document.insert("speaker_systems", QJsonArray {QJsonObject {{"speaker_system_id", "p.S"}}});
    // A component that cannot be read follows one that can.
    QJsonArray components = document.value("speaker_components").toArray();
    components.append(QJsonObject {{"component_id", "p.X"}});
    document.insert("speaker_components", components);
    // The loaded flag stays false for this document, so waiting for it would end in a timeout and
    // fail the test.
    install(document, false);
    ASSERT_EQ(files()->rowCount(), 1);
    EXPECT_FALSE(library->speakerLibrary()->woxDescription("p").loaded);
    EXPECT_TRUE(files()->index(0, 0).data(Qt::DecorationRole).isValid());
    EXPECT_EQ(cell(0, WoxFilesModel::SystemsColumn), "-- unknown --");
    // The unreadable component keeps its place as an empty item.
    EXPECT_EQ(cell(0, WoxFilesModel::ComponentsColumn), "p.C, ");
}

TEST_F(WoxFilesModelTest, EachRowsButtonAsksToUninstallItsOwnDefinition)
{
    install(Def::definition("b"));
    install(Def::definition("a"));
    install(Def::definition("c"));
    ASSERT_EQ(files()->rowCount(), 3);
    QTableView view;
    // The view is the parent and deletes the delegate.
    auto *delegate = new WoxFilesDelegate(&view);
    view.setModel(files());
    view.setItemDelegate(delegate);
    view.resize(800, 300);
    // The view is shown and grabbed first because painting must have happened before the button
    // widgets are looked up.
    view.show();
    (void)view.grab();
    QSignalSpy requests(delegate, &WoxFilesDelegate::uninstallRequested);
    // Clicked out of row order: each click names the definition of the row it sits in, nothing else.
    for (const int row : {2, 0, 1}) {
        auto *button = qobject_cast<QPushButton *>(view.indexWidget(files()->index(row, WoxFilesModel::UninstallColumn)));
        ASSERT_NE(button, nullptr) << row;
        button->click();
    }
    // The rows are sorted a, b, c, so clicking rows 2, 0 and 1 must request c, a and b.
    ASSERT_EQ(requests.count(), 3);
    EXPECT_EQ(requests.at(0).at(0).toString(), "c");
    EXPECT_EQ(requests.at(1).at(0).toString(), "a");
    EXPECT_EQ(requests.at(2).at(0).toString(), "b");
    // Nothing is uninstalled by the click itself: that is the manager window's question.
    EXPECT_EQ(files()->rowCount(), 3);
}

TEST_F(WoxFilesModelTest, ADefinitionInUseCannotBeUninstalledUntilItsUseGoes)
{
    install(Def::definition("a"));
    ASSERT_EQ(files()->rowCount(), 1);
    QTableView view;
    auto *delegate = new WoxFilesDelegate(&view);
    view.setModel(files());
    view.setItemDelegate(delegate);
    view.resize(800, 300);
    view.show();
    QSignalSpy requests(delegate, &WoxFilesDelegate::uninstallRequested);
    // Repaints and looks the button up at each call, so that its state follows the latest model
    // change and no pointer is kept across it.
    const auto button = [&] {
        (void)view.grab();
        return qobject_cast<QPushButton *>(view.indexWidget(files()->index(0, WoxFilesModel::UninstallColumn)));
    };

    const int id = manager->devicesModel()->addSpeakerSystem("a.S", "Main");
    ASSERT_GT(id, 0);
    ASSERT_NE(button(), nullptr);
    EXPECT_FALSE(button()->isEnabled());
    EXPECT_EQ(button()->toolTip(), "Speaker Definition is currently in use");
    EXPECT_EQ(files()->flags(files()->index(0, WoxFilesModel::UninstallColumn)), Qt::NoItemFlags);
    // Qt ignores click() on a disabled button, so no request may arrive.
    button()->click();
    EXPECT_EQ(requests.count(), 0);

    // Set up before the removal: this signal is what tells the view to redraw the button as
    // enabled.
    QSignalSpy changed(files(), &QAbstractItemModel::dataChanged);
    manager->devicesModel()->deviceObject(manager->devicesModel()->rowById(id))->remove();
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_EQ(button()->toolTip(), "Click to uninstall");
    button()->click();
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests.at(0).at(0).toString(), "a");
}

TEST_F(WoxFilesModelTest, AFrameOnlyDefinitionIsInUseWhileALineArrayHangsFromItsFrame)
{
    install(Def::definition("a"));
    // A definition of nothing but a frame for a's cabinet.
    QJsonObject frames = Def::W::definition("f", {}, {}, {}, QJsonArray {Def::frame("f.F", "a.C")}, {});
    // Added by hand because this document is built with W::definition directly, not with
    // Def::definition.
    frames.insert("version", 1);
    frames.insert("vendor_id", 1);
    install(frames);
    ASSERT_EQ(files()->rowCount(), 2);
    // The checks below address definitions by row, so this first makes sure that f sorted after a
    // into row 1.
    ASSERT_EQ(files()->woxDescription(1).woxId, "f");
    EXPECT_EQ(files()->woxDescription(1).frameIds, QStringList {"f.F"});
    EXPECT_TRUE(files()->canBeUninstalled(1));

    DevicesModel *devices = manager->devicesModel();
    const int id = devices->addSpeakerSystem("a.S", "Main");
    ASSERT_GT(id, 0);
    auto *system = qobject_cast<LoudspeakerSystemObject *>(devices->deviceObject(devices->rowById(id)));
    ASSERT_NE(system, nullptr);
    QSignalSpy changed(files(), &QAbstractItemModel::dataChanged);
    // The line array of a's system hung from f's frame.
    system->set("calc.base_setup", "f.F");
    // Choosing the base setup puts its frame at the head of the component list, and this is how
    // f.F comes into use.
    ASSERT_EQ(system->component(0)->componentTypeId(), "f.F");
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_FALSE(files()->canBeUninstalled(1));
    EXPECT_EQ(cell(1, WoxFilesModel::UninstallColumn, Qt::ToolTipRole), "Speaker Definition is currently in use");
    // The result is limited to the ids the given definition itself supplies, although the system
    // uses parts of both.
    EXPECT_EQ(files()->idsInUse(files()->woxDescription(1)), QStringList {"f.F"});
    // a's frame is no longer used, its system and cabinet are.
    EXPECT_EQ(files()->idsInUse(files()->woxDescription(0)), QStringList({"a.S", "a.C"}));
}

TEST_F(WoxFilesModelTest, TheUninstallColumnFollowsTypeChangesOfSystems)
{
    install(Def::definition("a"));
    install(Def::definition("b"));
    DevicesModel *devices = manager->devicesModel();
    const int id = devices->addSpeakerSystem("a.S", "Main");
    ASSERT_GT(id, 0);
    ASSERT_FALSE(files()->canBeUninstalled(0));
    ASSERT_TRUE(files()->canBeUninstalled(1));
    QSignalSpy changed(files(), &QAbstractItemModel::dataChanged);
    // Moves the system from a's type to b's, so the two rows must swap: a becomes free and b is
    // now in use.
    devices->deviceObject(devices->rowById(id))->set("calc.system_type", "b.S");
    ASSERT_FALSE(changed.isEmpty());
    // The first argument of dataChanged is the top left index of the changed range.
    EXPECT_EQ(changed.last().at(0).value<QModelIndex>().column(), int(WoxFilesModel::UninstallColumn));
    EXPECT_TRUE(files()->canBeUninstalled(0));
    EXPECT_FALSE(files()->canBeUninstalled(1));

    // A change of anything else leaves the column alone.
    changed.clear();
    devices->deviceObject(devices->rowById(id))->set("ls.pos_x", 3.0);
    EXPECT_TRUE(changed.isEmpty());
}

} // namespace
