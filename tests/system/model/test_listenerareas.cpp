/*
 * Checks the shapes of listener areas: their outline in plan, the height of their floor, the
 * sample points laid on them, the keys they announce when a field changes, their storage and their
 * icons. Tests set fields by key, such as "geom.pos_x", and compare what the area derives from
 * them with worked numbers. Tests of the rectangle come first, then a parameterised suite that
 * puts every shape through the same demands, then those peculiar to trapezia and sectors. The
 * model and database come from ListenerFixture, and areas are created through addArea().
 */
#include "listenerfixture.h"

#include "modelgui/palette.h"
#include "system/model/listenerareaannularsector.h"
#include "system/model/listenerarearect.h"
#include "system/model/listenerarearighttrapezium.h"
#include "system/model/listenerareasector.h"
#include "system/model/listenerareatrapezium.h"

#include <QImage>
#include <QPainterPath>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtMath>

#include <cmath>
#include <limits>
#include <map>

namespace {

QStringList announced(const QSignalSpy &spy)
{
    // The keys are sorted because their order of arrival does not matter here. Repeats are kept,
    // so a key announced twice fails a comparison.
    QStringList keys;
    for (const QList<QVariant> &args : spy)
        keys << args.at(0).toString();
    keys.sort();
    return keys;
}

void expectPoint(const QPointF &actual, double x, double y, const char *what)
{
    // Outline points are computed in double precision and can be held to 1e-9; samples are floats
    // and get 1e-5 below.
    EXPECT_NEAR(actual.x(), x, 1e-9) << what;
    EXPECT_NEAR(actual.y(), y, 1e-9) << what;
}

void expectSample(const QVector3D &actual, float x, float y, float z)
{
    EXPECT_NEAR(actual.x(), x, 1e-5);
    EXPECT_NEAR(actual.y(), y, 1e-5);
    EXPECT_NEAR(actual.z(), z, 1e-5);
}

using ListenerAreaTest = ListenerFixture;

// --- The rectangle ---

TEST_F(ListenerAreaTest, ANewRectangleHasItsOutlineCornersAndCentre)
{
    auto *rect = addArea<ListenerAreaRect>(ZubSystem::Rectangle);
    ASSERT_NE(rect, nullptr);
    // Front left, front right, back right, back left, then the first corner again to close the
    // outline. The position is the middle of the front edge, so a width of 10 reaches from -5 to
    // 5.
    const QPolygonF outline = rect->xyPolygon();
    EXPECT_EQ(outline, QPolygonF({{0, -5}, {0, 5}, {10, 5}, {10, -5}, {0, -5}}));
    EXPECT_EQ(rect->get("calc.fl_x").toDouble(), 0.0);
    EXPECT_EQ(rect->get("calc.fl_y").toDouble(), -5.0);
    EXPECT_EQ(rect->get("calc.br_x").toDouble(), 10.0);
    EXPECT_EQ(rect->get("calc.br_y").toDouble(), 5.0);
    EXPECT_EQ(rect->get("calc.l_total").toDouble(), 10.0);
    // An unknown key gives an invalid QVariant rather than 0, which could pass for a coordinate.
    EXPECT_FALSE(rect->get("calc.nothing").isValid());
    EXPECT_EQ(rect->centrePoint(), QPointF(5, 0));
    EXPECT_EQ(rect->boundingRect(), QRectF(0, -5, 10, 10));
    EXPECT_TRUE(rect->hasStraightEdges());
    EXPECT_EQ(rect->geometryRecords().size(), 1u);
    EXPECT_EQ(rect->getByRectColId(ListenerAreaRect::Width).toDouble(), 10.0);

    // Turned by 90 degrees it reaches along +y.
    rect->set("dir_phi", 90.0);
    // A quarter turn about the position takes (x, y) to (-y, x): the front left corner (0, -5)
    // goes to (5, 0) and the back right one (10, 5) to (-5, 10).
    const QPolygonF turned = rect->xyPolygon();
    expectPoint(turned.at(0), 5, 0, "front left");
    expectPoint(turned.at(2), -5, 10, "back right");
    expectPoint(rect->centrePoint(), 0, 5, "centre");
}

TEST_F(ListenerAreaTest, TheRectangleFloorRisesFromTheFrontEdge)
{
    auto *rect = addArea<ListenerAreaRect>(ZubSystem::Rectangle);
    rect->set("rect.pos_z", 2.0);
    // The floor starts at 1.5 and rises by 2 over the length of 10, so x = 5 lies at 2.5. The
    // position along the width does not count.
    EXPECT_DOUBLE_EQ(rect->zAtPoint({10, 0}), 3.5);
    EXPECT_DOUBLE_EQ(rect->zAtPoint({5, 0}), 2.5);
    EXPECT_DOUBLE_EQ(rect->zAtPoint({0, 3}), 1.5);
    // Without a length there is no slope: the floor stays at the front height.
    rect->set("rect.pos_x", 0.0);
    EXPECT_EQ(rect->zAtPoint({5, 0}), 1.5);
    // The point on the front edge itself is where distance over length would be 0/0.
    EXPECT_TRUE(std::isfinite(rect->zAtPoint({0, 0})));
}

// A back corner dragged across the front edge leaves a negative length; the floor still rises towards the back.
TEST_F(ListenerAreaTest, ARectangleDraggedAcrossItsFrontRisesTowardsItsBack)
{
    auto *rect = addArea<ListenerAreaRect>(ZubSystem::Rectangle);
    // The front edge stays at 0 and the back goes to -4, so the length becomes -4.
    rect->set("calc.br_x", -4.0);
    ASSERT_DOUBLE_EQ(rect->get("rect.pos_x").toDouble(), -4.0);
    rect->set("rect.pos_z", 2.0);
    EXPECT_DOUBLE_EQ(rect->zAtPoint({-4, 0}), 3.5);
    EXPECT_DOUBLE_EQ(rect->zAtPoint({-2, 3}), 2.5);
    EXPECT_DOUBLE_EQ(rect->zAtPoint({0, -3}), 1.5);

    const QVector<QVector3D> samples = rect->positionSamples(1.0);
    // Four rows over the 4 m between front and back, ten cells across. The sign of the length sets
    // the direction and not the number of rows.
    ASSERT_EQ(samples.size(), 40);
    // Rows one metre apart, from the front edge backwards.
    for (int j = 0; j < 4; ++j)
        expectSample(samples.at(j), -0.5f - j, 4.5f, 1.75f + 0.5f * j);
    // The rise is shared over the same 4 m: row j lies at 1.5 + 2 * (j + 0.5) / 4, that is 1.75
    // for the first and 0.5 more for each one after.
    for (const QVector3D &s : samples)
        EXPECT_NEAR(s.z(), rect->zAtPoint(s.toPointF()), 1e-5);
}

TEST_F(ListenerAreaTest, TheSlopedLengthAndTheCornersMoveTheRectangle)
{
    auto *rect = addArea<ListenerAreaRect>(ZubSystem::Rectangle);
    rect->set("rect.pos_z", 3.0);
    // The spy is attached after the rise is set, so it sees only what the sloped length causes.
    QSignalSpy spy(rect, &AbstractPersistentObject::somethingChanged);
    // The total length is the hypotenuse over length and rise: with a rise of 3, a total of 5
    // leaves a length of 4.
    rect->set("calc.l_total", 5.0);
    EXPECT_DOUBLE_EQ(rect->get("rect.pos_x").toDouble(), 4.0);
    EXPECT_EQ(announced(spy), QStringList({"calc.br_x", "calc.br_y", "calc.fl_x", "calc.fl_y", "calc.l_total",
                                           "rect.pos_x"}));
    // Shorter than the rise of 3, which no length can satisfy, so the length stops at 0.
    rect->set("calc.l_total", 2.0);
    EXPECT_EQ(rect->get("rect.pos_x").toDouble(), 0.0);

    spy.clear();
    // Moving along x changes the x of both corners and nothing else; the y values and the total
    // length stay silent.
    rect->set("pos_x", 1.0);
    EXPECT_EQ(announced(spy), QStringList({"calc.br_x", "calc.fl_x", "pos_x"}));
    spy.clear();
    // The width is 10 already, and writing an equal value announces nothing.
    rect->set("rect.pos_y", 10.0);
    EXPECT_TRUE(spy.isEmpty());
}

TEST_F(ListenerAreaTest, DraggingACornerRewritesPositionLengthAndWidth)
{
    // phi is the direction set before the drag; x, y, length and width are the stored fields
    // expected after it.
    struct Case
    {
        double phi;
        const char *corner;
        double value;
        double x, y, length, width;
    };
    // The opposite corner stays where it is. Dragging br_y from 5 to 7 with the front left at -5
    // gives a width of 12 and moves the middle of the front edge to y = 1. Turned by 90 degrees, x
    // runs across the width: from 5 to -7 it is again 12 wide, with the middle at -1.
    const Case cases[] = {
        {0, "calc.br_x", 12, 0, 0, 12, 10},
        {0, "calc.br_y", 7, 0, 1, 10, 12},
        {0, "calc.fl_x", 2, 2, 0, 8, 10},
        {0, "calc.fl_y", -9, 0, -2, 10, 14},
        // Dragged across the front: a negative length is kept as it is.
        {0, "calc.br_x", -4, 0, 0, -4, 10},
        {90, "calc.br_x", -7, -1, 0, 10, 12},
    };
    for (const Case &c : cases) {
        // A new rectangle for each case, so that the drags do not add up.
        auto *rect = addArea<ListenerAreaRect>(ZubSystem::Rectangle);
        rect->set("dir_phi", c.phi);
        rect->set(c.corner, c.value);
        EXPECT_NEAR(rect->get("pos_x").toDouble(), c.x, 1e-9) << c.corner << " " << c.value;
        EXPECT_NEAR(rect->get("pos_y").toDouble(), c.y, 1e-9) << c.corner << " " << c.value;
        EXPECT_NEAR(rect->get("rect.pos_x").toDouble(), c.length, 1e-9) << c.corner << " " << c.value;
        EXPECT_NEAR(rect->get("rect.pos_y").toDouble(), c.width, 1e-9) << c.corner << " " << c.value;
        EXPECT_NEAR(rect->get(c.corner).toDouble(), c.value, 1e-9) << c.corner;
        EXPECT_DOUBLE_EQ(rect->get("dir_phi").toDouble(), c.phi);
    }
}

// The width and length a corner drag computes round with the direction: a whole number of metres stays one.
TEST_F(ListenerAreaTest, ATurnedRectangleLengthenedByItsBackCornerKeepsWholeCells)
{
    for (int phi = 0; phi < 360; ++phi) {
        auto *rect = addArea<ListenerAreaRect>(ZubSystem::Rectangle);
        rect->set("dir_phi", double(phi));
        const double c = std::cos(qDegreesToRadians(double(phi)));
        const double s = std::sin(qDegreesToRadians(double(phi)));
        // Moves the back corner 2 m along the direction in two writes. After the first alone, the
        // corner is off the old side line and the width is generally wrong; only the second brings
        // it back to 10.
        rect->set("calc.br_x", rect->get("calc.br_x").toDouble() + 2 * c);
        rect->set("calc.br_y", rect->get("calc.br_y").toDouble() + 2 * s);
        ASSERT_NEAR(rect->get("rect.pos_x").toDouble(), 12.0, 1e-9) << phi;
        ASSERT_NEAR(rect->get("rect.pos_y").toDouble(), 10.0, 1e-9) << phi;
        // 12 by 10 cells. Were a length of 12.0000000001 simply rounded up, there would be 13 rows
        // and 130 samples.
        ASSERT_EQ(rect->positionSamples(1.0).size(), 120) << phi << " degrees";
    }
}

TEST_F(ListenerAreaTest, TheSlopedLengthOfARectangleDraggedAcrossItsFrontKeepsItsSide)
{
    struct Case
    {
        // backX is where the back corner is dragged, rise the height gained, total the sloped
        // length written, length the signed result.
        double backX, rise, total, length;
    };
    // The back corner dragged to backX; the total length written afterwards.
    const Case cases[] = {{-4, 5, 13, -12}, {-4, 3, 2, 0}, {-8, 0, 5, -5}, {6, 5, 13, 12}};
    // sqrt(13² - 5²) = 12, and the side the back lies on decides the sign: -12 from -4, but 12
    // from 6. A total of 2 under a rise of 3 gives 0.
    for (const Case &c : cases) {
        auto *rect = addArea<ListenerAreaRect>(ZubSystem::Rectangle);
        // The total is written last, because it is resolved with the rise and the sign of the
        // length that hold at that moment.
        rect->set("rect.pos_z", c.rise);
        rect->set("calc.br_x", c.backX);
        rect->set("calc.l_total", c.total);
        EXPECT_NEAR(rect->get("rect.pos_x").toDouble(), c.length, 1e-9) << c.backX << " " << c.total;
        EXPECT_NEAR(rect->get("calc.br_x").toDouble(), c.length, 1e-9) << c.backX << " " << c.total;
        // Not necessarily the total written: where the length ended at 0, the total reads back as
        // the rise, 3 instead of 2.
        EXPECT_NEAR(rect->get("calc.l_total").toDouble(), std::hypot(c.length, c.rise), 1e-9);
        // The front edge stays where it was.
        EXPECT_DOUBLE_EQ(rect->get("pos_x").toDouble(), 0.0);
        EXPECT_DOUBLE_EQ(rect->get("calc.fl_y").toDouble(), -5.0);
    }
}

TEST_F(ListenerAreaTest, RectangleSamplesFormTheGridOfCellCentres)
{
    auto *rect = addArea<ListenerAreaRect>(ZubSystem::Rectangle);
    const QVector<QVector3D> samples = rect->positionSamples(1.0);
    ASSERT_EQ(samples.size(), 100);
    // Samples run from front to back first, starting at the +y side; after ten of them the next
    // line begins one metre further towards -y. Code that compares by index depends on this order.
    expectSample(samples.at(0), 0.5f, 4.5f, 1.5f);
    expectSample(samples.at(1), 1.5f, 4.5f, 1.5f);
    expectSample(samples.at(10), 0.5f, 3.5f, 1.5f);
    expectSample(samples.at(99), 9.5f, -4.5f, 1.5f);
}

// The grid of a turned, sloped rectangle against the same grid built by numpy.
TEST_F(ListenerAreaTest, RectangleSamplesEqualTheNumpyGrid)
{
    auto *rect = addArea<ListenerAreaRect>(ZubSystem::Rectangle);
    rect->set("pos_x", 2.0);
    rect->set("pos_y", -1.0);
    rect->set("dir_phi", 30.0);
    rect->set("rect.pos_x", 7.3);
    rect->set("rect.pos_y", 4.2);
    rect->set("rect.pos_z", 1.2);
    // The sides are not multiples of the spacing: 4.2 * 1.7 = 7.14 is rounded up to 8 lines and
    // 7.3 * 1.7 = 12.41 to 13 rows, 104 samples in all.
    const double density = 1.7;
    const QVector<QVector3D> samples = rect->positionSamples(density);
    // Builds the grid from three corners, without any of the code under test. With indexing='ij'
    // and ravel() the depth varies fastest, which is the order positionSamples() uses, so the
    // lists can be compared index by index.
    const char *script = R"(
import sys, numpy as np
x, y, z0, phi, L, W, dz, d = map(float, sys.argv[1:])
s, c = np.sin(np.radians(phi)), np.cos(np.radians(phi))
p0 = np.array([x + W/2*s, y - W/2*c]); p1 = np.array([x - W/2*s, y + W/2*c])
p2 = np.array([x + L*c - W/2*s, y + L*s + W/2*c])
n = int(np.ceil(np.linalg.norm(p0 - p1) * d)); m = int(np.ceil(np.linalg.norm(p2 - p1) * d))
v, u = np.meshgrid((np.arange(n) + 0.5) / n, (np.arange(m) + 0.5) / m, indexing='ij')
q = p1 + v[..., None] * (p0 - p1) + u[..., None] * (p2 - p1)
z = z0 + u * L * dz / L
for a, b, h in zip(q[..., 0].ravel(), q[..., 1].ravel(), z.ravel()):
    print('%.6f %.6f %.6f' % (a, b, h))
)";
    // Debian's python3-numpy serves the system interpreter, which another python3 on the path may shadow.
    QString interpreter = QStandardPaths::findExecutable("python3", {"/usr/bin"});
    if (interpreter.isEmpty())
        interpreter = QStandardPaths::findExecutable("python3");
    QProcess python;
    // The numbers repeat the fields set above, with 1.5 for the untouched height of the front
    // edge; a change there has to be made here as well.
    python.start(interpreter, {"-c", script, "2", "-1", "1.5", "30", "7.3", "4.2", "1.2", QString::number(density)});
    // Without a working interpreter or numpy the comparison is skipped instead of failing.
    // waitForFinished() also returns false if the process never started.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        GTEST_SKIP() << "python3 with numpy is not available: " << python.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), samples.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList v = lines.at(i).split(' ');
        // The script prints six decimals, an error of at most 5e-7 against the tolerance of 1e-5.
        expectSample(samples.at(i), v.at(0).toFloat(), v.at(1).toFloat(), v.at(2).toFloat());
    }
}

