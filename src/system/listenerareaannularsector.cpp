/*
 * Turns the sector into a ring segment by adding a second geometry row for the outer radius;
 * heights, sampling and solving for a radius stay in ListenerAreaSector.
 */
#include "system/listenerareaannularsector.h"

ListenerAreaAnnularSector::ListenerAreaAnnularSector(AbstractPersistentObjectsModel *model, QSqlRecord record)
    : ListenerAreaSector(model, std::move(record))
{
    m_affected.insert(QStringLiteral("geom2.pos_x"), {QStringLiteral("calc.l_total")});
    // The base constructor drew the icon with its own outline, since virtual calls during
    // construction do not reach this class, so it is drawn again here.
    setIconColour(colour());
}

std::vector<QSqlRecord> ListenerAreaAnnularSector::geometryRecords() const
{
    return {recordForTable(QStringLiteral("geom")), recordForTable(QStringLiteral("geom2"))};
}

QString ListenerAreaAnnularSector::outerRadiusKey() const
{
    return QStringLiteral("geom2.pos_x");
}

QPainterPath ListenerAreaAnnularSector::iconOutline() const
{
    QPainterPath path;
    // Both circles are centred on (16, 32), with radii 31 and 16; the inner arc runs from 120 to
    // 60 degrees and the outer one back.
    path.arcMoveTo(QRectF(-15, 1, 62, 62), 120);
    path.arcTo(QRectF(0, 16, 32, 32), 120, -60);
    path.arcTo(QRectF(-15, 1, 62, 62), 60, 60);
    path.closeSubpath();
    return path;
}

void ListenerAreaAnnularSector::save()
{
    saveVertex(QStringLiteral("geom2"), 1);
    ListenerAreaSector::save();
}
