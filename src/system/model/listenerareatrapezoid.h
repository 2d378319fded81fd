#pragma once

#include "system/model/listenerareaobject.h"

#include <QHash>
#include <QPair>

// What the two trapezium shapes share: a front edge W1 wide at P across d, a back edge W2 wide L metres further
// along d, a floor rising by dz to the back. Vertex 0 holds (L, W1, dz) under "geom", vertex 1 holds W2 in its
// pos_y under "geom2". The shapes differ only in where each row between the edges lies across the axis.
class ListenerAreaTrapezoid : public ListenerAreaObject
{
    Q_OBJECT
public:
    enum TrapezColId { Length = 0, FrontWidth, HeightDifference, BackWidth };

    ListenerAreaTrapezoid(AbstractPersistentObjectsModel *model, QSqlRecord record);

    QVariant getByTrapezColId(TrapezColId id) const;
    void saveVertices();
    std::vector<QSqlRecord> geometryRecords() const override;
    // Front left, front right, back right, back left, front left again.
    QPolygonF xyPolygon() const override;
    double zAtPoint(const QPointF &point) const override;
    std::function<double(const QPointF &point)> heightAt() const override;
    QPointF centrePoint() const override;
    // Rows from front to back, ceil(L d) of them, each from the left to the right edge.
    QVector<QVector3D> positionSamples(double density) const override;
    bool hasStraightEdges() const override { return true; }
    void setIconColour(const QColor &fill) override;

protected:
    // How far the row at fraction t of the length reaches to the left (-n) and to the right (+n) of the axis.
    virtual QPair<double, double> rowSpan(double t, double frontWidth, double backWidth) const = 0;
    // Draws the icon's outline on a 32 x 20 picture.
    virtual QPolygonF iconOutline() const = 0;

    void save() override;
    QSqlRecord selectRecord(const QString &prefix) const override;
    QStringList fieldsAffectedBy(const QString &key) const override;
    QVariant getCalculated(const QString &name) const override;
    QSet<QString> setCalculated(const QString &name, const QVariant &value) override;
    QStringList nonNegativeKeys() const override;

private:
    double dimension(TrapezColId id) const { return getByTrapezColId(id).toDouble(); }

    QHash<QString, QStringList> m_affected;
};