TEST_F(ListenerAreaTest, AMissingRectangleRowReadsAsZerosWithOneWarning)
{
    auto *rect = addArea<ListenerAreaRect>(ZubSystem::Rectangle);
    exec(QStringLiteral("DELETE FROM listener_object_geometry WHERE listener_object_id=%1").arg(rect->myId()));
    model->reload();
    // Fetched anew after the reload instead of relying on the earlier pointer; row 0 is the one
    // area of this test.
    rect = qobject_cast<ListenerAreaRect *>(model->listenerObject(0));
    LogCapture log;
    EXPECT_EQ(rect->get("calc.l_total").toDouble(), 0.0);
    EXPECT_EQ(rect->get("calc.br_x").toDouble(), 0.0);
    EXPECT_TRUE(rect->positionSamples(1.0).isEmpty());
    // The height of the front edge is kept in another table than the deleted row, so it is still
    // known.
    EXPECT_EQ(rect->zAtPoint({3, 3}), 1.5);
    EXPECT_FALSE(rect->validate());
    // Several calls needed the missing row, yet only one warning is logged.
    EXPECT_EQ(log.count(QtWarningMsg), 1);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("id %1 not found in listener_object").arg(rect->myId())));
}

// --- Every shape ---

struct ShapeCase
{
    // Expected values for a newly added area with its default dimensions, sampled at density 1.
    const char *name;
    int type;
    // Plan outline of the new area; empty for the curved shapes.
    QPolygonF outline;
    // In a QRectF the top is the smallest y, so top and bottom here are the -y and +y ends of the
    // plan.
    QRectF bounds;
    QPointF centre;
    double lTotal;
    int samples;
    // Also selects the tolerance for the bounds, since curved outlines are only approximated.
    bool straight;
};

