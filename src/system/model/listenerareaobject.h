#pragma once

#include "system/model/listenerobject.h"

#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QVector>
#include <QVector3D>

#include <functional>

class QPainter;

// The base of the audience areas: listener objects that cover a surface rather than one point. An area keeps its
// dimensions (not coordinates) in rows of "listener_object_geometry"; P = (pos_x, pos_y) is its reference point,
// pos_z the floor height there, and it extends from its front along d = (cos dir_phi, sin dir_phi).
class ListenerAreaObject : public ListenerObject
{
    Q_OBJECT
public:
    // The columns of a vertex-0 geometry row.
    static const QStringList GeometryColumns;
    // Above this many sample points the density is lowered evenly: a mistyped dimension must not make the
    // prediction allocate without limit on the main thread.
    static constexpr int MaxSamplePoints = 100000;

    ListenerAreaObject(AbstractPersistentObjectsModel *model, QSqlRecord record);

    // False when a geometry row was not found, or a position, direction or dimension, a corner of the outline or
    // the floor there lies beyond single precision (or is no number), or a dimension that must not be negative is,
    // or the shape's dimensions contradict each other. A project with such an area is inconsistent.
    bool validate() const;
    QRectF boundingRect() const override;
    QIcon icon() const override;

    // Closed outline in plan metres, the last point equal to the first.
    virtual QPolygonF xyPolygon() const = 0;
    // Floor height in metres at a plan point.
    virtual double zAtPoint(const QPointF &point) const = 0;
    // zAtPoint with the area's geometry read once, for the many points of a map grid: each point then costs no
    // lookups in the area's rows. For use before the area changes again.
    virtual std::function<double(const QPointF &point)> heightAt() const;
    // Where the plan view puts the orientation marker.
    virtual QPointF centrePoint() const = 0;
    // Points spread over the area, about `density` per metre along each direction; the prediction passes 1.
    virtual QVector<QVector3D> positionSamples(double density) const = 0;
    // False for the curved shapes, whose vertical cuts are curves.
    virtual bool hasStraightEdges() const = 0;
    virtual QPainterPath xyPainterPath() const;

    virtual void setIconColour(const QColor &fill) = 0;

protected:
    void removeFromDb() override;
    void prepareSetting(const QString &key, const QVariant &value) override;

    // The keys of dimensions that must not be negative; validate checks them.
    virtual QStringList nonNegativeKeys() const;
    // False when dimensions that are each valid make no area together; validate checks it.
    virtual bool dimensionsAgree() const { return true; }

    double number(const QString &key) const { return get(key).toDouble(); }
    // P + distance * d.
    QPointF alongAxis(double distance) const;
    // n, the unit vector across the depth direction d.
    QPointF acrossAxis() const;
    // The row of a vertex with those columns; an empty record (logged) when it is missing or cannot be read.
    QSqlRecord selectGeometry(int vertexNo, const QStringList &columns) const;
    // Writes the fields of a cached geometry record into the row of a vertex. A record without fields (its row was
    // never found) writes nothing.
    void saveGeometry(int vertexNo, const QSqlRecord &record);
    // Sets lengthKey so that the sloped length over a rise of dz becomes total; never below 0 (plus base).
    QSet<QString> setSlopedLength(const QString &lengthKey, double total, double dz, double base = 0.0);
    // The projected length under a sloped length of total over a rise of dz; 0 when total is shorter than dz.
    static double slopedLength(double total, double dz);

    // The icon in both border colours: a transparent picture of that size on which draw paints the shape with a
    // 2 pixel border pen and the fill as brush.
    void buildIcon(const QSize &size, const std::function<void(QPainter &)> &draw, const QColor &fill);

    // ceil(extent * density) for the sample counts, a product within CellRounding above a whole number taken as
    // that number; 0 for a non-finite or non-positive product.
    static double cellCount(double extent, double density);
    static constexpr double CellRounding = 1e-9;
    // The density at which countAt stays at or below MaxSamplePoints; 0 for an unusable density.
    static double boundedDensity(double density, const std::function<double(double)> &countAt);
    // z0 plus the rise over length at the distance of p from the front edge, the line through onEdge along
    // edgeDirection (n: across the area's depth), taken in single precision; z0 when length is 0. The edge's
    // direction is the area's, not that of two corners, which coincide when the front edge is 0 wide.
    static double heightBehindEdge(const QPointF &onEdge, const QPointF &edgeDirection, const QPointF &p, double z0,
                                   double rise, double length);

private:
    QIcon m_icon;
};
