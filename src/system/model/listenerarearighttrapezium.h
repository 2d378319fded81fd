#pragma once

#include "system/model/listenerareatrapezoid.h"

// A trapezium with a straight right side parallel to d, (W1 + W2) / 4 from the axis through P; it is no
// ListenerAreaTrapezium.
class ListenerAreaRightTrapezium : public ListenerAreaTrapezoid
{
    Q_OBJECT
public:
    ListenerAreaRightTrapezium(AbstractPersistentObjectsModel *model, QSqlRecord record);

protected:
    QPair<double, double> rowSpan(double t, double frontWidth, double backWidth) const override;
    QPolygonF iconOutline() const override;
};