class ShapeTest : public ListenerFixture, public ::testing::WithParamInterface<ShapeCase>
{
protected:
    ListenerAreaObject *area = nullptr;
    void SetUp() override
    {
        // The base has to run first, as addArea() needs what it sets up.
        ListenerFixture::SetUp();
        area = addArea<ListenerAreaObject>(GetParam().type);
        ASSERT_NE(area, nullptr);
    }
    QString lengthKey() const
    {
        // The field that moves the back edge. For the annular sector this is the outer radius, so
        // its length is this value less the inner radius of 5.
        return GetParam().type == ZubSystem::Rectangle       ? "rect.pos_x"
               : GetParam().type == ZubSystem::AnnularSector ? "geom2.pos_x"
                                                             : "geom.pos_x";
    }
    QString riseKey() const { return GetParam().type == ZubSystem::Rectangle ? "rect.pos_z" : "geom.pos_z"; }
};

TEST_P(ShapeTest, ANewAreaHasItsOutlineCentreAndSampleCount)
{
    const ShapeCase &c = GetParam();
    if (!c.outline.isEmpty()) {
        EXPECT_EQ(area->xyPolygon(), c.outline);
    }
    // Holds for curved shapes too, whose other points are not compared one by one.
    EXPECT_EQ(area->xyPolygon().first(), area->xyPolygon().last());
    // The painter flattens arcs a little inside the circle.
    const double tolerance = c.straight ? 1e-9 : 1e-2;
    const QRectF bounds = area->boundingRect();
    EXPECT_NEAR(bounds.left(), c.bounds.left(), tolerance);
    EXPECT_NEAR(bounds.top(), c.bounds.top(), tolerance);
    EXPECT_NEAR(bounds.right(), c.bounds.right(), tolerance);
    EXPECT_NEAR(bounds.bottom(), c.bounds.bottom(), tolerance);
    expectPoint(area->centrePoint(), c.centre.x(), c.centre.y(), "centre");
    EXPECT_DOUBLE_EQ(area->get("calc.l_total").toDouble(), c.lTotal);
    EXPECT_EQ(area->positionSamples(1.0).size(), c.samples);
    EXPECT_EQ(area->hasStraightEdges(), c.straight);
    EXPECT_TRUE(area->validate());
    // The centre must lie on the area itself; for an annular sector that rules out the apex and
    // calls for a point between the arcs.
    EXPECT_TRUE(area->xyPainterPath().contains(area->centrePoint()));
}

