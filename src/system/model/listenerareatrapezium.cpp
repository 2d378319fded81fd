/*
 * Spreads each row's width evenly to both sides of the axis.
 */
#include "system/model/listenerareatrapezium.h"

ListenerAreaTrapezium::ListenerAreaTrapezium(AbstractPersistentObjectsModel *model, QSqlRecord record)
    : ListenerAreaTrapezoid(model, std::move(record))
{
    // Called here because the base constructor cannot reach this class's iconOutline, which is
    // pure virtual there.
    setIconColour(colour());
}

QPair<double, double> ListenerAreaTrapezium::rowSpan(double t, double frontWidth, double backWidth) const
{
    // Widths 7 and 11 at t = 0.5 give 4.5 to each side.
    const double half = ((1 - t) * frontWidth + t * backWidth) / 2;
    return {half, half};
}

QPolygonF ListenerAreaTrapezium::iconOutline() const
{
    return QPolygonF({QPointF(6, 1), QPointF(26, 1), QPointF(31, 18), QPointF(1, 18), QPointF(6, 1)});
}
