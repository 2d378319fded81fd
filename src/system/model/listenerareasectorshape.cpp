/*
 * Turns a wedge between two radii into an outline, floor heights and evenly spread sample points.
 * The subclass supplies the radii and the path. Height grows linearly with the plan distance from
 * the apex, and heightAt and positionSamples use the same formula, so the samples lie on the floor
 * that zAtPoint reports. The geometry is read from the records on each call and no result is
 * cached.
 */
#include "system/model/listenerareasectorshape.h"

#include <QTransform>
#include <QVector2D>
#include <QtMath>

#include <algorithm>
#include <cmath>

ListenerAreaSectorShape::ListenerAreaSectorShape(AbstractPersistentObjectsModel *model, QSqlRecord record)
    : ListenerAreaObject(model, std::move(record))
{
}

QRectF ListenerAreaSectorShape::circleSquare(const QPointF &centre, double radius)
{
    return QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
}

QPolygonF ListenerAreaSectorShape::xyPolygon() const
{
    return xyPainterPath().toFillPolygon(QTransform());
}

double ListenerAreaSectorShape::zAtPoint(const QPointF &point) const
{
    // Builds the function anew on each call, so a loop over many points should take heightAt once
    // instead.
    return heightAt()(point);
}

std::function<double(const QPointF &point)> ListenerAreaSectorShape::heightAt() const
{
    const double inner = innerRadius();
    const double extent = outerRadius() - inner;
    const double z0 = number(QStringLiteral("pos_z"));
    // Equal radii would divide by zero in the slope below.
    if (extent == 0.0)
        return [z0](const QPointF &) { return z0; };
    const QVector2D centre(apex());
    const double slope = heightDifference() / extent;
    // The values are captured by copy, so the function keeps the geometry it was made with. Radii
    // 5 and 10 with a dz of 1 give a slope of 0.2, so distance 7.5 lies 0.5 above pos_z.
    return [=](const QPointF &point) {
        const float distance = (QVector2D(point) - centre).length();
        return z0 + (distance - inner) * slope;
    };
}

QPointF ListenerAreaSectorShape::centrePoint() const
{
    return alongAxis((innerRadius() + outerRadius()) / 2);
}

QVector<QVector3D> ListenerAreaSectorShape::positionSamples(double density) const
{
    const double inner = innerRadius();
    const double outer = outerRadius();
    const double extent = outer - inner;
    // The painter stops an arc at a full turn, so the outline covers the circle once at most; so do the samples.
    const double sweep = qDegreesToRadians(std::clamp(theta(), -360.0, 360.0));
    // The estimate counts each ring as long as the outer arc; max keeps a zero sweep from reducing
    // it to nothing.
    const double d = boundedDensity(density, [&](double at) {
        return cellCount(extent, at) * std::max(1.0, cellCount(std::abs(outer * sweep), at));
    });
    const int rings = int(cellCount(extent, d));
    const QPointF p = apex();
    // Uses the clamped sweep, so the points stay centred on dir_phi: a theta of 400 becomes 360
    // and runs from dir_phi + 180 to dir_phi - 180.
    const double firstBearing = qDegreesToRadians(number(QStringLiteral("dir_phi"))) + sweep / 2;
    const double z0 = number(QStringLiteral("pos_z"));
    const double slope = heightDifference() / extent;
    QVector<QVector3D> samples;
    for (int i = 0; i < rings; ++i) {
        // The half step puts rings in the middle of their cells: radius 7 in 7 rings gives 0.5,
        // 1.5 and so on up to 6.5.
        const double rho = inner + (i + 0.5) * extent / rings;
        // Equal steps of the angle are equal steps of the arc length.
        const int n = int(cellCount(std::abs(rho * sweep), d));
        for (int j = 0; j < n; ++j) {
            const double bearing = firstBearing - (j + 0.5) / n * sweep;
            const QPointF q = p + rho * QPointF(std::cos(bearing), std::sin(bearing));
            const float distance = (QVector2D(q) - QVector2D(p)).length();
            samples.append(QVector3D(float(q.x()), float(q.y()), float(z0 + (distance - inner) * slope)));
        }
    }
    return samples;
}

QStringList ListenerAreaSectorShape::fieldsAffectedBy(const QString &key) const
{
    return m_affected.value(key);
}

QVariant ListenerAreaSectorShape::getCalculated(const QString &name) const
{
    if (name == QLatin1String("l_total"))
        return std::hypot(outerRadius() - innerRadius(), heightDifference());
    return QVariant();
}

QSet<QString> ListenerAreaSectorShape::setCalculated(const QString &, const QVariant &value)
{
    // The name is not examined: a value written here is taken as l_total.
    return setSlopedLength(outerRadiusKey(), value.toDouble(), heightDifference(), innerRadius());
}