TEST_P(ShapeTest, TheSlopedLengthIsReadAndWrittenOverTheRise)
{
    // (length, rise, written total) -> length afterwards, measured from the inner radius.
    struct Case
    {
        // length and rise are set first, then total is written; the last two are what must be read
        // afterwards.
        double length, rise, total, expectedLength, expectedTotal;
    };
    const double inner = GetParam().type == ZubSystem::AnnularSector ? 5.0 : 0.0;
    // 13² - 3² = 160 gives the first length. Totals below the rise, 2 under 3 and 1 under 2, leave
    // a length of 0, and the total then reads back as the rise.
    const Case cases[] = {{4, 3, 13, std::sqrt(160.0), 13}, {4, 3, 2, 0, 3}, {6, 2, 1, 0, 2}, {4, 5, 13, 12, 13}};
    for (const Case &c : cases) {
        area->set(lengthKey(), inner + c.length);
        area->set(riseKey(), c.rise);
        EXPECT_DOUBLE_EQ(area->get("calc.l_total").toDouble(), std::hypot(c.length, c.rise));
        QSignalSpy spy(area, &AbstractPersistentObject::somethingChanged);
        area->set("calc.l_total", c.total);
        EXPECT_NEAR(area->get(lengthKey()).toDouble(), inner + c.expectedLength, 1e-12);
        EXPECT_NEAR(area->get("calc.l_total").toDouble(), c.expectedTotal, 1e-12);
        EXPECT_TRUE(announced(spy).contains("calc.l_total"));
        EXPECT_TRUE(announced(spy).contains(lengthKey()));
    }
    // The last case left a rise of 5, so the first write of 1 is a change and the second one is
    // not.
    QSignalSpy spy(area, &AbstractPersistentObject::somethingChanged);
    area->set(riseKey(), 1.0);
    EXPECT_EQ(announced(spy), QStringList({"calc.l_total", riseKey()}));
    spy.clear();
    area->set(riseKey(), 1.0);
    EXPECT_TRUE(spy.isEmpty());
}

TEST_P(ShapeTest, DimensionsFromAFileThatCannotBeSampledFailTheCheck)
{
    const QStringList keys {lengthKey(), riseKey(), "pos_x", "pos_z"};
    for (const QString &key : keys) {
        // Beyond single precision the samples, the map grid and the plan view's scale are infinite.
        for (double bad : {qInf(), -qInf(), 1e39, -1e39}) {
            // Each value is put back afterwards, so every bad number is judged on its own and not
            // hidden behind the one before.
            const QVariant before = area->get(key);
            area->set(key, bad);
            EXPECT_FALSE(area->validate()) << key.toStdString() << " " << bad;
            // Even an area that fails the check must return from sampling with a bounded number of
            // points.
            EXPECT_LE(area->positionSamples(1.0).size(), ListenerAreaObject::MaxSamplePoints);
            area->set(key, before);
        }
    }
    // A rectangle may have a negative length, from a corner dragged across its front. The other
    // shapes have no such meaning for it, and -3 must fail.
    if (GetParam().type != ZubSystem::Rectangle) {
        area->set(lengthKey(), -3.0);
        EXPECT_FALSE(area->validate());
    }
    // A density that is not a number or is zero gives no grid at all, rather than a division by
    // it.
    EXPECT_TRUE(area->positionSamples(std::nan("")).isEmpty());
    EXPECT_TRUE(area->positionSamples(0.0).isEmpty());
}

// Each number fits single precision, but together they place a corner, or the floor there, beyond it.
TEST_P(ShapeTest, AnOutlineReachingBeyondSinglePrecisionFailsTheCheck)
{
    struct Case
    {
        const char *key;
        double value;
    };
    // About 3.4e38, the largest finite float.
    const double limit = double(std::numeric_limits<float>::max());
    const Case cases[] = {{"pos_x", 0.9 * limit}, {"pos_y", -0.9 * limit}, {"pos_z", 0.9 * limit}};
    // 0.9 and 0.2 of the limit are both valid alone, but end to end they reach 1.1 of it.
    const double length = 0.2 * limit;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const QVariant before = area->get(c.key);
        area->set(c.key, c.value);
        // The large position by itself still passes, so the failure further down comes from the
        // sum.
        EXPECT_TRUE(area->validate());
        // A height is exceeded by the rise, a position in plan by the length.
        const QString grown = c.key == QLatin1String("pos_z") ? riseKey() : lengthKey();
        const QVariant grownBefore = area->get(grown);
        area->set(grown, length);
        // The area has to grow away from the origin: a position at -0.9 of the limit in y needs
        // the direction 270, towards -y, to reach -1.1.
        area->set("dir_phi", c.key == QLatin1String("pos_y") ? 270.0 : 0.0);
        EXPECT_FALSE(area->validate());
        // Everything is restored, direction included, so that the next key starts from a valid
        // area.
        area->set(grown, grownBefore);
        area->set(c.key, before);
        area->set("dir_phi", 0.0);
    }
    // Far out, but well within.
    area->set("pos_x", 1e30);
    area->set(lengthKey(), 1e30);
    EXPECT_TRUE(area->validate());
}

TEST_P(ShapeTest, AHugeAreaIsSampledMoreThinlyAndEvenly)
{
    // A million metres each way would mean 1e12 points at density 1.
    area->set(lengthKey(), 1e6);
    // In sectors this field is the angle, so they get 90 degrees and not a width. The comparison
    // relies on the sector types being numbered after the straight ones.
    area->set(GetParam().type == ZubSystem::Rectangle ? "rect.pos_y" : "geom.pos_y",
              GetParam().type >= ZubSystem::CircularSector ? 90.0 : 1e6);
    if (GetParam().type == ZubSystem::Trapezium || GetParam().type == ZubSystem::RightTrapezium)
        area->set("geom2.pos_y", 1e6);
    const QVector<QVector3D> samples = area->positionSamples(1.0);
    EXPECT_LE(samples.size(), ListenerAreaObject::MaxSamplePoints);
    // The lower bound keeps the thinning from going much further than the limit demands.
    EXPECT_GT(samples.size(), ListenerAreaObject::MaxSamplePoints / 4);
    // Every sample still lies on the area.
    const QRectF bounds = area->boundingRect();
    // Close to 1e6 neighbouring floats are 1/16 m apart, so the bounds are widened by a metre to
    // allow for rounding.
    for (const QVector3D &s : samples)
        ASSERT_TRUE(bounds.adjusted(-1, -1, 1, 1).contains(QPointF(s.x(), s.y())));
}

