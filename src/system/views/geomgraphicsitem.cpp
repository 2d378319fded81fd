/*
 * Keeps a drawing's edges projected into the plane and paints them through two mappings, the item
 * transform into plot coordinates and the scale maps into pixels. A changed projection rebuilds
 * edges and rectangle together, while a transform or pen is only stored for the next draw.
 */
#include "geomgraphicsitem.h"

#include "modelgui/palette.h"
#include "system/library/geomjsonrenderer.h"

#include <qwt_scale_map.h>

#include <QPainter>

namespace {

// Room round the drawing for the pen.
constexpr double Margin = 0.02;

} // namespace

GeomGraphicsItem::GeomGraphicsItem(std::shared_ptr<const GeomJsonRenderer> drawing, const QwtText &title)
    : QwtPlotItem(title)
    , m_drawing(std::move(drawing))
    , m_projection(QVector3D(1, 0, 0), QVector3D(0, 0, 1))
    , m_pen(Palette::SpeakerEdgePen)
{
    updateGeomRect();
}

void GeomGraphicsItem::setProjection(const ZubSystem::Projection &projection)
{
    if (projection.isIdenticalTo(m_projection))
        return;
    m_projection = projection;
    updateGeomRect();
}

void GeomGraphicsItem::updateGeomRect()
{
    m_lines = m_drawing ? m_drawing->projectedLines(m_projection) : QVector<QLineF>();
    const QRectF drawingRect = GeomJsonRenderer::boundingRectOfLines(m_lines);
    // The margin is added before the item transform, which therefore scales it too: edges spanning
    // 1 by 0.5 give 1.04 by 0.54.
    m_geomRect = drawingRect.adjusted(-Margin, -Margin, Margin, Margin);
}

void GeomGraphicsItem::setTransform(const QTransform &transform)
{
    m_transform = transform;
}

void GeomGraphicsItem::setPen(const QPen &pen)
{
    m_pen = pen;
}

void GeomGraphicsItem::draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                            const QRectF &) const
{
    if (!m_drawing)
        return;
    painter->setPen(m_pen);
    painter->setRenderHint(QPainter::Antialiasing, true);
    const double x0 = xMap.transform(0.0);
    const double y0 = yMap.transform(0.0);
    // The images of 0 and 1 give offset and factor: with 0 at pixel 100 and 1 at 150, 2 lands at
    // 200. In the product below, the left transform applies first.
    const QTransform toPaint(xMap.transform(1.0) - x0, 0.0, 0.0, yMap.transform(1.0) - y0, x0, y0);
    painter->drawLines(GeomJsonRenderer::mapLines(m_lines, m_transform * toPaint));
}

QVector<QLineF> GeomGraphicsItem::plotLines() const
{
    return GeomJsonRenderer::mapLines(m_lines, m_transform);
}

QRectF GeomGraphicsItem::boundingRect() const
{
    return m_transform.mapRect(m_geomRect);
}
