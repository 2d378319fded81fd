#pragma once

#include "system/listenerobject.h"

#include <QHash>
#include <QPainterPath>
#include <QPolygonF>
#include <QStringList>
#include <QVector>
#include <QVector3D>

// The base of the audience areas: listener objects that cover a surface rather than one point. An area keeps its
// dimensions (not coordinates) in rows of "listener_object_geometry": vertex 0 is the record "geom" (or "rect"),
// vertex 1 the record "geom2".
class ListenerAreaObject : public ListenerObject
{
    Q_OBJECT
public:
    static const QStringList GeometryColumns;

    ListenerAreaObject(AbstractPersistentObjectsModel *model, QSqlRecord record);

    // True when every geometry record has at least one field.
    bool validate() const;

    QRectF boundingRect() const override;
    QIcon icon() const override;
    void setIconColour(const QColor &colour);

    // Closed polygon of plan points in metres (last point equal to the first).
    virtual QPolygonF xyPolygon() const = 0;
    virtual double zAtPoint(const QPointF &point) const = 0;
    virtual QPointF centrePoint() const = 0;
    // Points spread over the area at the centres of its cells, the number along each side being the side's length
    // times the density, rounded up (about one point per metre at 1.0).
    virtual QVector<QVector3D> positionSamples(double density) const = 0;
    virtual bool hasStraightEdges() const = 0;
    virtual QPainterPath xyPainterPath() const;

protected:
    // Reference point P and the unit vectors d (front to back) and n (left to right) of the plan frame.
    QPointF refPoint() const;
    QPointF dirVector() const;
    QPointF normalVector() const;
    double value(const QString &key) const { return get(key).toDouble(); }

    // The outline of the icon in a 32 x 20 pixel frame.
    virtual QPainterPath iconOutline() const = 0;
    // The record of one vertex row with the given columns; empty when the row is missing.
    QSqlRecord selectVertex(int vertex, const QStringList &columns) const;
    // Writes the cached geometry record of the prefix back to its vertex row.
    void saveVertex(const QString &prefix, int vertex);
    // Samples of a straight-edged area: rows across the direction d, cells of about 1/density metres.
    QVector<QVector3D> straightSamples(double length, double density) const;

    void removeFromDb() override;
    void prepareSetting(const QString &key, const QVariant &value) override;
    QStringList fieldsAffectedBy(const QString &key) const override;

    QHash<QString, QStringList> m_affected;

private:
    QIcon m_icon;
};
