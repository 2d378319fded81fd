#pragma once

#include "system/model/listenerareatrapezoid.h"

// A trapezium symmetric about the axis through P along d.
class ListenerAreaTrapezium : public ListenerAreaTrapezoid
{
    Q_OBJECT
public:
    ListenerAreaTrapezium(AbstractPersistentObjectsModel *model, QSqlRecord record);

protected:
    QPair<double, double> rowSpan(double t, double frontWidth, double backWidth) const override;
    QPolygonF iconOutline() const override;
};
