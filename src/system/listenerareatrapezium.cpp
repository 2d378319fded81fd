/*
 * Describes a trapezium by two parallel edges across d, the front one on the line through P and
 * the back one a length further on. Length and rise come from geom, while the back width has its
 * own row, geom2. The virtual rightEdge decides where each edge sits relative to the axis, so a
 * subclass can shift the sides without touching storage or heights.
 */
#include "system/listenerareatrapezium.h"

#include <QSqlRecord>

#include <cmath>

namespace {
const QString LengthKey = QStringLiteral("geom.pos_x");
const QString RiseKey = QStringLiteral("geom.pos_z");
} // namespace

ListenerAreaTrapezium::ListenerAreaTrapezium(AbstractPersistentObjectsModel *model, QSqlRecord record)
    : ListenerAreaObject(model, std::move(record))
{
    // The widths are absent because neither enters the total length.
    m_affected.insert(LengthKey, {QStringLiteral("calc.l_total")});
    m_affected.insert(RiseKey, {QStringLiteral("calc.l_total")});
    setIconColour(colour());
}

double ListenerAreaTrapezium::getByTrapezColId(TrapezColId column) const
{
    // geom2 is selected with pos_y alone, so the back width is at index 0; the other ids index
    // geom directly.
    if (column == BackWidth)
        return recordForTable(QStringLiteral("geom2")).value(0).toDouble();
    return recordForTable(QStringLiteral("geom")).value(int(column)).toDouble();
}

std::vector<QSqlRecord> ListenerAreaTrapezium::geometryRecords() const
{
    return {recordForTable(QStringLiteral("geom")), recordForTable(QStringLiteral("geom2"))};
}

QPolygonF ListenerAreaTrapezium::xyPolygon() const
{
    const QPointF d = dirVector();
    const QPointF n = normalVector();
    const QPointF front = refPoint();
    const QPointF back = front + getByTrapezColId(Length) * d;
    const double w1 = getByTrapezColId(FrontWidth);
    const double w2 = getByTrapezColId(BackWidth);
    // rightEdge gives the offset of the right end from the axis along n. The left end follows by
    // subtracting the full width, so the widths hold whatever offset is returned.
    const QPointF frontRight = front + rightEdge(w1) * n;
    const QPointF backRight = back + rightEdge(w2) * n;
    const QPointF frontLeft = frontRight - w1 * n;
    return QPolygonF({frontLeft, frontRight, backRight, backRight - w2 * n, frontLeft});
}

double ListenerAreaTrapezium::zAtPoint(const QPointF &point) const
{
    const double length = getByTrapezColId(Length);
    const double z = value(QStringLiteral("pos_z"));
    if (length <= 0)
        return z;
    const QPointF r = point - refPoint();
    const QPointF d = dirVector();
    // The bracket is the distance from the front edge along d; a point halfway gets half the rise,
    // wherever it lies across.
    return z + getByTrapezColId(Rise) * (r.x() * d.x() + r.y() * d.y()) / length;
}

QPointF ListenerAreaTrapezium::centrePoint() const
{
    // Lies on the axis through P, whatever the widths.
    return refPoint() + getByTrapezColId(Length) / 2 * dirVector();
}

QVector<QVector3D> ListenerAreaTrapezium::positionSamples(double density) const
{
    return straightSamples(getByTrapezColId(Length), density);
}

QPainterPath ListenerAreaTrapezium::iconOutline() const
{
    QPainterPath path;
    path.addPolygon(QPolygonF({{6, 1}, {26, 1}, {31, 18}, {1, 18}, {6, 1}}));
    return path;
}

void ListenerAreaTrapezium::save()
{
    saveVertex(QStringLiteral("geom"), 0);
    // The geom2 record holds only pos_y, so the other columns of vertex 1 are left as they are.
    saveVertex(QStringLiteral("geom2"), 1);
    ListenerObject::save();
}

QSqlRecord ListenerAreaTrapezium::selectRecord(const QString &prefix) const
{
    if (prefix == QLatin1String("geom"))
        return selectVertex(0, GeometryColumns);
    if (prefix == QLatin1String("geom2"))
        return selectVertex(1, {QStringLiteral("pos_y")});
    return ListenerObject::selectRecord(prefix);
}

QVariant ListenerAreaTrapezium::getCalculated(const QString &name) const
{
    if (name == QLatin1String("l_total"))
        return std::hypot(getByTrapezColId(Length), getByTrapezColId(Rise));
    return QVariant();
}

QSet<QString> ListenerAreaTrapezium::setCalculated(const QString &name, const QVariant &value)
{
    if (name != QLatin1String("l_total"))
        return {};
    const double total = value.toDouble();
    const double rise = getByTrapezColId(Rise);
    // Keeps the rise and solves for the plan length: total 13 and rise 5 give 12. A total below
    // the rise gives 0.
    return setInternal(LengthKey, std::sqrt(std::max(0.0, total * total - rise * rise)));
}
