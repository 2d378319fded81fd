/*
 * Checks how systems of loudspeakers turn into one placement per component, and how placements,
 * drawings and outlines are projected and measured in the plane. Small builders make the systems
 * by hand; a table pairs each system with its placements in degrees, and a parameterized test runs
 * it through componentTrafos. Two randomized tests check relations instead of fixed numbers:
 * neighbouring components meet at their pivots, and drawing in component coordinates agrees with
 * projecting system coordinates. The remaining tests compare small worked values. They share no
 * mutable state, so their order doesn't matter.
 */
#include "system/library/geomjsonrenderer.h"
#include "system/library/projection.h"
#include "system/model/systemrigging.h"
#include "system/model/zubsystemtrafos.h"

#include "support/logcapture.h"

#include <QLineF>
#include <QPolygonF>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using QelAlgo::AffineTransformation;
using QelAlgo::Point;
using ZubSystem::Projection;
using ZubSystem::SystemRigging;

namespace {

double deg(double degrees)
{
    return degrees * M_PI / 180.0;
}

// Leaves rotate, move, groundPosition and connections at their defaults; a case that needs one of
// them sets it on the returned geometry. Unless told otherwise the part counts as turned over on
// the ground.
SystemComponentGeometry part(const char *id, const Point &nextPivot = {}, bool turnedOnGround = true)
{
    SystemComponentGeometry g;
    g.componentId = QString::fromLatin1(id);
    g.nextPivot = nextPivot;
    g.isTurnedOnGround = turnedOnGround;
    return g;
}

// The direction goes in twice, for the array and as the frame category of the base frame: 0 hangs
// the array, 1 stands it. The base frame is a copy of the first component's geometry, so the list
// must not be empty, and that geometry must be complete before the call.
SystemRigging lineArray(int direction, const QVector<SystemRigging::Component> &components)
{
    SystemRigging s;
    s.category = SystemRigging::LineArray;
    s.lineArrayDirection = direction;
    s.components = components;
    s.baseFrame.frameCategory = direction;
    s.baseFrame.geometry = components.first().geometry;
    return s;
}

SystemRigging cluster(const QVector<ClusterSetupElement> &elements, double mountAngle,
                      const QVector<SystemComponentGeometry> &library)
{
    SystemRigging s;
    s.category = SystemRigging::Cluster;
    s.name = QStringLiteral("Cluster 1");
    s.clusterSetup.setupId = QStringLiteral("setup");
    s.clusterSetup.elements = elements;
    // The components of a cluster follow its setup; only the first one's mount angle is read.
    for (int i = 0; i < elements.size(); ++i)
        s.components.append({SystemComponentGeometry(), i == 0 ? mountAngle : 0.0});
    // The library is captured by value because this callback is called after the function has
    // returned. An id that isn't in the library gives a default geometry instead of an error.
    s.geometryForId = [library](const QString &id) {
        for (const SystemComponentGeometry &g : library)
            if (g.componentId == id)
                return g;
        return SystemComponentGeometry();
    };
    return s;
}

SystemRigging singleSpeaker(const SystemComponentGeometry &g, double mountAngle)
{
    SystemRigging s;
    s.category = SystemRigging::SingleSpeaker;
    s.components = {{g, mountAngle}};
    return s;
}

// The placement of component `index`; angles in degrees.
struct Expected
{
    int index;
    // These go to the AffineTransformation constructor in this order. A component's rotate enters
    // rearranged: rotate (10, 20, 30) adds 20 to a0 and gives a1 = 30 and a2 = 10.
    double a0, a1, a2;
    Point t;
    // Compared with the transformation's mirror. A hanging component has false here even if it is
    // turned over on the ground; a standing one has its isTurnedOnGround.
    bool flag;
};

// The count covers the whole result, while the expected list may name just the components a case
// is about. A count of 0 with an empty list means that nothing may be placed.
struct TrafoCase
{
    const char *name;
    SystemRigging system;
    int count;
    std::vector<Expected> expected;
};

// Two transformations are the same when they agree on the origin, the mirror and the images of the axes.
void expectSameTrafo(const AffineTransformation &actual, const AffineTransformation &expected)
{
    EXPECT_NEAR(actual.translation.x, expected.translation.x, 1e-12);
    EXPECT_NEAR(actual.translation.y, expected.translation.y, 1e-12);
    EXPECT_NEAR(actual.translation.z, expected.translation.z, 1e-12);
    EXPECT_EQ(actual.mirrored, expected.mirrored);
    // The angles themselves are not compared, since different triples can describe one rotation,
    // such as 180 and -180 degrees. Rotation is linear, so equal images of the three axes mean
    // equal images of any vector.
    for (const Point &axis : {Point{1, 0, 0}, Point{0, 1, 0}, Point{0, 0, 1}}) {
        const Point a = actual.rotate(axis);
        const Point e = expected.rotate(axis);
        EXPECT_NEAR(a.x, e.x, 1e-12);
        EXPECT_NEAR(a.y, e.y, 1e-12);
        EXPECT_NEAR(a.z, e.z, 1e-12);
    }
}

// A frame of rotate (10, 20, 30)°, move (1, 2, 3) and ground point (0.1, 0.2, 0.3) at mount angle 90, then a cabinet
// on a connection that shifts the frame's pivot (0, 0, -0.5) by (0.1, 0.05, 0).
SystemRigging offsetArray(int direction)
{
    SystemComponentGeometry frame = part("F", {0, 0, -0.5});
    frame.rotate = {10, 20, 30};
    frame.move = {1, 2, 3};
    frame.groundPosition = {0.1, 0.2, 0.3};
    ComponentConnection toBox;
    toBox.shift = {0.1, 0.05, 0};
    // The key is the next component's id with an empty second part. With this shift the pivot from
    // the frame to B becomes (0.1, 0.05, -0.5).
    frame.connections.insert({QStringLiteral("B"), QString()}, toBox);
    return lineArray(direction, {{frame, 90}, {part("B"), 0}});
}

// With the mount angle 3 and the element's own 4, the rotate of 2 gives -3 + 2 + 4 = 3 for a lone
// cabinet that is not turned over and 3 + 2 + 4 = 9 for one that is. In a cluster of two the mount
// angle drops out, which leaves 6.
SystemComponentGeometry clusterBox(bool turnedOnGround)
{
    SystemComponentGeometry g = part("C", {}, turnedOnGround);
    g.rotate = {0, 2, 0};
    // The ground point is subtracted without being turned: an element at (1, 2, 3) ends up at (1,
    // 2, 2.5) despite its angles.
    g.groundPosition = {0, 0, 0.5};
    return g;
}

// Mount angles add up along a line array and count as negative when it hangs. For the third
// component 0 + 10 + 0 gives -10, and the pivot 1 below the second one's origin swings to x = -sin
// 10° = -0.174 and z = -0.5 - cos 10° = -1.485. The list is a static local, so it is built on the
// first call and the returned reference stays valid.
const std::vector<TrafoCase> &trafoCases()
{
    // In the offset arrays the frame's rotate and move change its own placement but not the
    // cabinet's. The cabinet sits at the shifted pivot turned by the mount angle alone: (-0.5,
    // 0.05, -0.1) hanging and (-0.5, 0.05, 0.1) standing. A standing frame also adds its ground
    // point, turned by 90 degrees from (0.1, 0.2, 0.3) to (0.3, -0.2, -0.1), so the move (1, 2, 3)
    // ends at (1.3, 1.8, 2.9).
    static const std::vector<TrafoCase> cases{
        {"hanging frame and cabinet", lineArray(0, {{part("F", {0, 0, -0.5}), 0}, {part("B"), 5}}), 2,
         {{0, 0, 0, 0, {0, 0, 0}, false}, {1, -5, 0, 0, {0, 0, -0.5}, false}}},
        {"standing frame and turned-over cabinet", lineArray(1, {{part("F", {0, 0, -0.5}), 0}, {part("B"), 5}}), 2,
         {{0, 0, 0, 0, {0, 0, 0}, true}, {1, 5, 0, 0, {0, 0, 0.5}, true}}},
        {"standing cabinet that is not turned over",
         lineArray(1, {{part("F", {0, 0, -0.5}), 0}, {part("B", {}, false), 5}}), 2,
         {{1, 5, 0, 0, {0, 0, 0.5}, false}}},
        {"second cabinet after a mount angle of 10",
         lineArray(0, {{part("F", {0, 0, -0.5}), 0}, {part("B", {0, 0, -1}), 10}, {part("B"), 0}}), 3,
         {{2, -10, 0, 0, {-std::sin(deg(10)), 0, -0.5 - std::cos(deg(10))}, false}}},
        {"hanging with move, rotate and a shifted pivot", offsetArray(0), 2,
         {{0, 20 - 90, 30, 10, {1, 2, 3}, false}, {1, -90, 0, 0, {-0.5, 0.05, -0.1}, false}}},
        {"standing with ground point, move, rotate and a shifted pivot", offsetArray(1), 2,
         {{0, 90 + 20, 30, 10, {1.3, 1.8, 2.9}, true}, {1, 90, 0, 0, {-0.5, 0.05, 0.1}, true}}},
        {"cluster of one cabinet tilted by its mount angle",
         cluster({{"C", {1, 2, 3}, 30, 4, 5}}, 3, {clusterBox(false)}), 1,
         {{0, -3 + 2 + 4, 30, 5, {1, 2, 2.5}, false}}},
        {"cluster of one turned-over cabinet tilted by its mount angle",
         cluster({{"C", {1, 2, 3}, 30, 4, 5}}, 3, {clusterBox(true)}), 1,
         {{0, 3 + 2 + 4, 30, 5, {1, 2, 2.5}, true}}},
        {"cluster of two ignores the mount angle; an unknown id is the default geometry",
         cluster({{"C", {1, 2, 3}, 30, 4, 5}, {"unknown", {0, 1, 0}, -30, 6, 0}}, 3, {clusterBox(false)}), 2,
         {{0, 2 + 4, 30, 5, {1, 2, 2.5}, false}, {1, 6, -30, 0, {0, 1, 0}, true}}},
        {"single speaker stands on its ground point",
         singleSpeaker([] {
             SystemComponentGeometry g = part("S");
             g.groundPosition = {0.1, 0, 0.2};
             g.rotate = {0, 1, 0};
             // Expected to have no effect: the origin is just the negated ground point, (-0.1, 0,
             // -0.2). The rotate above does count, as 4 + 1 degrees.
             g.move = {5, 5, 5};
             return g;
         }(), 4), 1,
         {{0, 4 + 1, 0, 0, {-0.1, 0, -0.2}, true}}},
        {"single speaker that is not turned over", singleSpeaker(part("S", {}, false), 4), 1,
         {{0, -4, 0, 0, {0, 0, 0}, false}}},
        {"single speaker without components", [] {
             SystemRigging s;
             s.category = SystemRigging::SingleSpeaker;
             return s;
         }(), 0, {}},
        {"unknown category", [] {
             SystemRigging s = singleSpeaker(part("S"), 0);
             // The system still has its one component, so the empty result can come from the
             // category alone.
             s.category = 3;
             return s;
         }(), 0, {}},
    };
    return cases;
}

class ComponentTrafos : public testing::TestWithParam<TrafoCase>
{
};

TEST_P(ComponentTrafos, PlaceEachComponent)
{
    const TrafoCase &c = GetParam();
    const QVector<AffineTransformation> trafos = ZubSystem::componentTrafos(c.system);
    // Stops the case on a wrong size, because the loop below indexes the result with at().
    ASSERT_EQ(trafos.size(), c.count);
    for (const Expected &e : c.expected) {
        SCOPED_TRACE(e.index);
        expectSameTrafo(trafos.at(e.index), AffineTransformation(deg(e.a0), deg(e.a1), deg(e.a2), e.t, e.flag));
    }
}

// Google Test allows only letters, digits and underscores in these names and needs them to be
// unique. Other characters become underscores, so two case names must differ in more than
// punctuation.
INSTANTIATE_TEST_SUITE_P(Systems, ComponentTrafos, testing::ValuesIn(trafoCases()),
                         [](const testing::TestParamInfo<TrafoCase> &info) {
                             std::string name;
                             // The cast matters because isalnum is undefined for negative char
                             // values.
                             for (const char *p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(ComponentTrafosOfACluster, UnknownSetupGivesNoneAndSaysWhich)
{
    SystemRigging s = cluster({{"C", {1, 2, 3}, 0, 0, 0}}, 0, {clusterBox(true)});
    // The elements go but the component stays, so the empty result comes from the missing setup
    // and not from an empty system.
    s.clusterSetup = ClusterSetupDescription();
    LogCapture log;
    EXPECT_TRUE(ZubSystem::componentTrafos(s).isEmpty());
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("ClusterSetup for \"Cluster 1\" couldn't be identified")))
        << log.texts().join('\n').toStdString();
}

// In a hanging array, and in a standing one of turned-over cabinets, every component's pivot (with the connection's
// shift), mapped into the system, is where the next component is attached.
TEST(ComponentTrafosOfALineArray, LeaveNoGapsBetweenComponents)
{
    // The fixed seed makes a failing run repeatable; the trace further down names the run and the
    // component.
    std::mt19937 random(45);
    std::uniform_real_distribution<double> angle(-15, 15);
    std::uniform_real_distribution<double> offset(-0.1, 0.1);
    std::uniform_real_distribution<double> height(0.2, 1.2);
    std::uniform_int_distribution<int> count(2, 12);
    std::bernoulli_distribution coin;
    const QStringList ids{"A", "B", "C"};
    for (int run = 0; run < 200; ++run) {
        const int direction = run % 2;
        const int n = count(random);
        QVector<SystemRigging::Component> components;
        for (int i = 0; i < n; ++i) {
            SystemComponentGeometry g = part("F", {offset(random), offset(random), -height(random)});
            // The first component keeps the id "F", because lineArray takes the base frame from
            // it.
            if (i > 0)
                g.componentId = ids.at(int(random() % 3));
            // Hanging cabinets may be turned over on the ground; standing ones are.
            g.isTurnedOnGround = direction == 1 || coin(random);
            for (const QString &to : ids) {
                // Each target id gets one shift under an empty second key and another under either
                // "F", the id of this array's frame, or a frame that isn't in use. The lookup thus
                // meets entries both with and without a match for the frame.
                ComponentConnection c;
                c.shift = {offset(random), offset(random), offset(random)};
                g.connections.insert({to, QString()}, c);
                c.shift = {offset(random), offset(random), offset(random)};
                g.connections.insert({to, coin(random) ? QStringLiteral("F") : QStringLiteral("other frame")}, c);
            }
            components.append({g, angle(random)});
        }
        const SystemRigging system = lineArray(direction, components);
        const QVector<AffineTransformation> trafos = ZubSystem::componentTrafos(system);
        ASSERT_EQ(trafos.size(), n);
        for (int i = 0; i + 1 < n; ++i) {
            SCOPED_TRACE(testing::Message() << "run " << run << ", component " << i);
            // The expected pivot comes from the geometry's own lookup, so this test checks the
            // chaining of placements and not which connection is chosen.
            const Point pivot =
                components.at(i).geometry.pivotForConnectionTo(components.at(i + 1).geometry, system.baseFrame);
            const Point attached = trafos.at(i).toParent(pivot);
            const Point next = trafos.at(i + 1).translation;
            // The tolerance is wider than for the single cases, as rounding errors add up over as
            // many as twelve components.
            EXPECT_NEAR(attached.x, next.x, 1e-9);
            EXPECT_NEAR(attached.y, next.y, 1e-9);
            EXPECT_NEAR(attached.z, next.z, 1e-9);
        }
    }
}

// A cabinet point drawn with the rotated projection and the translation part lands where the view projects the
// point's place in the system.
TEST(ComponentProjection, RotatedProjectionAndTranslationPlaceComponentPoints)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> angle(-M_PI, M_PI);
    std::uniform_real_distribution<double> coordinate(-3, 3);
    // Two perpendicular unit axes that mix all three coordinates, so a wrong sign or a swapped
    // axis shows up here even where the side view would hide it.
    const Projection oblique(QVector3D(0.70710677f, 0.70710677f, 0), QVector3D(-0.5f, 0.5f, 0.70710677f));
    const Projection side(QVector3D(1, 0, 0), QVector3D(0, 0, 1));
    for (int run = 0; run < 100; ++run) {
        // Odd runs are mirrored, so both kinds of transformation are covered.
        const AffineTransformation T(angle(random), angle(random), angle(random),
                                     {coordinate(random), coordinate(random), coordinate(random)}, run % 2 == 1);
        const Point q{coordinate(random), coordinate(random), coordinate(random)};
        const Point p = T.toParent(q);
        for (const Projection &view : {oblique, side}) {
            // A projection P is linear, so P(Rq + t) = (PR)q + Pt. The rotated projection supplies
            // PR, which depends only on the orientation, and the translation part adds Pt.
            // QVector3D holds floats, hence the tolerance of 1e-5.
            const QPointF drawn = ZubSystem::translationPart(view, T).map(
                ZubSystem::rotateProjection(view, T).project(QVector3D(float(q.x), float(q.y), float(q.z))));
            const QPointF expected = view.project(QVector3D(float(p.x), float(p.y), float(p.z)));
            EXPECT_NEAR(drawn.x(), expected.x(), 1e-5) << run;
            EXPECT_NEAR(drawn.y(), expected.y(), 1e-5) << run;
        }
    }
}

TEST(ComponentProjection, TranslationPartIsAPlainTranslation)
{
    const AffineTransformation T(0.3, 0.2, 0.1, {1, 2, 3}, true);
    const QTransform m = ZubSystem::translationPart(Projection(QVector3D(1, 0, 0), QVector3D(0, 0, 1)), T);
    // The transform types are ordered by complexity, so this admits the identity and a translation
    // but no rotation or scaling. The side view keeps x and z, which takes (1, 2, 3) to (1, 3).
    EXPECT_TRUE(m.type() <= QTransform::TxTranslate);
    EXPECT_EQ(m.map(QPointF(0, 0)), QPointF(1, 3));
}

TEST(Projection, ProjectsAndPrints)
{
    const Projection p(QVector3D(1, 0, 0), QVector3D(0, 0.70710677f, -2.5f));
    EXPECT_EQ(p.project(QVector3D(2, 4, 1)), QPointF(2, double(4 * 0.70710677f - 2.5f)));
    EXPECT_EQ(p.toString(), QStringLiteral("Projection((1, 0, 0), (0, 0.707107, -2.5))"));
    // Numbers print with six significant digits and switch to exponents when very small or large.
    EXPECT_EQ(Projection(QVector3D(1e-7f, -1234567, 0.5f), QVector3D()).toString(),
              QStringLiteral("Projection((1e-07, -1.23457e+06, 0.5), (0, 0, 0))"));
}

struct DistanceCase
{
    QPointF point;
    QPolygonF polygon; // two points are one segment
    float distance;
};

QPolygonF polygon(std::initializer_list<QPointF> points)
{
    return QPolygonF(QVector<QPointF>(points));
}

TEST(Distances, ToSegmentsAndOpenOutlines)
{
    const float infinity = std::numeric_limits<float>::infinity();
    // Three edges, with the one from (0, 1) back to (0, 0) left out. The point (0, 0.5) on that
    // gap is therefore 0.5 away, and 0 once the first point is appended again.
    const QPolygonF openSquare = polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // Beyond a segment's end the distance goes to that end: (-3, 4) is 5 from (0, 0), by the 3-4-5
    // triangle. Fewer than two points make no segment, and the result is infinity.
    const std::vector<DistanceCase> cases{
        {{2, 0}, polygon({{0, 0}, {1, 0}}), 1},
        {{2, 0}, polygon({{0, 0}, {0, 0}}), 2}, // degenerate segment: the distance to its end
        {{0.5, -1}, polygon({{0, 0}, {1, 0}}), 1},
        {{-3, 4}, polygon({{0, 0}, {1, 0}}), 5},
        {{4, 4}, polygon({{1, 0}, {0, 0}}), 5},
        {{0.5, 0.5}, polygon({{0, 0}, {1, 1}}), 0},
        {{0, 0.5}, openSquare, 0.5},
        {{0, 0.5}, QPolygonF(openSquare) << QPointF(0, 0), 0},
        {{0.5, 0.25}, openSquare, 0.25},
        {{3, 3}, polygon({{1, 1}}), infinity},
        {{3, 3}, QPolygonF(), infinity},
    };
    for (const DistanceCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << ", " << c.point.y() << " to " << c.polygon.size()
                                        << " points");
        EXPECT_FLOAT_EQ(ZubSystem::distanceFromPolygonEdge(c.point, c.polygon), c.distance);
        // Two points are a single segment, so both functions must agree on them.
        if (c.polygon.size() == 2) {
            EXPECT_FLOAT_EQ(ZubSystem::distanceFromLine(c.point, QLineF(c.polygon.at(0), c.polygon.at(1))),
                            c.distance);
        }
    }
}

