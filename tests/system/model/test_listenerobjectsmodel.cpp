/*
 * Runs a listener objects model against a scenario database and checks what adding, cloning,
 * validating, removing and displaying an object leave behind. The tests share one fixture that
 * supplies the model, the manager and helpers for adding objects and reading stored rows. A
 * typical test adds objects through the model, then compares the object in memory with the rows in
 * listener_object and listener_object_geometry. The scenario's listener_colour_index links
 * successive additions, so several tests read it before and after. A parameterised suite covers
 * the defaults of the six object types, and the last test renders the model in a real list view.
 */
#include "listenerfixture.h"

#include "modelgui/palette.h"
#include "system/model/listenerareaannularsector.h"
#include "system/model/listenerarearect.h"
#include "system/model/listenerarearighttrapezium.h"
#include "system/model/listenerareasector.h"
#include "system/model/listenerareatrapezium.h"
#include "system/model/listenerposition.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QListView>
#include <QScreen>
#include <QPixmap>
#include <QTest>

#include <limits>

namespace test_listenerobjectsmodel {

namespace {

using ListenerObjectsModelTest = ListenerFixture;

TEST_F(ListenerObjectsModelTest, NewObjectsTakeSuccessiveColoursAndAdvanceTheScenarioIndex)
{
    // Starting at 5 rather than 0 shows that the colour follows the stored counter and not the
    // number of objects: the two additions take palette entries 5 and 6 and leave 7.
    manager->scenario()->set("listener_colour_index", 5);
    const int n = colourIndex();
    ListenerObject *first = add(ZubSystem::Position);
    ListenerObject *second = add(ZubSystem::Rectangle);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->colour().name(), Palette::getColour(n).name());
    EXPECT_EQ(second->colour().name(), Palette::getColour(n + 1).name());
    // Guards against two neighbouring palette entries being equal, which the name comparisons
    // above would let through.
    EXPECT_NE(first->colour(), second->colour());
    EXPECT_EQ(colourIndex(), n + 2);
    EXPECT_EQ(first->pos(), QVector3D(0, 0, 1.5f));
    EXPECT_EQ(second->get("dir_phi").toDouble(), 0.0);
}

// A colour counter at the top of the int range (a damaged or foreign project) still gives the next object a
// colour and leaves a counter that gives the one after another.
TEST_F(ListenerObjectsModelTest, ACounterAtTheTopOfTheRangeStartsAgain)
{
    // Adding one to this value would overflow a signed int, which C++ leaves undefined. The
    // expected sequence is colour 2147483647 with the counter going to 0, then colour 0 with the
    // counter going to 1.
    const int top = std::numeric_limits<int>::max();
    manager->scenario()->set("listener_colour_index", top);
    ListenerObject *first = add(ZubSystem::Position);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->colour().name(), Palette::getColour(top).name());
    EXPECT_EQ(colourIndex(), 0);
    ListenerObject *second = add(ZubSystem::Position);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->colour().name(), Palette::getColour(0).name());
    EXPECT_EQ(colourIndex(), 1);
}

// One expected default per object type. Each entry of rows is written as the row number, a colon
// and three values with one decimal, so "1:0.0,11.0,0.0" is the second shape row; an empty list
// means the type stores no shape.
struct TypeCase
{
    int type;
    const char *name;
    const char *typeName;
    QStringList rows;
    const QMetaObject *cls;
};

class DefaultShapeTest : public ListenerFixture, public ::testing::WithParamInterface<TypeCase>
{
};

