#pragma once

#include "system/projection.h"

#include <qwt_plot_item.h>

#include <QPen>
#include <QRectF>
#include <QTransform>

#include <memory>

class GeomJsonRenderer;

// Draws one cabinet drawing into a plot under a projection, placed by the item transform. A component without a
// drawing is drawn as one without edges.
class GeomGraphicsItem : public QwtPlotItem
{
public:
    explicit GeomGraphicsItem(std::shared_ptr<const GeomJsonRenderer> drawing, const QwtText &title = QwtText());

    void setProjection(const ZubSystem::Projection &projection);
    void updateGeomRect();
    // The stored rectangle stays; it is mapped when asked for.
    void setTransform(const QTransform &transform);
    void setPen(const QPen &pen);

    void draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
              const QRectF &canvasRect) const override;
    QRectF boundingRect() const override;

private:
    std::shared_ptr<const GeomJsonRenderer> m_drawing;
    ZubSystem::Projection m_projection;
    QTransform m_transform;
    QPen m_pen;
    QRectF m_geomRect;
};
