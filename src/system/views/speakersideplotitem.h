#pragma once

#include "system/library/projection.h"

#include <qwt_plot_item.h>

#include <QImage>
#include <QObject>
#include <QPen>
#include <QPointer>
#include <QRectF>

#include <memory>
#include <vector>

class GeomGraphicsItem;
class LoudspeakerSystemObject;
class QwtPlotCurve;

// One loudspeaker system seen from the side: every component's cabinet drawing projected onto a plane and, for every
// loudspeaker cabinet, its aim line. Rebuilds itself when the system's composition or angles change and then says so.
class SpeakerSidePlotItem : public QObject, public QwtPlotItem
{
    Q_OBJECT
public:
    explicit SpeakerSidePlotItem(LoudspeakerSystemObject *system);
    ~SpeakerSidePlotItem() override;

    void onObjectChange(const QString &key);
    void updateItems();

    // Placement and pen take effect at the next updateItems().
    void setPosition(const QPointF &position) { m_position = position; }
    void setProjection(const ZubSystem::Projection &projection) { m_projection = projection; }
    void setPen(const QPen &pen) { m_pen = pen; }
    // These take effect at the next drawing.
    void setOpacity(double opacity) { m_opacity = opacity; }
    void setAimLinesVisible(bool visible) { m_aimLinesVisible = visible; }
    // On screen, keeps the drawn cabinets as an image until they or the scales change, and draws that at the
    // item's opacity. A view that redraws many systems often uses it; printing and vector output never do.
    void setDrawingCached(bool cached);

    double opacity() const { return m_opacity; }
    bool aimLinesVisible() const { return m_aimLinesVisible; }
    int cabinetCount() const { return int(m_cabinetItems.size()); }
    int aimLineCount() const { return int(m_aimCurves.size()); }
    // The aim lines' end points in plot coordinates, in component order.
    QVector<QLineF> aimLines() const;
    // Every cabinet edge in plot coordinates, in component order.
    QVector<QLineF> cabinetLines() const;
    LoudspeakerSystemObject *system() const { return m_system; }

    void draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
              const QRectF &canvasRect) const override;
    QRectF boundingRect() const override { return m_itemsRect; }

signals:
    void speakerItemChanged();

private:
    struct CacheKey
    {
        double x[4];
        double y[4];
        bool operator==(const CacheKey &other) const;
    };
    void drawCabinets(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                      const QRectF &canvasRect) const;
    bool drawCachedCabinets(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                            const QRectF &canvasRect) const;

    std::vector<std::unique_ptr<GeomGraphicsItem>> m_cabinetItems;
    std::vector<std::unique_ptr<QwtPlotCurve>> m_aimCurves;
    QPointF m_position;
    QRectF m_itemsRect;
    QPen m_pen;
    double m_opacity = 1.0;
    bool m_aimLinesVisible = true;
    ZubSystem::Projection m_projection;
    QPointer<LoudspeakerSystemObject> m_system;
    bool m_drawingCached = false;
    mutable QImage m_cache;
    mutable QPoint m_cacheOrigin;
    mutable CacheKey m_cacheKey {};
    mutable bool m_cacheValid = false;
};