// Moved, turned and rising, each shape still samples its own floor: every point inside its outline, at the height
// the area gives there, between the front and the back height.
TEST_P(ShapeTest, MovedAndTurnedItsSamplesLieOnItsFloorInsideItsOutline)
{
    area->set("pos_x", 3.0);
    area->set("pos_y", -2.0);
    area->set("pos_z", 1.0);
    // With the front at 1 and a rise of 2, all heights must fall between 1 and 3.
    area->set(riseKey(), 2.0);
    for (const double phi : {30.0, 135.0, 250.0}) {
        SCOPED_TRACE(phi);
        area->set("dir_phi", phi);
        // Taken anew for each direction, since the outline turns with the area.
        const QPainterPath outline = area->xyPainterPath();
        const QVector<QVector3D> samples = area->positionSamples(1.0);
        EXPECT_EQ(samples.size(), GetParam().samples);
        for (const QVector3D &s : samples) {
            const QPointF p(double(s.x()), double(s.y()));
            EXPECT_TRUE(outline.contains(p)) << p.x() << ", " << p.y();
            // The point passed in has been through single precision, so the heights can only agree
            // to about 1e-4.
            EXPECT_NEAR(s.z(), area->zAtPoint(p), 1e-4);
            EXPECT_GE(s.z(), 1.0f - 1e-4f);
            EXPECT_LE(s.z(), 3.0f + 1e-4f);
        }
        EXPECT_TRUE(outline.contains(area->centrePoint()));
    }
}

// The sample count follows the dimensions: an area turned or moved elsewhere keeps its grid, however the corners
// round.
TEST_P(ShapeTest, TurnedOrMovedAnAreaKeepsItsSampleCount)
{
    // The second place has large and fractional coordinates, where the corners round differently
    // from those at the origin.
    for (const QPointF &place : {QPointF(0, 0), QPointF(1234.5, -987.25)}) {
        area->set("pos_x", place.x());
        area->set("pos_y", place.y());
        for (int phi = 0; phi < 360; ++phi) {
            area->set("dir_phi", double(phi));
            ASSERT_EQ(area->positionSamples(1.0).size(), GetParam().samples)
                << phi << " degrees at " << place.x() << ", " << place.y();
        }
    }
}

// Each row or ring takes its width at its middle, rounded up to whole cells. The trapezium widens
// from 7 to 11, so its rows measure 7.2, 7.6 and so on to 10.8 and hold 94 points. The sector has
// rings at 0.5 to 6.5 with arcs of radius times pi/2, giving 1 + 3 + 4 + 6 + 8 + 9 + 11 = 42; the
// annular one has rings at 5.5 to 9.5, giving 9 + 11 + 12 + 14 + 15 = 61.
INSTANTIATE_TEST_SUITE_P(
    EveryShape, ShapeTest,
    ::testing::ValuesIn(std::vector<ShapeCase> {
        {"Rectangle", ZubSystem::Rectangle, QPolygonF({{0, -5}, {0, 5}, {10, 5}, {10, -5}, {0, -5}}),
         QRectF(QPointF(0, -5), QPointF(10, 5)), {5, 0}, 10, 100, true},
        {"Trapezium", ZubSystem::Trapezium, QPolygonF({{0, -3.5}, {0, 3.5}, {10, 5.5}, {10, -5.5}, {0, -3.5}}),
         QRectF(QPointF(0, -5.5), QPointF(10, 5.5)), {5, 0}, 10, 94, true},
        {"RightTrapezium", ZubSystem::RightTrapezium,
         QPolygonF({{0, -2.5}, {0, 4.5}, {10, 4.5}, {10, -6.5}, {0, -2.5}}), QRectF(QPointF(0, -6.5), QPointF(10, 4.5)),
         {5, 0}, 10, 94, true},
        {"CircularSector", ZubSystem::CircularSector, {}, QRectF(QPointF(0, -7 * M_SQRT1_2), QPointF(7, 7 * M_SQRT1_2)),
         {3.5, 0}, 7, 42, false},
        {"AnnularSector", ZubSystem::AnnularSector, {},
         QRectF(QPointF(5 * M_SQRT1_2, -10 * M_SQRT1_2), QPointF(10, 10 * M_SQRT1_2)), {7.5, 0}, 5, 61, false}}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Trapezia ---

QVector<int> rowLengths(const QVector<QVector3D> &samples)
{
    // Counts the samples that follow each other at the same x. This is the row length only while
    // the area is not turned and its samples come row by row.
    QVector<int> rows;
    // Far from any sample, so that the first one opens a row; last() must not be called on an
    // empty vector.
    float x = -1e9f;
    for (const QVector3D &s : samples) {
        if (std::abs(s.x() - x) > 1e-4f) {
            rows << 0;
            x = s.x();
        }
        ++rows.last();
    }
    return rows;
}

TEST_F(ListenerAreaTest, TrapeziumRowsWidenTowardsTheBack)
{
    auto *trapezium = addArea<ListenerAreaTrapezium>(ZubSystem::Trapezium);
    auto *right = addArea<ListenerAreaRightTrapezium>(ZubSystem::RightTrapezium);
    const QVector<QVector3D> symmetric = trapezium->positionSamples(1.0);
    const QVector<QVector3D> straight = right->positionSamples(1.0);
    // The widths at the middle of the rows, rounded up: 7.2 gives 8, 8.4 gives 9, 10.8 gives 11.
    // Both shapes share them because they have the same front and back widths.
    const QVector<int> rows {8, 8, 8, 9, 9, 10, 10, 10, 11, 11};
    EXPECT_EQ(rowLengths(symmetric), rows);
    EXPECT_EQ(rowLengths(straight), rows);
    // The 7.2 m of the first row are divided into 8 cells of 0.9 m, so the outer points sit 0.45 m
    // inside the edges: at -3.6 + 0.45 here, and at -2.7 + 0.45 for the right trapezium, whose
    // straight side stays at 4.5.
    expectSample(symmetric.at(0), 0.5f, -3.15f, 1.5f);
    expectSample(symmetric.at(7), 0.5f, 3.15f, 1.5f);
    expectSample(straight.at(0), 0.5f, -2.25f, 1.5f);
    expectSample(straight.at(7), 0.5f, 4.05f, 1.5f);
    // Neither shape is a kind of the other; what they have in common is ListenerAreaTrapezoid.
    EXPECT_EQ(qobject_cast<ListenerAreaTrapezium *>(static_cast<QObject *>(right)), nullptr);

    // Equal widths make both the same shape.
    for (ListenerAreaTrapezoid *t : {static_cast<ListenerAreaTrapezoid *>(trapezium),
                                     static_cast<ListenerAreaTrapezoid *>(right)}) {
        // geom holds the front width and geom2 the back width; with both at 9 the slanted sides
        // become parallel.
        t->set("geom.pos_y", 9.0);
        t->set("geom2.pos_y", 9.0);
    }
    const QPolygonF a = trapezium->xyPolygon();
    const QPolygonF b = right->xyPolygon();
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
        expectPoint(b.at(i), a.at(i).x(), a.at(i).y(), "outline");
    const QVector<QVector3D> sa = trapezium->positionSamples(1.0);
    const QVector<QVector3D> sb = right->positionSamples(1.0);
    ASSERT_EQ(sa.size(), sb.size());
    for (int i = 0; i < sa.size(); ++i)
        expectSample(sb.at(i), sa.at(i).x(), sa.at(i).y(), sa.at(i).z());
}

TEST_F(ListenerAreaTest, TrapeziumHeightsFollowTheDistanceFromTheFrontEdge)
{
    for (int type : {ZubSystem::Trapezium, ZubSystem::RightTrapezium}) {
        auto *t = addArea<ListenerAreaTrapezoid>(type);
        t->set("geom.pos_z", 2.0);
        // Points of differing y show that only the distance from the front edge counts: 2 m of
        // rise over 10 m is 0.2 per metre.
        EXPECT_DOUBLE_EQ(t->zAtPoint({0, 2}), 1.5);
        EXPECT_DOUBLE_EQ(t->zAtPoint({5, 1}), 2.5);
        EXPECT_DOUBLE_EQ(t->zAtPoint({10, -4}), 3.5);
        const QVector<QVector3D> samples = t->positionSamples(1.0);
        // The last row lies half a cell before the back edge, at 9.5 m, hence 3.4 and not 3.5.
        EXPECT_NEAR(samples.last().z(), 1.5 + 9.5 * 0.2, 1e-5);
        // Without a length the height stays at the front value, and there is no surface to sample.
        t->set("geom.pos_x", 0.0);
        EXPECT_EQ(t->zAtPoint({5, 1}), 1.5);
        EXPECT_TRUE(t->positionSamples(1.0).isEmpty());
    }
}

TEST_F(ListenerAreaTest, AFrontEdgeOfNoWidthMeasuresHeightsAlongTheDepth)
{
    // L 10, rise 2 from 1.5, a front edge that is a point and a back edge 10 wide: the back edge lies at 3.5 m.
    for (int type : {ZubSystem::Trapezium, ZubSystem::RightTrapezium}) {
        // The turned case matters because there the depth no longer coincides with the x axis.
        for (double phi : {0.0, 30.0}) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", direction " << phi);
            auto *t = addArea<ListenerAreaTrapezoid>(type);
            t->set("dir_phi", phi);
            t->set("geom.pos_z", 2.0);
            // Both front corners now coincide, so the front edge gives no direction from which a
            // distance could be measured.
            t->set("geom.pos_y", 0.0);
            t->set("geom2.pos_y", 10.0);
            const QPolygonF outline = t->xyPolygon();
            // Corners 2 and 3 are the ends of the back edge and corner 0 lies at the front.
            EXPECT_NEAR(t->zAtPoint(outline.at(2)), 3.5, 1e-5);
            EXPECT_NEAR(t->zAtPoint(outline.at(3)), 3.5, 1e-5);
            EXPECT_NEAR(t->zAtPoint(outline.at(0)), 1.5, 1e-5);
            const QVector<QVector3D> samples = t->positionSamples(1.0);
            ASSERT_FALSE(samples.isEmpty());
            for (const QVector3D &sample : samples) {
                // A sample's height is that of its row: half a row behind the front it lies on row 0.
                const double along
                    = QPointF::dotProduct(QPointF(sample.x(), sample.y()) - outline.at(0),
                                          QPointF(std::cos(qDegreesToRadians(phi)), std::sin(qDegreesToRadians(phi))));
                // Checks each sample against its projection on the direction, so a point off the
                // middle line must not lie higher than its row: 0.2 per metre of depth, whatever
                // its sideways offset.
                EXPECT_NEAR(sample.z(), 1.5 + 0.2 * along, 1e-4);
                EXPECT_LE(sample.z(), 3.5 + 1e-5);
            }
        }
    }
}

