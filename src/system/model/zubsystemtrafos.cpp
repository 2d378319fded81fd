/*
 * Computes how each cabinet of a loudspeaker system is shifted and turned, and offers the 2D
 * helpers for showing the result in a plot. componentTrafos() chooses a builder by the rigging's
 * category; the builders read geometry and mount angles in degrees and hand radians to
 * AffineTransformation. rotateProjection() and translationPart() divide one such transformation
 * between them, the first taking its rotation, the second its offset. The distance and extent
 * functions are independent of the builders, and no state is kept between calls.
 */
#include "zubsystemtrafos.h"

#include "system/model/devicesmodel.h"
#include "system/model/listenerobject.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/loudspeakercomponentobject.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/model/scenariodbmanager.h"
#include "system/model/systemrigging.h"

#include <QDebug>
#include <QLineF>
#include <QPolygonF>
#include <QTransform>

#include <cmath>
#include <limits>

using QelAlgo::AffineTransformation;
using QelAlgo::Point;

namespace ZubSystem {

namespace {

constexpr double DegToRad = 0.017453292519943295;

Point radians(const Point &degrees)
{
    return {degrees.x * DegToRad, degrees.y * DegToRad, degrees.z * DegToRad};
}

// Each component hangs (or stands) at the pivot of the one before, tilted by the sum of the mount angles so far.
QVector<AffineTransformation> lineArrayTrafos(const SystemRigging &system)
{
    const int n = system.components.size();
    const bool standing = system.lineArrayDirection != 0;
    QVector<AffineTransformation> trafos;
    trafos.reserve(n);
    Point origin;
    double splay = 0.0;
    for (int i = 0; i < n; ++i) {
        const SystemComponentGeometry &g = system.components.at(i).geometry;
        // Mount angles are relative to the cabinet before, so they accumulate: angles of 0, 3 and
        // 5 degrees give splays of 0, 3 and 8 degrees. The cabinet's own angle must be added
        // before c and s are taken, because its pivot below turns with it too.
        splay += system.components.at(i).mountAngle * DegToRad;
        const double c = std::cos(splay);
        const double s = std::sin(splay);
        const Point r = radians(g.rotate);
        const Point &m = g.move;
        if (standing) {
            // Mirrored in z, with the ground contact point, turned by the splay, put on the chain.
            const Point &gp = g.groundPosition;
            // The chain itself is computed as for a hanging array; only here is its z negated, so
            // an origin.z of -0.5 contributes +0.5. The ground point turns in the opposite sense
            // to the pivot below because of that mirroring.
            const Point t{origin.x - (gp.x * c - gp.z * s) + m.x, origin.y - gp.y + m.y,
                          -origin.z - (gp.z * c + gp.x * s) + m.z};
            trafos.append(AffineTransformation(splay + r.y, r.z, r.x, t, g.isTurnedOnGround));
        } else {
            const Point t{origin.x + m.x, origin.y + m.y, origin.z + m.z};
            // The splay enters with the opposite sign to the standing case. The constructor takes
            // the angles in the order y, z, x, not in the order of Point's members.
            trafos.append(AffineTransformation(r.y - splay, r.z, r.x, t, false));
        }
        // The last cabinet has nothing attached to it, and at(i + 1) would be out of range.
        if (i < n - 1) {
            // The pivot turns with the splay alone, in the x-z plane; move and rotate do not carry on.
            const Point p = g.pivotForConnectionTo(system.components.at(i + 1).geometry, system.baseFrame);
            origin = {origin.x + p.x * c + p.z * s, origin.y + p.y, origin.z + p.z * c - p.x * s};
        }
    }
    return trafos;
}

// Yields one transformation per setup element, not per entry of system.components, so the two
// counts can differ. Position and angles come from the element, corrected by the ground point and
// rotation of the geometry looked up by its component id; without a lookup function a default
// geometry is used.
QVector<AffineTransformation> clusterTrafos(const SystemRigging &system)
{
    const ClusterSetupDescription &setup = system.clusterSetup;
    if (setup.setupId.isEmpty()) {
        qCritical() << "ClusterSetup for" << system.name << "couldn't be identified";
        return {};
    }
    // A single cabinet may be tilted by its mount angle; the elements of a larger setup are fixed.
    const double tilt = setup.elements.size() == 1 && !system.components.isEmpty()
                            ? system.components.first().mountAngle * DegToRad
                            : 0.0;
    QVector<AffineTransformation> trafos;
    trafos.reserve(setup.elements.size());
    for (const ClusterSetupElement &e : setup.elements) {
        const SystemComponentGeometry g =
            system.geometryForId ? system.geometryForId(e.componentId) : SystemComponentGeometry();
        const Point &r = g.rotate;
        // The tilt is already in radians while the geometry's and element's angles are still in
        // degrees, so only the sum in parentheses is converted. A cabinet turned on the ground
        // tilts the other way.
        const double a0 = (g.isTurnedOnGround ? tilt : -tilt) + (r.y + e.theta) * DegToRad;
        const Point t{e.position.x - g.groundPosition.x, e.position.y - g.groundPosition.y,
                      e.position.z - g.groundPosition.z};
        trafos.append(AffineTransformation(a0, (r.z + e.phi) * DegToRad, (r.x + e.psi) * DegToRad, t,
                                           g.isTurnedOnGround));
    }
    return trafos;
}

// Uses the first component alone and puts its ground point at the system's origin. As in a
// cluster, the mount angle changes sign for a cabinet turned on the ground.
QVector<AffineTransformation> singleSpeakerTrafos(const SystemRigging &system)
{
    if (system.components.isEmpty())
        return {};
    const SystemRigging::Component &component = system.components.first();
    const SystemComponentGeometry &g = component.geometry;
    const double m = component.mountAngle;
    const Point r = radians(g.rotate);
    const Point t{-g.groundPosition.x, -g.groundPosition.y, -g.groundPosition.z};
    return {AffineTransformation((g.isTurnedOnGround ? m : -m) * DegToRad + r.y, r.z, r.x, t, g.isTurnedOnGround)};
}

QVector3D singlePrecision(const Point &p)
{
    return QVector3D(float(p.x), float(p.y), float(p.z));
}

Point doublePrecision(const QVector3D &v)
{
    return {double(v.x()), double(v.y()), double(v.z())};
}

} // namespace

QVector<AffineTransformation> componentTrafos(const SystemRigging &system)
{
    switch (system.category) {
    case SystemRigging::LineArray:
        return lineArrayTrafos(system);
    case SystemRigging::Cluster:
        return clusterTrafos(system);
    case SystemRigging::SingleSpeaker:
        return singleSpeakerTrafos(system);
    default:
        return {};
    }
}

// Turns both view axes and ignores the translation, which translationPart() supplies as a shift in
// the plot; a caller needs both to place a component's drawing.
Projection rotateProjection(const Projection &view, const AffineTransformation &T)
{
    return Projection(singlePrecision(T.rotate(doublePrecision(view.first()))),
                      singlePrecision(T.rotate(doublePrecision(view.second()))));
}

QTransform translationPart(const Projection &view, const AffineTransformation &T)
{
    const QPointF origin = view.project(singlePrecision(T.translation));
    return QTransform::fromTranslate(origin.x(), origin.y());
}

// u is the position of the perpendicular foot along the segment, 0 at the start and 1 at the end.
// For the segment (0,0) to (10,0), the point (3,4) gives u = 0.3 and distance 4, while (13,4)
// gives u = 1.3 and is measured to the end point, distance 5.
float distanceFromLine(const QPointF &point, const QLineF &line)
{
    const float sx = float(line.x1()), sy = float(line.y1());
    const float ex = float(line.x2()), ey = float(line.y2());
    const float px = float(point.x()), py = float(point.y());
    const float dx = ex - sx, dy = ey - sy;
    const float wx = px - sx, wy = py - sy;
    const float u = (wx * dx + wy * dy) / (dx * dx + dy * dy);
    if (u < 0)
        return std::hypot(wx, wy);
    if (u < 1)
        return std::hypot(px - (sx + u * dx), py - (sy + u * dy));
    // Past the end, and a segment of zero length, whose u is not a number.
    return std::hypot(px - ex, py - ey);
}

// Three points that do not repeat the first give two segments, so the third side does not count.
float distanceFromPolygonEdge(const QPointF &point, const QPolygonF &polygon)
{
    float distance = std::numeric_limits<float>::infinity();
    for (int k = 0; k + 1 < polygon.size(); ++k)
        distance = std::min(distance, distanceFromLine(point, QLineF(polygon.at(k), polygon.at(k + 1))));
    return distance;
}

QRectF computeScenarioBoundingRect(const ScenarioDbManager *manager)
{
    QRectF bound;
    if (const ListenerObjectsModel *listeners = manager->listenerObjectsModel()) {
        for (int row = 0; row < listeners->rowCount(); ++row) {
            if (const ListenerObject *listener = listeners->listenerObject(row))
                bound = bound.united(listener->boundingRect());
        }
    }
    if (const DevicesModel *devices = manager->devicesModel()) {
        for (const LoudspeakerSystemObject *system : devices->speakerSystems()) {
            const QVector3D p = system->pos();
            // The size must not be zero: united() ignores a null rectangle, so a bare point would
            // drop out of the extent.
            bound = bound.united(QRectF(p.x(), p.y(), 0.1, 0.1));
        }
    }
    return bound;
}

QVector<AffineTransformation> componentTrafos(const LoudspeakerSystemObject *system)
{
    return system ? system->componentTransformations() : QVector<AffineTransformation>();
}

// Adds the heights as if the cabinets were stacked straight, leaving splay out of account. The
// system must not be null, unlike in componentTrafos() above.
double maxTotalHeight(const LoudspeakerSystemObject *system)
{
    double sum = 0.0;
    for (int i = 0; i < system->nComponents(); ++i)
        sum += system->component(i)->geometry().height();
    return sum;
}

} // namespace ZubSystem
