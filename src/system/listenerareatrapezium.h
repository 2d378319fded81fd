#pragma once

#include "system/listenerareaobject.h"

// A trapezium symmetric about the axis through P along d: "geom.pos_x" the projected length L, "geom.pos_y" the front
// width W1, "geom.pos_z" the rise Δz, "geom2.pos_y" the back width W2; "calc.l_total" is √(L² + Δz²).
class ListenerAreaTrapezium : public ListenerAreaObject
{
    Q_OBJECT
public:
    enum TrapezColId { Length = 0, FrontWidth = 1, Rise = 2, BackWidth = 3 };

    ListenerAreaTrapezium(AbstractPersistentObjectsModel *model, QSqlRecord record);

    double getByTrapezColId(TrapezColId column) const;

    std::vector<QSqlRecord> geometryRecords() const override;
    QPolygonF xyPolygon() const override;
    double zAtPoint(const QPointF &point) const override;
    QPointF centrePoint() const override;
    QVector<QVector3D> positionSamples(double density) const override;
    bool hasStraightEdges() const override { return true; }

protected:
    // Distance along n from the axis through P to the right end of an edge of the given width.
    virtual double rightEdge(double width) const { return width / 2; }
    QPainterPath iconOutline() const override;
    void save() override;
    QSqlRecord selectRecord(const QString &prefix) const override;
    QVariant getCalculated(const QString &name) const override;
    QSet<QString> setCalculated(const QString &name, const QVariant &value) override;
};
