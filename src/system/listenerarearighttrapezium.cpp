/*
 * Gives the trapezium a right side parallel to its direction by overriding the edge offset;
 * storage, heights and sampling are inherited.
 */
#include "system/listenerarearighttrapezium.h"

ListenerAreaRightTrapezium::ListenerAreaRightTrapezium(AbstractPersistentObjectsModel *model, QSqlRecord record)
    : ListenerAreaTrapezium(model, std::move(record))
{
    setIconColour(colour());
}

double ListenerAreaRightTrapezium::rightEdge(double) const
{
    // The width argument is ignored, so both ends of the right side get the same offset: widths 4
    // and 8 give 3. Halfway along, the mean width 6 then reaches 3 to each side of the axis.
    return (getByTrapezColId(FrontWidth) + getByTrapezColId(BackWidth)) / 4;
}

QPainterPath ListenerAreaRightTrapezium::iconOutline() const
{
    QPainterPath path;
    path.addPolygon(QPolygonF({{1, 1}, {21, 1}, {31, 18}, {1, 18}, {1, 1}}));
    return path;
}
