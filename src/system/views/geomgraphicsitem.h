#pragma once

#include "system/library/projection.h"

#include <qwt_plot_item.h>

#include <QLineF>
#include <QPen>
#include <QRectF>
#include <QTransform>
#include <QVector>

#include <memory>

class GeomJsonRenderer;

// Draws one cabinet drawing into a plot under a projection, placed by the item transform. A component without a
// drawing is drawn as one without edges.
class GeomGraphicsItem : public QwtPlotItem
{
public:
    explicit GeomGraphicsItem(std::shared_ptr<const GeomJsonRenderer> drawing, const QwtText &title = QwtText());

    // The edges are projected again only when the projection differs from the current one.
    void setProjection(const ZubSystem::Projection &projection);
    void updateGeomRect();
    // The stored rectangle stays; it is mapped when asked for.
    void setTransform(const QTransform &transform);
    void setPen(const QPen &pen);

    void draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
              const QRectF &canvasRect) const override;
    QRectF boundingRect() const override;
    // The drawing's edges in plot coordinates: projected and mapped by the item transform.
    QVector<QLineF> plotLines() const;
    const std::shared_ptr<const GeomJsonRenderer> &drawing() const { return m_drawing; }
    const QTransform &transform() const { return m_transform; }
    const ZubSystem::Projection &projection() const { return m_projection; }
    const QPen &pen() const { return m_pen; }

private:
    std::shared_ptr<const GeomJsonRenderer> m_drawing;
    ZubSystem::Projection m_projection;
    QTransform m_transform;
    QPen m_pen;
    QRectF m_geomRect;
    // The projected edges, kept from one projection change to the next: a replot only maps them.
    QVector<QLineF> m_lines;
};
