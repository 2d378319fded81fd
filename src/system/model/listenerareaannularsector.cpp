/*
 * Draws and stores an audience area shaped as a piece of a ring. Its dimensions lie in two
 * geometry rows, vertex 0 under "geom" and vertex 1 under "geom2"; the getters read the cached
 * records, selectRecord loads a row from the database and save writes both back. A change to a
 * cached record therefore reaches the database only with a save.
 */
#include "system/model/listenerareaannularsector.h"

#include <QPainter>
#include <QtMath>

#include <cmath>

namespace {
const QString GeomPrefix = QStringLiteral("geom");
const QString Geom2Prefix = QStringLiteral("geom2");
} // namespace

ListenerAreaAnnularSector::ListenerAreaAnnularSector(AbstractPersistentObjectsModel *model, QSqlRecord record)
    : ListenerAreaSectorShape(model, std::move(record))
{
    for (const char *key : {"geom.pos_x", "geom2.pos_x", "geom.pos_z"})
        m_affected.insert(QLatin1String(key), {QStringLiteral("calc.l_total")});
    setIconColour(colour());
}

QVariant ListenerAreaAnnularSector::getBySectorColId(SectorColId id) const
{
    // The outer radius is the only field of "geom2", so its id 3 maps to column 0 there; the other
    // ids are column numbers of "geom". A record without fields gives an invalid QVariant, which
    // the radius getters turn into 0.
    const bool outer = id == OuterRadius;
    const QSqlRecord &record = recordForTable(outer ? Geom2Prefix : GeomPrefix);
    const int column = outer ? 0 : int(id);
    return column < record.count() ? record.value(column) : QVariant();
}

double ListenerAreaAnnularSector::innerRadius() const
{
    return getBySectorColId(InnerRadius).toDouble();
}

double ListenerAreaAnnularSector::outerRadius() const
{
    return getBySectorColId(OuterRadius).toDouble();
}

QString ListenerAreaAnnularSector::outerRadiusKey() const
{
    return QStringLiteral("geom2.pos_x");
}

QStringList ListenerAreaAnnularSector::nonNegativeKeys() const
{
    return {QStringLiteral("geom.pos_x"), QStringLiteral("geom.pos_y"), QStringLiteral("geom2.pos_x")};
}

void ListenerAreaAnnularSector::setIconColour(const QColor &fill)
{
    buildIcon(QSize(32, 22),
              [](QPainter &painter) {
                  // Both arcs share the centre (16, 32), with radii 16 and 31. The path starts on
                  // the outer arc at 120 degrees, so the first arcTo adds one straight side and
                  // the second adds the other and ends at the start.
                  const double a = qDegreesToRadians(120.0);
                  QPainterPath path(QPointF(16 + 31 * std::cos(a), 32 - 31 * std::sin(a)));
                  path.arcTo(QRectF(0, 16, 32, 32), 120, -60);
                  path.arcTo(QRectF(-15, 1, 62, 62), 60, 60);
                  painter.drawPath(path);
              },
              fill);
}

std::vector<QSqlRecord> ListenerAreaAnnularSector::geometryRecords() const
{
    return {recordForTable(GeomPrefix), recordForTable(Geom2Prefix)};
}

QPainterPath ListenerAreaAnnularSector::xyPainterPath() const
{
    const QPointF p = apex();
    const double inner = innerRadius();
    const double a0 = startAngle();
    const double sweep = theta();
    const double a0Rad = qDegreesToRadians(a0);
    // Qt counts arc angles counter-clockwise while its y axis points down, hence the minus before
    // the sine.
    QPainterPath path(QPointF(p.x() + inner * std::cos(a0Rad), p.y() - inner * std::sin(a0Rad)));
    path.arcTo(circleSquare(p, outerRadius()), a0, sweep);
    // The inner arc runs backwards to close the ring: with theta 60 and dir_phi 30 it goes from 0
    // to -60 degrees.
    path.arcTo(circleSquare(p, inner), sweep / 2 - number(QStringLiteral("dir_phi")), -sweep);
    return path;
}

void ListenerAreaAnnularSector::saveVertices()
{
    saveGeometry(0, recordForTable(GeomPrefix));
    saveGeometry(1, recordForTable(Geom2Prefix));
}

void ListenerAreaAnnularSector::save()
{
    saveVertices();
    ListenerObject::save();
}

QSqlRecord ListenerAreaAnnularSector::selectRecord(const QString &prefix) const
{
    if (!prefix.startsWith(GeomPrefix))
        return ListenerObject::selectRecord(prefix);
    if (prefix == GeomPrefix)
        return selectGeometry(0, GeometryColumns);
    // Only pos_x is selected, so saving this record leaves the other columns of vertex 1
    // untouched.
    return selectGeometry(1, {QStringLiteral("pos_x")});
}