TEST_P(DefaultShapeTest, ANewObjectHasTheNameClassAndShapeRowsOfItsType)
{
    const TypeCase &c = GetParam();
    ListenerObject *o = add(c.type);
    ASSERT_NE(o, nullptr);
    // Comparing meta-object pointers demands exactly this class; a qobject_cast would also accept
    // a subclass.
    EXPECT_EQ(o->metaObject(), c.cls);
    EXPECT_EQ(o->type(), c.type);
    // Column 2 holds the object's name, which differs from the type name checked through
    // nameForObjectType: type 4 is called "Circular Sector" but its type reads "Circular Sector
    // Area".
    EXPECT_EQ(o->getByColId(2).toString(), QLatin1String(c.name));
    EXPECT_EQ(shapeRows(o->myId()), c.rows);
    EXPECT_EQ(ListenerObjectsModel::nameForObjectType(c.type), QLatin1String(c.typeName));
    const QModelIndex name = model->index(model->rowById(o->myId()), ListenerObjectsModel::NameColumn);
    EXPECT_EQ(model->data(name, Qt::ToolTipRole).toString(), QLatin1String(c.typeName));
    EXPECT_EQ(model->data(name, ListenerObjectsModel::IdRole).toInt(), o->myId());
    EXPECT_EQ(model->data(name, ListenerObjectsModel::ObjectRole).value<ListenerObject *>(), o);
    // A missing icon would come back as a null pixmap of size 0 by 0, so the size check covers
    // that case too.
    const QPixmap icon = model->data(name, Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(icon.size(), QSize(18, 18));
    // The cast yields null for an object that is not an area, and such an object has no shape to
    // validate.
    if (auto *area = qobject_cast<ListenerAreaObject *>(o)) {
        EXPECT_TRUE(area->validate());
    }
}

// GoogleTest accepts only letters, digits and underscores in these suffixes and needs them unique.
// Hence the spaces are removed, giving "RightTrapezium", and name is used instead of typeName,
// which is the same for both sector types.
INSTANTIATE_TEST_SUITE_P(
    EveryType, DefaultShapeTest,
    ::testing::ValuesIn(std::vector<TypeCase> {
        {0, "Position", "Position", {}, &ListenerPosition::staticMetaObject},
        {1, "Rectangle", "Rectangular Area", {"0:10.0,10.0,0.0"}, &ListenerAreaRect::staticMetaObject},
        {2, "Trapezium", "Trapezoidal Area", {"0:10.0,7.0,0.0", "1:0.0,11.0,0.0"},
         &ListenerAreaTrapezium::staticMetaObject},
        {3, "Right Trapezium", "Right Trapezoidal Area", {"0:10.0,7.0,0.0", "1:0.0,11.0,0.0"},
         &ListenerAreaRightTrapezium::staticMetaObject},
        {4, "Circular Sector", "Circular Sector Area", {"0:7.0,90.0,0.0"}, &ListenerAreaSector::staticMetaObject},
        {5, "Annular Sector", "Circular Sector Area", {"0:5.0,90.0,0.0", "1:10.0,0.0,0.0"},
         &ListenerAreaAnnularSector::staticMetaObject}}),
    [](const auto &info) { return QString::fromLatin1(info.param.name).remove(' ').toStdString(); });

// Types run from 0 to 5, so 7 matches none. The refusal must show as -1, a critical log message,
// no stored row, no model row and an unmoved colour counter.
TEST_F(ListenerObjectsModelTest, AnUnknownTypeIsRefusedAndLeavesTheColourIndex)
{
    const int n = colourIndex();
    LogCapture log;
    EXPECT_EQ(model->addListenerObject(7), -1);
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Inserting ListenerObject failed:"));
    EXPECT_EQ(colourIndex(), n);
    EXPECT_EQ(manager->scenario()->get("listener_colour_index").toInt(), n);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM listener_object").toInt(), 0);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(ListenerObjectsModel::nameForObjectType(7), QStringLiteral("-- unknown --"));
}

TEST_F(ListenerObjectsModelTest, AFailingShapeRowRollsTheWholeObjectBack)
{
    // The trigger stays in force for the rest of the test and aborts every insert of a shape row.
    // A trapezium needs two such rows and must fail as a whole; a position and its clone need none
    // and succeed.
    execStatement("CREATE TRIGGER refuse BEFORE INSERT ON listener_object_geometry BEGIN SELECT RAISE(ABORT, 'no shapes'); "
         "END");
    const int n = colourIndex();
    LogCapture log;
    EXPECT_EQ(model->addListenerObject(ZubSystem::Trapezium), -1);
    EXPECT_TRUE(log.contains(QtCriticalMsg, "no shapes"));
    EXPECT_EQ(stored("SELECT COUNT(*) FROM listener_object").toInt(), 0);
    EXPECT_EQ(colourIndex(), n);
    // A position has no shape rows and still comes.
    EXPECT_NE(model->addListenerObject(ZubSystem::Position), -1);
    ListenerObject *position = model->listenerObject(0);
    log.clear();
    EXPECT_NE(model->cloneObject(position), -1);
    EXPECT_EQ(model->rowCount(), 2);
}

TEST_F(ListenerObjectsModelTest, ACloneNestsTheNameAndCopiesPlaceColourAndShapeRows)
{
    ListenerObject *front = add(ZubSystem::AnnularSector);
    ASSERT_NE(front, nullptr);
    // These values differ from the defaults, so the clone can match only by copying the original
    // and not by being created afresh. The outer radius goes from 10 to 12.
    front->set("name", "Front");
    front->set("pos_x", 3.0);
    front->set("geom2.pos_x", 12.0);
    const int id = model->cloneObject(front);
    ASSERT_GE(id, 0);
    ListenerObject *clone = model->listenerObject(model->rowById(id));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getByColId(2).toString(), QStringLiteral("Clone of \"Front\""));
    EXPECT_EQ(clone->pos(), front->pos());
    EXPECT_EQ(clone->colour(), front->colour());
    EXPECT_EQ(clone->type(), ZubSystem::AnnularSector);
    // The outer radius row keeps only its radius; the other two columns are 0.
    EXPECT_EQ(shapeRows(id), QStringList({"0:5.0,90.0,0.0", "1:12.0,0.0,0.0"}));
    // Cloning a clone wraps the whole earlier name again, and the inner quotes are kept without
    // escaping.
    const int second = model->cloneObject(clone);
    EXPECT_EQ(model->listenerObject(model->rowById(second))->getByColId(2).toString(),
              QStringLiteral("Clone of \"Clone of \"Front\"\""));
}