struct RectCase
{
    const char *name;
    QByteArray edges;
    QRectF side; // under the projection onto x and z
    QRectF top; // under the projection onto x and y
};

TEST(DrawingBounds, UnionOfTheProjectedEdges)
{
    const Projection side(QVector3D(1, 0, 0), QVector3D(0, 0, 1));
    const Projection top(QVector3D(1, 0, 0), QVector3D(0, 1, 0));
    // An edge along the projection direction has a null rectangle. Alone it keeps its position,
    // (0.5, 0.5) from the top, but in a union it drops out, which is why the top bounds of
    // "vertical edge first" start at (1, 1). An edge that is flat in one direction only still
    // counts.
    const std::vector<RectCase> cases{
        {"none", "[]", QRectF(), QRectF()},
        {"reversed edge", "[[[1,0,1],[0,0,0]]]", QRectF(0, 0, 1, 1), QRectF(0, 0, 1, 0)},
        {"vertical edge alone", "[[[0.5,0.5,0],[0.5,0.5,1]]]", QRectF(0.5, 0, 0, 1), QRectF(0.5, 0.5, 0, 0)},
        {"vertical edge first", "[[[0.5,0.5,0],[0.5,0.5,1]], [[1,1,0],[2,3,0]]]", QRectF(0.5, 0, 1.5, 1),
         QRectF(1, 1, 1, 2)},
        {"two boxes", "[[[-1,0,0],[0,2,1]], [[3,-1,-2],[2,0,0]]]", QRectF(-1, -2, 4, 3), QRectF(-1, -1, 4, 3)},
    };
    for (const RectCase &c : cases) {
        SCOPED_TRACE(c.name);
        const GeomJsonRenderer drawing(R"({"format_version": 1, "edges": )" + c.edges + "}");
        EXPECT_EQ(drawing.boundingRectForProjection(side), c.side);
        EXPECT_EQ(drawing.boundingRectForProjection(top), c.top);
    }
}

} // namespace
