/*
 * Computes height, samples, centre and total length from an inner and an outer radius obtained
 * through virtual methods, so the same formulas serve a ring segment. The height changes with the
 * distance from P, not along d as in the straight-edged shapes. Angles are stored in degrees: the
 * Qt path calls take them so, while the trigonometric functions need radians.
 */
#include "system/listenerareasector.h"

#include <QSqlRecord>
#include <QtMath>

#include <cmath>

ListenerAreaSector::ListenerAreaSector(AbstractPersistentObjectsModel *model, QSqlRecord record)
    : ListenerAreaObject(model, std::move(record))
{
    // The opening angle is left out because the total length does not depend on it.
    m_affected.insert(QStringLiteral("geom.pos_x"), {QStringLiteral("calc.l_total")});
    m_affected.insert(QStringLiteral("geom.pos_z"), {QStringLiteral("calc.l_total")});
    setIconColour(colour());
}

double ListenerAreaSector::getBySectorColId(SectorColId column) const
{
    // OuterRadius is no column of geom: it is the single pos_x of geom2, hence index 0.
    if (column == OuterRadius)
        return recordForTable(QStringLiteral("geom2")).value(0).toDouble();
    return recordForTable(QStringLiteral("geom")).value(int(column)).toDouble();
}

std::vector<QSqlRecord> ListenerAreaSector::geometryRecords() const
{
    return {recordForTable(QStringLiteral("geom"))};
}

QPainterPath ListenerAreaSector::xyPainterPath() const
{
    const QPointF p = refPoint();
    const double theta = getBySectorColId(Angle);
    // Qt counts arc angles counter-clockwise with y pointing down, the reverse of dir_phi, hence
    // the minus sign: dir_phi 30 with an opening of 40 starts at -50 and ends at -10.
    const double start = -theta / 2 - value(QStringLiteral("dir_phi"));
    const double rOut = outerRadius();
    const double rIn = innerRadius();
    QPainterPath path;
    path.arcMoveTo(QRectF(p.x() - rIn, p.y() - rIn, 2 * rIn, 2 * rIn), start);
    path.arcTo(QRectF(p.x() - rOut, p.y() - rOut, 2 * rOut, 2 * rOut), start, theta);
    path.arcTo(QRectF(p.x() - rIn, p.y() - rIn, 2 * rIn, 2 * rIn), start + theta, -theta);
    path.closeSubpath();
    return path;
}

QPolygonF ListenerAreaSector::xyPolygon() const
{
    // Arcs become short straight segments, so the polygon only approximates the curved edge.
    return xyPainterPath().toFillPolygon();
}

double ListenerAreaSector::zAtPoint(const QPointF &point) const
{
    const double span = outerRadius() - innerRadius();
    const double z = value(QStringLiteral("pos_z"));
    if (span <= 0)
        return z;
    const QPointF r = point - refPoint();
    // Linear from pos_z at the inner radius to pos_z plus the rise at the outer: radii 10 and 20
    // with rise 2 give 1 above pos_z at distance 15.
    return z + getBySectorColId(Rise) * (std::hypot(r.x(), r.y()) - innerRadius()) / span;
}

QPointF ListenerAreaSector::centrePoint() const
{
    return refPoint() + (innerRadius() + outerRadius()) / 2 * dirVector();
}

QVector<QVector3D> ListenerAreaSector::positionSamples(double density) const
{
    QVector<QVector3D> samples;
    const double span = outerRadius() - innerRadius();
    if (span <= 0 || density <= 0)
        return samples;
    const QPointF p = refPoint();
    const double theta = qDegreesToRadians(getBySectorColId(Angle));
    const double phi = qDegreesToRadians(value(QStringLiteral("dir_phi")));
    const int rings = int(std::ceil(span * density));
    for (int i = 0; i < rings; ++i) {
        const double radius = innerRadius() + (i + 0.5) * span / rings;
        // The count follows the arc length, which keeps the spacing near 1/density: at 90 degrees
        // and density 1, radius 9.5 has an arc of 14.9 and gets 15 points, while radius 0.5 gets
        // 1. The minimum of 1 keeps the divisor below from being 0.
        const int count = std::max(1, int(std::ceil(radius * theta * density)));
        for (int j = 0; j < count; ++j) {
            const double angle = phi - theta / 2 + (j + 0.5) * theta / count;
            const QPointF point = p + radius * QPointF(std::cos(angle), std::sin(angle));
            samples << QVector3D(float(point.x()), float(point.y()), float(zAtPoint(point)));
        }
    }
    return samples;
}

QString ListenerAreaSector::outerRadiusKey() const
{
    return QStringLiteral("geom.pos_x");
}

QPainterPath ListenerAreaSector::iconOutline() const
{
    QPainterPath path;
    path.moveTo(1, 11);
    // The circle is centred on the starting point (1, 11) with radius 29, so the closing line
    // returns to the apex.
    path.arcTo(QRectF(-28, -18, 58, 58), -20, 40);
    path.closeSubpath();
    return path;
}

void ListenerAreaSector::save()
{
    saveVertex(QStringLiteral("geom"), 0);
    ListenerObject::save();
}

QSqlRecord ListenerAreaSector::selectRecord(const QString &prefix) const
{
    if (prefix == QLatin1String("geom"))
        return selectVertex(0, GeometryColumns);
    // outerRadiusKey doubles as the test for a second row: a plain sector keeps its radius in geom
    // and does not load vertex 1 here.
    if (prefix == QLatin1String("geom2") && outerRadiusKey() == QLatin1String("geom2.pos_x"))
        return selectVertex(1, {QStringLiteral("pos_x")});
    return ListenerObject::selectRecord(prefix);
}

QVariant ListenerAreaSector::getCalculated(const QString &name) const
{
    if (name == QLatin1String("l_total"))
        return std::hypot(outerRadius() - innerRadius(), getBySectorColId(Rise));
    return QVariant();
}

QSet<QString> ListenerAreaSector::setCalculated(const QString &, const QVariant &value)
{
    const double total = value.toDouble();
    const double rise = getBySectorColId(Rise);
    // Keeps the rise and the inner radius: total 5, rise 3 and inner radius 6 give an outer radius
    // of 10. A total below the rise shrinks the span to 0.
    return setInternal(outerRadiusKey(), innerRadius() + std::sqrt(std::max(0.0, total * total - rise * rise)));
}