TEST_F(ListenerObjectsModelTest, AreasArePassedOnlyWhenEveryOneIsValid)
{
    add(ZubSystem::Position);
    add(ZubSystem::Position);
    EXPECT_TRUE(model->listenerAreas().empty());
    EXPECT_EQ(model->listenerPositions().size(), 2u);
    // With no areas present, validation succeeds.
    EXPECT_TRUE(model->validateAreas());
    ListenerObject *rect = add(ZubSystem::Rectangle);
    ListenerObject *sector = add(ZubSystem::CircularSector);
    EXPECT_EQ(model->listenerAreas(), (std::vector<ListenerAreaObject *> {qobject_cast<ListenerAreaObject *>(rect),
                                                                          qobject_cast<ListenerAreaObject *>(sector)}));
    EXPECT_TRUE(model->validateAreas());
    // Makes the sector's radius negative, replacing the default 7. The rectangle is still valid,
    // so one bad area is enough to fail the whole check.
    sector->set("geom.pos_x", -1.0);
    EXPECT_FALSE(model->validateAreas());
}

TEST_F(ListenerObjectsModelTest, RemovingAnAreaLeavesNoRowOfIt)
{
    ListenerObject *keep = add(ZubSystem::Rectangle);
    ListenerObject *gone = add(ZubSystem::Trapezium);
    // Taken before the removal so that the queries below do not have to touch the removed object.
    const int goneId = gone->myId();
    gone->remove();
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM listener_object WHERE id=%1").arg(goneId)).toInt(), 0);
    EXPECT_TRUE(shapeRows(goneId).isEmpty());
    EXPECT_EQ(shapeRows(keep->myId()).size(), 1);
}

TEST_F(ListenerObjectsModelTest, AListViewShowsEachObjectWithItsIconAndTypeTip)
{
    // Adding the types in numeric order makes each row number equal its type, which the tool tip
    // step relies on when it picks row 5 for the annular sector.
    for (int type = ZubSystem::Position; type <= ZubSystem::AnnularSector; ++type)
        add(type);
    QListView view;
    view.setModel(model);
    view.setModelColumn(ListenerObjectsModel::NameColumn);
    view.setIconSize(QSize(ListenerObjectsModel::IconSize, ListenerObjectsModel::IconSize));
    // The items have to fit inside this size, because the grabbed image holds just what the view
    // displays.
    view.resize(260, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage shot = view.grab().toImage();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, ListenerObjectsModel::NameColumn);
        const QRect item = view.visualRect(index);
        ASSERT_TRUE(item.isValid());
        // The icon at the left of the item is painted in the object's own colour somewhere.
        const QColor fill = model->listenerObject(row)->colour();
        // Looks through a strip 30 pixels wide, enough for the 18 pixel icon and some margin, and
        // stops at the first pixel that equals the object's colour exactly.
        bool seen = false;
        for (int x = item.left(); x < item.left() + 30 && !seen; ++x) {
            for (int y = item.top(); y <= item.bottom() && !seen; ++y)
                seen = shot.pixelColor(x, y) == fill;
        }
        EXPECT_TRUE(seen) << row;
        EXPECT_FALSE(model->data(index, Qt::ToolTipRole).toString().isEmpty());
    }
    // The pictures are written only when this variable names a directory; nothing after this point
    // is asserted.
    const QByteArray shots = qgetenv("QUORLIN_SHOTS_DIR");
    if (!shots.isEmpty()) {
        shot.save(QString::fromLocal8Bit(shots) + QStringLiteral("/listenerobjects.png"));
        // The type's tool tip as the view shows it over the annular sector.
        const QModelIndex annular = model->index(5, ListenerObjectsModel::NameColumn);
        // The event carries the same point twice, in viewport and in global coordinates, and goes
        // to the viewport because that is where an item view receives its tool tip events.
        QHelpEvent help(QEvent::ToolTip, view.visualRect(annular).center(),
                        view.viewport()->mapToGlobal(view.visualRect(annular).center()));
        QCoreApplication::sendEvent(view.viewport(), &help);
        // Keeps the event loop running so that the tip is painted before the screen is captured.
        QTest::qWait(300);
        // A tool tip is a window of its own, so grabbing the view would miss it; the top left 400
        // by 300 pixels of the screen are taken instead.
        QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 400, 300).save(QString::fromLocal8Bit(shots)
                                                                            + QStringLiteral("/tooltip.png"));
    }
}

} // namespace

} // namespace test_listenerobjectsmodel
