#pragma once

#include "system/views/plotitemlabel.h"
#include "system/views/scenarioplotitem.h"

#include <QIcon>
#include <QLineF>
#include <QSize>

#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>

class QwtPlot;

// A plan-view object drawn as an icon at its position with a long aim line and, while hovered, its name above the
// icon. The hit area is the icon's rectangle in pixels, whatever the zoom.
class IconPlotItem : public ScenarioPlotItem
{
public:
    // The z of marker and aim line; the pixmap size of the icon; pinned: the pixmap's bottom centre sits on the
    // position instead of its middle.
    IconPlotItem(double z, const QSize &pixmapSize, bool pinned);

    void attachAll(QwtPlot *plot);
    void update();
    void updateMarkerSymbol();
    // The marker's position in plan coordinates.
    QPointF position() const { return marker.value(); }

    void setHighlight(bool highlight) override;
    void setCurrent(bool current) override;
    bool isHighlighted() const override { return highlighted; }
    bool isCurrent() const { return current; }
    bool contains(const QPointF &point, const QwtScaleMap &xMap, const QwtScaleMap &yMap) const override;
    int z() const override { return int(marker.z()); }

    const QwtPlotMarker &markerItem() const { return marker; }
    const QwtPlotCurve &aimCurveItem() const { return aimCurve; }
    const PlotItemLabel &labelItem() const { return label; }
    // How often the symbol was built.
    int symbolBuilds() const { return m_symbolBuilds; }

protected:
    virtual QIcon objectIcon() const = 0;
    virtual QLineF objectAimLine(double length) const = 0;
    virtual QString objectName() const = 0;

    QwtPlotMarker marker;
    QwtPlotCurve aimCurve;
    PlotItemLabel label;
    bool highlighted = false;
    bool current = false;

private:
    QRectF symbolRect() const;

    const QSize m_pixmapSize;
    const bool m_pinned;
    int m_symbolBuilds = 0;
};
