#pragma once

#include "system/model/listenerareasectorshape.h"

// An annular sector: the wedge about P between the inner radius r_in (vertex 0: r_in, theta, dz under "geom") and
// the outer radius r_out (vertex 1's pos_x under "geom2"); the floor is at pos_z on the inner arc and pos_z + dz on
// the outer one.
class ListenerAreaAnnularSector : public ListenerAreaSectorShape
{
    Q_OBJECT
public:
    enum SectorColId { InnerRadius = 0, Angle, HeightDifference, OuterRadius };

    ListenerAreaAnnularSector(AbstractPersistentObjectsModel *model, QSqlRecord record);

    QVariant getBySectorColId(SectorColId id) const;
    void saveVertices();
    void setIconColour(const QColor &fill) override;
    std::vector<QSqlRecord> geometryRecords() const override;
    QPainterPath xyPainterPath() const override;

protected:
    double innerRadius() const override;
    double outerRadius() const override;
    QString outerRadiusKey() const override;
    QStringList nonNegativeKeys() const override;
    // An outer radius inside the inner one leaves no ring to sample; the page never stores one.
    bool dimensionsAgree() const override { return outerRadius() >= innerRadius(); }
    void save() override;
    QSqlRecord selectRecord(const QString &prefix) const override;
};
