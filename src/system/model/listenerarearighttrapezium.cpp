/*
 * Shapes a trapezium whose right side is parallel to the axis, by giving row extents and an icon
 * outline.
 */
#include "system/model/listenerarearighttrapezium.h"

ListenerAreaRightTrapezium::ListenerAreaRightTrapezium(AbstractPersistentObjectsModel *model, QSqlRecord record)
    : ListenerAreaTrapezoid(model, std::move(record))
{
    // Virtual calls in the base constructor cannot reach this class's overrides, so the icon is
    // built here.
    setIconColour(colour());
}

QPair<double, double> ListenerAreaRightTrapezium::rowSpan(double t, double frontWidth, double backWidth) const
{
    const double q = (frontWidth + backWidth) / 4;
    // Widths 4 and 8 give q = 3: the row spans 1 + 3 at the front and 5 + 3 at the back.
    return {(1 - t) * (frontWidth - q) + t * (backWidth - q), q};
}

QPolygonF ListenerAreaRightTrapezium::iconOutline() const
{
    return QPolygonF({QPointF(1, 1), QPointF(21, 1), QPointF(31, 18), QPointF(1, 18), QPointF(1, 1)});
}