TEST_F(ListenerAreaTest, TrapeziumAnnouncesOnlyWhatChanged)
{
    auto *t = addArea<ListenerAreaTrapezium>(ZubSystem::Trapezium);
    // The total length depends on length and rise but on neither width, so the widths announce
    // only themselves.
    const std::map<QString, QStringList> cases {
        {"geom.pos_x", {"calc.l_total", "geom.pos_x"}},
        {"geom.pos_z", {"calc.l_total", "geom.pos_z"}},
        {"geom.pos_y", {"geom.pos_y"}},
        {"geom2.pos_y", {"geom2.pos_y"}},
        {"name", {"name"}},
    };
    for (const auto &[key, keys] : cases) {
        QSignalSpy spy(t, &AbstractPersistentObject::somethingChanged);
        // 3.25 differs from each default, 10, 0, 7 and 11, so that every write is a real change.
        t->set(key, key == "name" ? QVariant("Balcony") : QVariant(3.25));
        EXPECT_EQ(announced(spy), keys) << key.toStdString();
    }
}

// --- Sectors ---

// Points per ring, rings told apart by their distance from the apex.
std::vector<std::pair<double, int>> rings(const QVector<QVector3D> &samples)
{
    // Radii are measured from the origin, so this works only for areas whose apex has not been
    // moved. A new entry starts whenever the radius changes, which needs samples that come ring by
    // ring.
    std::vector<std::pair<double, int>> result;
    for (const QVector3D &s : samples) {
        const double radius = std::hypot(s.x(), s.y());
        if (result.empty() || std::abs(result.back().first - radius) > 1e-3)
            result.emplace_back(radius, 0);
        ++result.back().second;
    }
    return result;
}

TEST_F(ListenerAreaTest, SectorSamplesLieOnRingsFromTheInnerRadius)
{
    auto *sector = addArea<ListenerAreaSector>(ZubSystem::CircularSector);
    auto *annular = addArea<ListenerAreaAnnularSector>(ZubSystem::AnnularSector);
    const auto circular = rings(sector->positionSamples(1.0));
    ASSERT_EQ(circular.size(), 7u);
    // Rings lie in the middle of their one-metre bands, at 0.5 up to 6.5.
    for (size_t i = 0; i < circular.size(); ++i)
        EXPECT_NEAR(circular[i].first, 0.5 + i, 1e-5);
    // The arc of the innermost ring is 0.5 * pi/2 = 0.79 m long and still gets one point; the
    // outermost has 10.2 m and gets 11.
    EXPECT_EQ(circular.front().second, 1);
    EXPECT_EQ(circular.back().second, 11);
    // The first point of a ring is the one nearest the bearing phi + theta/2.
    const QVector3D first = sector->positionSamples(1.0).at(1);
    EXPECT_GT(first.y(), 0.0f);

    const auto ring = rings(annular->positionSamples(1.0));
    ASSERT_EQ(ring.size(), 5u);
    // The rings are counted from the inner radius of 5, not from the apex.
    for (size_t i = 0; i < ring.size(); ++i)
        EXPECT_NEAR(ring[i].first, 5.5 + i, 1e-5);

    // r times the density 2.1 gives three rings.
    sector->set("geom.pos_x", 2.1);
    EXPECT_EQ(rings(sector->positionSamples(1.0)).size(), 3u);
    // 1.05 m at density 2 is the same product of 2.1, so radius and density count only together.
    sector->set("geom.pos_x", 1.05);
    EXPECT_EQ(rings(sector->positionSamples(2.0)).size(), 3u);

    struct Empty
    {
        ListenerAreaObject *area;
        const char *key;
        double value;
    };
    // An angle of 0, a radius of 0, and an outer radius equal to or below the inner one of 5: none
    // of these has a surface, and the height must still be a finite number.
    for (const Empty &c : {Empty {sector, "geom.pos_y", 0}, Empty {sector, "geom.pos_x", 0},
                           Empty {annular, "geom2.pos_x", 5}, Empty {annular, "geom2.pos_x", 4}}) {
        const QVariant before = c.area->get(c.key);
        c.area->set(c.key, c.value);
        EXPECT_TRUE(c.area->positionSamples(1.0).isEmpty()) << c.key << " " << c.value;
        EXPECT_TRUE(std::isfinite(c.area->zAtPoint({3, 3})));
        c.area->set(c.key, before);
    }
}

