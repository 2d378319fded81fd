#pragma once

#include <QPointF>
#include <QRectF>

#include <qwt_plot_item.h>
#include <qwt_text.h>

// The name box of a plan-view object: above its icon, or in the middle of an area. The owner writes rect and
// anchor directly and switches the visibility; changes show at the next replot.
class PlotItemLabel : public QwtPlotItem
{
public:
    enum Placement { Above = 0, Centred = 1 };

    explicit PlotItemLabel(Placement placement);

    void setText(const QString &text);
    const QwtText &text() const { return m_text; }
    Placement placement() const { return m_placement; }
    // The box in pixels that draw() fills for the given maps; empty for an unknown placement.
    QRectF boxRect(const QwtScaleMap &xMap, const QwtScaleMap &yMap) const;

    void draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
              const QRectF &canvasRect) const override;

    // Above: pixels relative to the anchor (the owner's symbol rectangle); Centred: plan coordinates.
    QRectF rect;
    // Plan coordinates; only Above uses it.
    QPointF anchor;

private:
    const Placement m_placement;
    QwtText m_text;
};
