/*
 * Draws and stores an audience area shaped as a slice of a circle around its apex. One geometry
 * row, vertex 0 under "geom", holds the dimensions; selectRecord reads it, the getters work on the
 * cached record and save writes it back ahead of the object's own row.
 */
#include "system/model/listenerareasector.h"

#include <QPainter>

namespace {
const QString GeomPrefix = QStringLiteral("geom");
}

ListenerAreaSector::ListenerAreaSector(AbstractPersistentObjectsModel *model, QSqlRecord record)
    : ListenerAreaSectorShape(model, std::move(record))
{
    m_affected.insert(QStringLiteral("geom.pos_x"), {QStringLiteral("calc.l_total")});
    m_affected.insert(QStringLiteral("geom.pos_z"), {QStringLiteral("calc.l_total")});
    setIconColour(colour());
}

QVariant ListenerAreaSector::getBySectorColId(SectorColId id) const
{
    const QSqlRecord &record = recordForTable(GeomPrefix);
    // The id is the column number in the order of GeometryColumns; a record without fields gives
    // an invalid QVariant, and so a radius of 0.
    return int(id) < record.count() ? record.value(int(id)) : QVariant();
}

double ListenerAreaSector::outerRadius() const
{
    return getBySectorColId(Radius).toDouble();
}

QString ListenerAreaSector::outerRadiusKey() const
{
    // This must name the field that outerRadius reads, or a change through the key would miss the
    // radius in use.
    return QStringLiteral("geom.pos_x");
}

QStringList ListenerAreaSector::nonNegativeKeys() const
{
    return {QStringLiteral("geom.pos_x"), QStringLiteral("geom.pos_y")};
}

QRectF ListenerAreaSector::circleRect() const
{
    return circleSquare(apex(), outerRadius());
}

void ListenerAreaSector::setIconColour(const QColor &fill)
{
    buildIcon(QSize(32, 22),
              [](QPainter &painter) { painter.drawPie(QRectF(-28, -18, 58, 58), -20 * 16, 40 * 16); }, fill);
}

std::vector<QSqlRecord> ListenerAreaSector::geometryRecords() const
{
    return {recordForTable(GeomPrefix)};
}

QPainterPath ListenerAreaSector::xyPainterPath() const
{
    QPainterPath path(apex());
    // Here arcTo takes whole degrees. It joins the apex to the start of the arc by a line, and
    // closing the path adds the second straight side.
    path.arcTo(circleRect(), startAngle(), theta());
    path.closeSubpath();
    return path;
}

void ListenerAreaSector::saveVertex()
{
    saveGeometry(0, recordForTable(GeomPrefix));
}

void ListenerAreaSector::save()
{
    saveVertex();
    ListenerObject::save();
}

QSqlRecord ListenerAreaSector::selectRecord(const QString &prefix) const
{
    if (prefix == GeomPrefix)
        return selectGeometry(0, GeometryColumns);
    return ListenerObject::selectRecord(prefix);
}
