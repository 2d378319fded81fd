#pragma once

#include "system/listenerareatrapezium.h"

// A trapezium with a straight right side at (W1 + W2) / 4 from the axis through P.
class ListenerAreaRightTrapezium : public ListenerAreaTrapezium
{
    Q_OBJECT
public:
    ListenerAreaRightTrapezium(AbstractPersistentObjectsModel *model, QSqlRecord record);

protected:
    double rightEdge(double width) const override;
    QPainterPath iconOutline() const override;
};
