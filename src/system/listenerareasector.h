#pragma once

#include "system/listenerareaobject.h"

// A circular sector with its apex at P, opening by the angle θ ("geom.pos_y", degrees) about the direction:
// "geom.pos_x" the radius r seen from above, "geom.pos_z" the rise Δz from apex to arc; "calc.l_total" √(r² + Δz²).
// The annular sector subclass cuts out the disc inside r_in = "geom.pos_x" and reaches to r_out = "geom2.pos_x".
class ListenerAreaSector : public ListenerAreaObject
{
    Q_OBJECT
public:
    enum SectorColId { Radius = 0, Angle = 1, Rise = 2, OuterRadius = 3 };

    ListenerAreaSector(AbstractPersistentObjectsModel *model, QSqlRecord record);

    double getBySectorColId(SectorColId column) const;

    std::vector<QSqlRecord> geometryRecords() const override;
    QPolygonF xyPolygon() const override;
    QPainterPath xyPainterPath() const override;
    double zAtPoint(const QPointF &point) const override;
    QPointF centrePoint() const override;
    QVector<QVector3D> positionSamples(double density) const override;
    bool hasStraightEdges() const override { return false; }

protected:
    virtual double innerRadius() const { return 0; }
    virtual double outerRadius() const { return getBySectorColId(Radius); }
    // The key that a new total length changes.
    virtual QString outerRadiusKey() const;
    QPainterPath iconOutline() const override;
    void save() override;
    QSqlRecord selectRecord(const QString &prefix) const override;
    QVariant getCalculated(const QString &name) const override;
    QSet<QString> setCalculated(const QString &name, const QVariant &value) override;
};