TEST_F(ListenerAreaTest, ASectorAngleBeyondAFullCircleSamplesTheCircleOnce)
{
    // A project file may hold any angle; the outline is at most the full circle, and so are the samples.
    for (int type : {ZubSystem::CircularSector, ZubSystem::AnnularSector}) {
        auto *area = addArea<ListenerAreaObject>(type);
        area->set("dir_phi", 30.0);
        area->set("geom.pos_y", 360.0);
        // The exact full circle is the reference for the larger angles.
        const QVector<QVector3D> full = area->positionSamples(1.0);
        const QRectF fullBounds = area->boundingRect();
        for (double theta : {400.0, 720.0, 1e6}) {
            area->set("geom.pos_y", theta);
            const QVector<QVector3D> samples = area->positionSamples(1.0);
            // The count has to be equal: points laid on a second turn would coincide with the
            // first and count parts of the area twice.
            EXPECT_EQ(samples.size(), full.size()) << type << " " << theta;
            const QRectF bounds = area->boundingRect();
            EXPECT_NEAR(bounds.width(), fullBounds.width(), 0.1) << type << " " << theta;
            EXPECT_NEAR(bounds.height(), fullBounds.height(), 0.1) << type << " " << theta;
        }
    }
}

TEST_F(ListenerAreaTest, SectorFloorsRiseRingByRing)
{
    auto *sector = addArea<ListenerAreaSector>(ZubSystem::CircularSector);
    auto *annular = addArea<ListenerAreaAnnularSector>(ZubSystem::AnnularSector);
    sector->set("geom.pos_z", 1.4);
    annular->set("geom.pos_z", 2.0);
    // 1.4 of rise over the radius of 7 is 0.2 per metre from the apex.
    for (const QVector3D &s : sector->positionSamples(1.0))
        EXPECT_NEAR(s.z(), 1.5 + std::hypot(s.x(), s.y()) * 0.2, 1e-5);
    // Here the rise of 2 is spread over the 5 m between the radii, 0.4 per metre, and starts at
    // the inner arc.
    for (const QVector3D &s : annular->positionSamples(1.0))
        EXPECT_NEAR(s.z(), 1.5 + (std::hypot(s.x(), s.y()) - 5) * 0.4, 1e-5);
    EXPECT_DOUBLE_EQ(sector->zAtPoint({7, 0}), 2.9);
    // The bearing does not matter: this point lies outside the opening of 90 degrees and still
    // gets the height for its distance of 10.
    EXPECT_DOUBLE_EQ(annular->zAtPoint({0, 10}), 3.5);
    // The cone goes on inside the inner arc.
    EXPECT_DOUBLE_EQ(annular->zAtPoint({0, 0}), -0.5);
    sector->set("geom.pos_x", 0.0);
    EXPECT_EQ(sector->zAtPoint({3, 0}), 1.5);
}

TEST_F(ListenerAreaTest, SectorOutlinesFollowTheDirection)
{
    auto *sector = addArea<ListenerAreaSector>(ZubSystem::CircularSector);
    sector->set("pos_x", 1.0);
    sector->set("dir_phi", 90.0);
    // The square around the whole circle, centred on the apex at (1, 0) with sides of twice the
    // radius; it does not turn with the direction.
    EXPECT_EQ(sector->circleRect(), QRectF(-6, -7, 14, 14));
    const QRectF bounds = sector->boundingRect();
    // Turned towards +y, the apex is the lowest y and the middle of the arc the highest. The arc
    // ends lie 45 degrees to either side, at 1 -/+ 7 * sqrt(1/2) in x.
    EXPECT_NEAR(bounds.top(), 0.0, 1e-9);
    EXPECT_NEAR(bounds.bottom(), 7.0, 1e-2);
    EXPECT_NEAR(bounds.left(), 1 - 7 * M_SQRT1_2, 1e-6);
    expectPoint(sector->centrePoint(), 1, 3.5, "centre");
    EXPECT_TRUE(sector->xyPainterPath().contains(QPointF(1, 6)));
    // Inside the circle but behind the apex, so outside the sector.
    EXPECT_FALSE(sector->xyPainterPath().contains(QPointF(1, -1)));

    auto *annular = addArea<ListenerAreaAnnularSector>(ZubSystem::AnnularSector);
    // The three points lie between the arcs, inside the inner one and beyond the outer one.
    EXPECT_TRUE(annular->xyPainterPath().contains(QPointF(7, 0)));
    EXPECT_FALSE(annular->xyPainterPath().contains(QPointF(3, 0)));
    EXPECT_FALSE(annular->xyPainterPath().contains(QPointF(11, 0)));
    const QPolygonF outline = annular->xyPolygon();
    // The outline begins at the inner arc, at the end 45 degrees to the +y side.
    EXPECT_NEAR(outline.first().x(), 5 * M_SQRT1_2, 1e-9);
    EXPECT_NEAR(outline.first().y(), 5 * M_SQRT1_2, 1e-9);
}

TEST_F(ListenerAreaTest, SectorKeysAnnounceTheTotalLengthOnlyForRadiiAndRise)
{
    auto *sector = addArea<ListenerAreaSector>(ZubSystem::CircularSector);
    QSignalSpy spy(sector, &AbstractPersistentObject::somethingChanged);
    // Opening the sector wider does not lengthen its slope.
    sector->set("geom.pos_y", 60.0);
    EXPECT_EQ(announced(spy), QStringList({"geom.pos_y"}));
    spy.clear();
    sector->set("geom.pos_x", 6.0);
    EXPECT_EQ(announced(spy), QStringList({"calc.l_total", "geom.pos_x"}));
    // Access by column id must see the value written by key.
    EXPECT_EQ(sector->getBySectorColId(ListenerAreaSector::Angle).toDouble(), 60.0);
    auto *annular = addArea<ListenerAreaAnnularSector>(ZubSystem::AnnularSector);
    QSignalSpy ring(annular, &AbstractPersistentObject::somethingChanged);
    // For the annular sector the length is the difference of the radii, so the second vertex
    // affects the total as well.
    annular->set("geom2.pos_x", 11.0);
    EXPECT_EQ(announced(ring), QStringList({"calc.l_total", "geom2.pos_x"}));
    EXPECT_EQ(annular->getBySectorColId(ListenerAreaAnnularSector::OuterRadius).toDouble(), 11.0);
}

// --- Storage ---

