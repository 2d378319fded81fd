/*
 * Exercises listener objects through a small model over the listener_object table: reading a row,
 * the shapes derived from it, the pin icon, removal and saving. The model turns records into
 * objects, and the fixture loads three rows before a test body runs, so model rows 0, 1 and 2 hold
 * ids 1, 2 and 3. Tests change an object and then compare its values, its signals and the stored
 * row. Edits reach the database later than the call that makes them, so a test must flush or wait
 * before it reads them back.
 */
#include "modelgui/palette.h"
#include "system/model/abstractpersistentobjectsmodel.h"
#include "system/model/listenerposition.h"

#include "designerfixture.h"
#include "support/logcapture.h"
#include "support/eventloop.h"

#include <QImage>
#include <QSignalSpy>
#include <QtMath>

namespace {

class ListenerTestModel : public AbstractPersistentObjectsModel
{
public:
    using AbstractPersistentObjectsModel::AbstractPersistentObjectsModel;
    ObjectPtr createObject(const QSqlRecord &record) override
    {
        return QelTools::make_qup<ListenerPosition>(this, record);
    }
    QString tableName() const override { return "listener_object"; }
    QStringList basicColumns() const override
    {
        return {"id", "object_type", "name", "pos_x", "pos_y", "pos_z", "dir_phi", "colour"};
    }
    // Must match the number of names in basicColumns().
    int columnCount(const QModelIndex & = QModelIndex()) const override { return 8; }
    // The unchecked cast holds because createObject() makes nothing but ListenerPosition objects.
    ListenerPosition *position(int row) const { return static_cast<ListenerPosition *>(object(row)); }
};

class ListenerPositionTest : public DesignerFixture<ListenerTestModel>
{
protected:
    void SetUp() override
    {
        SqlFixture::SetUp();
        // The values follow the table's column order, not that of basicColumns(): the name comes
        // second and the position fifth to seventh, so Seat stands at (2, 3, 1.2). Area alone has
        // a geometry row, which the removal tests depend on.
        openDesignerTables("INSERT INTO listener_object VALUES(1, 'Seat', 0, 0, 2, 3, 1.2, '#00ff00');"
                           "INSERT INTO listener_object VALUES(2, 'Desk', 0, 90, 0, 0, 1.5, '#0000ff');"
                           "INSERT INTO listener_object VALUES(3, 'Area', 1, 0, 5, 5, 0, '#123456');"
                           "INSERT INTO listener_object_geometry VALUES(3, 0, 1, 1, 0);");
        model = std::make_unique<ListenerTestModel>(m_db);
        model->reload();
        // A fatal failure in SetUp keeps the test body from running, so position() is not asked
        // for rows that were not loaded.
        ASSERT_EQ(model->rowCount(), 3);
    }
};

TEST_F(ListenerPositionTest, ReadsItsRow)
{
    ListenerPosition *seat = model->position(0);
    EXPECT_EQ(seat->pos(), QVector3D(2.0f, 3.0f, 1.2f));
    EXPECT_EQ(seat->type(), 0);
    EXPECT_EQ(seat->colour(), QColor(0, 255, 0));
    EXPECT_EQ(seat->record().count(), 8);
    EXPECT_TRUE(seat->geometryRecords().empty());
}

TEST_F(ListenerPositionTest, TheBoundingBoxIsATenthOfAMetreAtThePosition)
{
    EXPECT_EQ(model->position(0)->boundingRect(), QRectF(2.0, 3.0, 0.1, 0.1));
}

TEST_F(ListenerPositionTest, TheAimLineRunsAlongCosMinusSin)
{
    struct Case
    {
        double phi;
        QPointF end;
    };
    // The end point is (5000 cos phi, -5000 sin phi): 90 degrees gives (0, -5000), which points up
    // where y grows downwards.
    const Case cases[] = {{0, {5000, 0}}, {90, {0, -5000}}, {180, {-5000, 0}}, {-90, {0, 5000}}};
    ListenerPosition *desk = model->position(1);
    for (const Case &c : cases) {
        desk->set("dir_phi", c.phi);
        const QLineF line = desk->aimLine(5000);
        EXPECT_EQ(line.p1(), QPointF(0, 0));
        // A tolerance is needed because the cosine of 90 degrees comes out as a tiny non-zero
        // number in floating point.
        EXPECT_NEAR(line.p2().x(), c.end.x(), 1e-9) << c.phi;
        EXPECT_NEAR(line.p2().y(), c.end.y(), 1e-9) << c.phi;
    }
    // The last case leaves -90, which must come back as it was set and not as 270.
    EXPECT_DOUBLE_EQ(desk->dirPhi_deg(), -90.0);
}

TEST_F(ListenerPositionTest, ANewColourIsStoredByNameWithOneChangeAndANewIcon)
{
    ListenerPosition *seat = model->position(0);
    QSignalSpy changed(seat, &AbstractPersistentObject::somethingChanged);
    const QImage before = seat->icon().pixmap(ListenerPosition::PinWidth, ListenerPosition::PinHeight).toImage();
    seat->setColour(Qt::red);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), "colour");
    EXPECT_EQ(seat->get("colour").toString(), "#ff0000");
    const QImage after = seat->icon().pixmap(ListenerPosition::PinWidth, ListenerPosition::PinHeight).toImage();
    EXPECT_NE(before, after);
    // The inside of the pin head is the fill colour.
    EXPECT_EQ(QColor(after.pixel(11, 11)), QColor(Qt::red));
    // Setting the colour it already has must not announce a second change.
    seat->setColour(Qt::red);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(model->flushPendingSaves());
    EXPECT_EQ(stored("SELECT colour FROM listener_object WHERE id=1").toString(), "#ff0000");
}

