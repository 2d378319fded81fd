#pragma once

#include "system/model/listenerareaobject.h"

#include <QHash>

// What the two sector shapes share: a wedge of central angle theta (vertex 0's pos_y, degrees) about P, symmetric
// about d, between an inner and an outer radius taken in the plan. The floor is a cone: it rises by dz (vertex 0's
// pos_z) from the inner radius to the outer one, so vertical cuts are curves.
class ListenerAreaSectorShape : public ListenerAreaObject
{
    Q_OBJECT
public:
    ListenerAreaSectorShape(AbstractPersistentObjectsModel *model, QSqlRecord record);

    // The fill polygon of xyPainterPath, the arcs flattened as the painter does.
    QPolygonF xyPolygon() const override;
    // Continues the cone beyond the area; z0 when the radii are equal.
    double zAtPoint(const QPointF &point) const override;
    std::function<double(const QPointF &point)> heightAt() const override;
    // Halfway between the radii along d.
    QPointF centrePoint() const override;
    // Rings from the inner radius outwards, ceil((r_out - r_in) d) of them, each with ceil(arc length d) points at
    // equal steps from the bearing phi + theta/2 towards phi - theta/2.
    QVector<QVector3D> positionSamples(double density) const override;
    bool hasStraightEdges() const override { return false; }

protected:
    virtual double innerRadius() const = 0;
    virtual double outerRadius() const = 0;
    // The key "calc.l_total" writes.
    virtual QString outerRadiusKey() const = 0;

    double theta() const { return number(QStringLiteral("geom.pos_y")); }
    double heightDifference() const { return number(QStringLiteral("geom.pos_z")); }
    QPointF apex() const { return QPointF(number(QStringLiteral("pos_x")), number(QStringLiteral("pos_y"))); }
    // The painter's start angle of the arc that starts at the bearing phi + theta/2.
    double startAngle() const { return -theta() / 2 - number(QStringLiteral("dir_phi")); }
    static QRectF circleSquare(const QPointF &centre, double radius);

    QStringList fieldsAffectedBy(const QString &key) const override;
    QVariant getCalculated(const QString &name) const override;
    QSet<QString> setCalculated(const QString &name, const QVariant &value) override;

    QHash<QString, QStringList> m_affected;
};
