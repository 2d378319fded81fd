#pragma once

#include "system/listenerareaobject.h"

// A rectangular audience area: "rect.pos_x" the projected length L along d, "rect.pos_y" the width W, "rect.pos_z"
// the rise Δz from front to back. P is the middle of the front edge. Computed: "calc.l_total" √(L² + Δz²) and the
// plan corners front left ("calc.fl_x", "calc.fl_y") and back right ("calc.br_x", "calc.br_y").
class ListenerAreaRect : public ListenerAreaObject
{
    Q_OBJECT
public:
    ListenerAreaRect(AbstractPersistentObjectsModel *model, QSqlRecord record);

    QPointF frontLeft() const;
    QPointF backRight() const;

    std::vector<QSqlRecord> geometryRecords() const override;
    QPolygonF xyPolygon() const override;
    double zAtPoint(const QPointF &point) const override;
    QPointF centrePoint() const override;
    QVector<QVector3D> positionSamples(double density) const override;
    bool hasStraightEdges() const override { return true; }

protected:
    QPainterPath iconOutline() const override;
    void save() override;
    QSqlRecord selectRecord(const QString &prefix) const override;
    QVariant getCalculated(const QString &name) const override;
    QSet<QString> setCalculated(const QString &name, const QVariant &value) override;

private:
    // Places the rectangle between two plan corners with the direction kept.
    QSet<QString> setCorners(const QPointF &frontLeft, const QPointF &backRight);
};
