/*
 * Takes the sector's first geometry column as the inner radius and reads the outer one from the
 * second row, so the inherited formulas work on a ring segment.
 */
#pragma once

#include "system/listenerareasector.h"

class ListenerAreaAnnularSector : public ListenerAreaSector
{
    Q_OBJECT
public:
    ListenerAreaAnnularSector(AbstractPersistentObjectsModel *model, QSqlRecord record);

    std::vector<QSqlRecord> geometryRecords() const override;

protected:
    double innerRadius() const override { return getBySectorColId(Radius); }
    double outerRadius() const override { return getBySectorColId(OuterRadius); }
    QString outerRadiusKey() const override;
    QPainterPath iconOutline() const override;
    void save() override;
};