TEST_F(ListenerAreaTest, GeometryIsReadOnFirstUseAndSavedVertexByVertex)
{
    auto *t = addArea<ListenerAreaTrapezium>(ZubSystem::Trapezium);
    const int id = t->myId();
    // Not read before first use: a change behind its back is still seen.
    exec(QStringLiteral("UPDATE listener_object_geometry SET pos_y=13 WHERE listener_object_id=%1 AND vertex_no=1")
             .arg(id));
    EXPECT_EQ(t->get("geom2.pos_y").toDouble(), 13.0);
    // The geometry has been read by now, so this later change goes unnoticed and 13 remains.
    exec(QStringLiteral("UPDATE listener_object_geometry SET pos_y=14 WHERE listener_object_id=%1 AND vertex_no=1")
             .arg(id));
    EXPECT_EQ(t->get("geom2.pos_y").toDouble(), 13.0);

    // The triggers note every UPDATE, which makes the order and number of the writes visible.
    exec("CREATE TABLE written(what TEXT)");
    execStatement("CREATE TRIGGER g AFTER UPDATE ON listener_object_geometry BEGIN INSERT INTO written VALUES('vertex ' || "
         "NEW.vertex_no); END");
    execStatement("CREATE TRIGGER o AFTER UPDATE ON listener_object BEGIN INSERT INTO written VALUES('object'); END");
    t->set("geom.pos_x", 12.0);
    t->set("pos_z", 2.0);
    ASSERT_TRUE(t->flush());
    // Both vertices are written, although only a field of the first was set, and the object's own
    // row comes last.
    EXPECT_EQ(values("SELECT what FROM written ORDER BY rowid"), QStringList({"vertex 0", "vertex 1", "object"}));
    // Vertex 1 holds 13 again: the flush wrote the value in memory over the 14 put into the table
    // above.
    EXPECT_EQ(shapeRows(id), QStringList({"0:12.0,7.0,0.0", "1:0.0,13.0,0.0"}));
    EXPECT_EQ(stored(QStringLiteral("SELECT pos_z FROM listener_object WHERE id=%1").arg(id)).toDouble(), 2.0);

    auto *annular = addArea<ListenerAreaAnnularSector>(ZubSystem::AnnularSector);
    annular->set("geom2.pos_x", 15.0);
    annular->set("geom.pos_y", 45.0);
    ASSERT_TRUE(annular->flush());
    // Vertex 0 keeps the inner radius, the angle and the rise; of vertex 1 only the outer radius
    // is used.
    EXPECT_EQ(shapeRows(annular->myId()), QStringList({"0:5.0,45.0,0.0", "1:15.0,0.0,0.0"}));

    auto *sector = addArea<ListenerAreaSector>(ZubSystem::CircularSector);
    // A circular sector has a single vertex, so the second table name yields an empty record.
    EXPECT_TRUE(sector->recordForTable("geom2").isEmpty());
    EXPECT_EQ(sector->geometryRecords().size(), 1u);
    sector->set("geom.pos_z", -1.0);
    ASSERT_TRUE(sector->flush());
    EXPECT_EQ(shapeRows(sector->myId()), QStringList({"0:7.0,90.0,-1.0"}));
}

TEST_F(ListenerAreaTest, AMissingSecondVertexFailsTheCheck)
{
    for (int type : {ZubSystem::Trapezium, ZubSystem::RightTrapezium, ZubSystem::AnnularSector}) {
        // The area is created complete and then loses its second vertex in the table; the reload
        // makes the model meet that state as if it came from a file.
        const int id = model->addListenerObject(type);
        exec(QStringLiteral("DELETE FROM listener_object_geometry WHERE listener_object_id=%1 AND vertex_no=1")
                 .arg(id));
        model->reload();
        auto *area = qobject_cast<ListenerAreaObject *>(model->listenerObject(model->rowById(id)));
        LogCapture log;
        EXPECT_FALSE(area->validate()) << type;
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("id %1 not found in listener_object").arg(id)));
        // One failing area is enough to fail the check of the whole model.
        EXPECT_FALSE(model->validateAreas());
        // What is there is still saved.
        area->set("name", "Kept");
        EXPECT_TRUE(area->flush());
        // Removed so that the next type is judged alone and the final check finds none of the
        // damaged areas.
        area->remove();
    }
    EXPECT_TRUE(model->validateAreas());
}

TEST_F(ListenerAreaTest, AnAnnularSectorWhoseOuterRadiusLiesInsideItsInnerOneFailsTheCheck)
{
    // The page never stores such radii; a file written elsewhere may. Equal radii are what the page leaves when the
    // inner radius is raised to the outer one.
    struct Case
    {
        double inner, outer;
        bool valid;
    };
    // An outer radius of 10 within an inner one of 12 fails, as does 0 within 5. Equal radii pass,
    // even both at 0, although such an area has no samples.
    for (const Case &c : {Case {12, 10, false}, Case {5, 0, false}, Case {12, 12, true}, Case {0, 0, true}}) {
        const int id = model->addListenerObject(ZubSystem::AnnularSector);
        // The radii go straight into the table, vertex 0 taking the inner and vertex 1 the outer,
        // and are read by the reload below.
        exec(QStringLiteral("UPDATE listener_object_geometry SET pos_x=%1 WHERE listener_object_id=%2 AND vertex_no=0")
                 .arg(c.inner)
                 .arg(id));
        exec(QStringLiteral("UPDATE listener_object_geometry SET pos_x=%1 WHERE listener_object_id=%2 AND vertex_no=1")
                 .arg(c.outer)
                 .arg(id));
        model->reload();
        auto *area = qobject_cast<ListenerAreaObject *>(model->listenerObject(model->rowById(id)));
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->validate(), c.valid) << c.inner << " " << c.outer;
        EXPECT_EQ(model->validateAreas(), c.valid) << c.inner << " " << c.outer;
        // Without this, an invalid area would also fail the model's check in the cases that
        // follow.
        area->remove();
    }
}

// --- Icons ---

struct IconCase
{
    // The pixel positions further down hold only for an icon drawn at exactly this size.
    int type;
    QSize size;
    // A pixel of the border and one inside the shape.
    QPoint border, inside;
};

TEST_F(ListenerAreaTest, IconsShowTheFillInBothBorderColours)
{
    const IconCase cases[] = {
        {ZubSystem::Rectangle, {32, 15}, {1, 7}, {16, 7}},
        {ZubSystem::Trapezium, {32, 20}, {16, 1}, {16, 10}},
        {ZubSystem::RightTrapezium, {32, 20}, {1, 10}, {10, 10}},
        {ZubSystem::CircularSector, {32, 22}, {29, 11}, {15, 11}},
        {ZubSystem::AnnularSector, {32, 22}, {16, 1}, {16, 8}},
    };
    for (const IconCase &c : cases) {
        ListenerObject *o = add(c.type);
        ASSERT_NE(o, nullptr);
        // An arbitrary colour, set on the object so that the icon has to take its fill from there.
        const QColor fill(10, 200, 30);
        o->setColour(fill);
        const QIcon icon = o->icon();
        const QImage normal = icon.pixmap(c.size, QIcon::Normal, QIcon::Off).toImage();
        const QImage active = icon.pixmap(c.size, QIcon::Active, QIcon::Off).toImage();
        // QIcon may return a smaller pixmap than asked for, and the positions tested next would
        // then miss the border.
        ASSERT_EQ(normal.size(), c.size) << c.type;
        EXPECT_EQ(normal.pixelColor(c.inside), fill) << c.type;
        // The active icon differs in its border alone; the fill stays the object's colour.
        EXPECT_EQ(active.pixelColor(c.inside), fill) << c.type;
        // rgb() leaves the alpha out of the comparison, so only the colour itself has to match.
        EXPECT_EQ(normal.pixelColor(c.border).rgb(), Palette::ListenerObjectBorder.rgb()) << c.type;
        EXPECT_EQ(active.pixelColor(c.border).rgb(), Palette::ListenerObjectBorderActive.rgb()) << c.type;
    }
}

} // namespace