TEST_F(ListenerPositionTest, TheIconIsAPinWithNormalAndActiveBorders)
{
    const QIcon icon = model->position(1)->icon();
    const QSize size(ListenerPosition::PinWidth, ListenerPosition::PinHeight);
    const QImage normal = icon.pixmap(size, QIcon::Normal).toImage();
    const QImage active = icon.pixmap(size, QIcon::Active).toImage();
    ASSERT_EQ(normal.size(), size);
    EXPECT_NE(normal, active);
    EXPECT_EQ(normal, ListenerPosition::pinPixmap(Palette::ListenerObjectBorder, Qt::blue).toImage());
    EXPECT_EQ(active, ListenerPosition::pinPixmap(Palette::ListenerObjectBorderActive, Qt::blue).toImage());
    // Transparent around the pin, opaque at the head's centre and on the tip.
    EXPECT_EQ(qAlpha(normal.pixel(0, 31)), 0);
    EXPECT_EQ(qAlpha(normal.pixel(22, 31)), 0);
    EXPECT_EQ(QColor(normal.pixel(11, 11)), QColor(Qt::blue));
    EXPECT_GT(qAlpha(normal.pixel(11, 29)), 0);
}

TEST_F(ListenerPositionTest, RemovalDeletesOnlyTheOwnRow)
{
    model->position(0)->remove();
    EXPECT_EQ(stored("SELECT COUNT(*) FROM listener_object").toInt(), 2);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM listener_object_geometry").toInt(), 1);
    EXPECT_EQ(model->rowCount(), 2);
    // The rows behind the removed one move up, so Desk with id 2 is now row 0.
    EXPECT_EQ(model->idByRow(0), 2);
}

TEST_F(ListenerPositionTest, AnObjectWithGeometryRowsIsNotRemovedBehindThem)
{
    LogCapture log;
    model->position(2)->remove();
    EXPECT_TRUE(stored("SELECT id FROM listener_object WHERE id=3").isValid());
    EXPECT_EQ(model->rowCount(), 3);
}

TEST_F(ListenerPositionTest, ChangesAreSavedIntoTheOwnRowAfterTheLastOne)
{
    ListenerPosition *seat = model->position(0);
    seat->set("pos_x", 4.5);
    seat->set("name", "Front seat");
    // Nothing is flushed here: the save has to come by itself once the event loop runs. Polling
    // for the name, which was set last, means that pos_x can be checked straight afterwards.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return stored("SELECT name FROM listener_object WHERE id=1") == QVariant("Front seat"); }, TestSupport::WillHappenMs));
    EXPECT_EQ(stored("SELECT pos_x FROM listener_object WHERE id=1").toDouble(), 4.5);
    EXPECT_EQ(stored("SELECT name FROM listener_object WHERE id=2").toString(), "Desk");
}

} // namespace
