#pragma once

#include "system/model/listenerareasectorshape.h"

// A circular sector: the wedge about its apex P out to radius r (vertex 0: r, theta, dz under "geom"); the floor
// is at pos_z at the apex and pos_z + dz on the arc.
class ListenerAreaSector : public ListenerAreaSectorShape
{
    Q_OBJECT
public:
    enum SectorColId { Radius = 0, Angle, HeightDifference };

    ListenerAreaSector(AbstractPersistentObjectsModel *model, QSqlRecord record);

    QVariant getBySectorColId(SectorColId id) const;
    // The square around the whole circle.
    QRectF circleRect() const;
    void saveVertex();
    void setIconColour(const QColor &fill) override;
    std::vector<QSqlRecord> geometryRecords() const override;
    QPainterPath xyPainterPath() const override;

protected:
    double innerRadius() const override { return 0.0; }
    double outerRadius() const override;
    QString outerRadiusKey() const override;
    QStringList nonNegativeKeys() const override;
    void save() override;
    QSqlRecord selectRecord(const QString &prefix) const override;
};
