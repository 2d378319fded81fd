/*
 * Builds the icon, aim line and name label of a plan object from three virtual functions that
 * derived classes supply. update() refreshes all of them after the object changed, while a change
 * of highlight or current state rebuilds only the symbol and the label's rectangle and visibility.
 * Hit testing reads the same symbol rectangle that places the label.
 */
#include "system/views/iconplotitem.h"

#include "modelgui/palette.h"

#include <qwt_scale_map.h>
#include <qwt_symbol.h>

namespace {
// Aim lines reach well beyond any venue.
constexpr double AimLength = 5000.0;
} // namespace

// No symbol is built here because objectIcon() is still pure virtual at this point; derived
// constructors call updateMarkerSymbol() themselves.
IconPlotItem::IconPlotItem(double z, const QSize &pixmapSize, bool pinned)
    : marker(QwtText())
    , aimCurve(QwtText())
    , label(PlotItemLabel::Above)
    , m_pixmapSize(pixmapSize)
    , m_pinned(pinned)
{
    aimCurve.setPen(Palette::AimLine);
    aimCurve.setRenderHint(QwtPlotItem::RenderAntialiased, true);
    aimCurve.setZ(z);
    marker.setZ(z);
}

void IconPlotItem::attachAll(QwtPlot *plot)
{
    aimCurve.attach(plot);
    marker.attach(plot);
    label.attach(plot);
}

void IconPlotItem::updateMarkerSymbol()
{
    const QIcon::Mode mode = highlighted || current ? QIcon::Active : QIcon::Normal;
    auto *symbol = new QwtSymbol(QwtSymbol::Pixmap);
    symbol->setPixmap(objectIcon().pixmap(m_pixmapSize, mode, QIcon::Off));
    // On a scaled screen the picture has more pixels than points: drawn and hit at its size in points.
    symbol->setSize(m_pixmapSize);
    if (m_pinned) {
        symbol->setPinPoint(QPointF(m_pixmapSize.width() / 2, m_pixmapSize.height()));
    }
    const QRect r = symbol->boundingRect();
    // QRect::right() is left + width - 1, so the 1 is added back: a rectangle from -16 to 15 is 32
    // wide.
    label.rect = QRectF(r.left(), r.top(), r.right() - r.left() + 1, r.bottom() - r.top() + 1);
    label.setVisible(highlighted);
    // The marker takes ownership and deletes its previous symbol.
    marker.setSymbol(symbol);
    ++m_symbolBuilds;
}

void IconPlotItem::update()
{
    updateMarkerSymbol();
    const QLineF aim = objectAimLine(AimLength);
    marker.setValue(aim.p1());
    aimCurve.setSamples(QVector<QPointF> {aim.p1(), aim.p2()});
    label.setText(objectName());
    label.anchor = aim.p1();
}

void IconPlotItem::setHighlight(bool highlight)
{
    if (highlight == highlighted)
        return;
    highlighted = highlight;
    updateMarkerSymbol();
}

void IconPlotItem::setCurrent(bool isCurrent)
{
    if (isCurrent == current)
        return;
    current = isCurrent;
    updateMarkerSymbol();
}

QRectF IconPlotItem::symbolRect() const
{
    if (!marker.symbol())
        return QRectF();
    const QRect r = marker.symbol()->boundingRect();
    return QRectF(r.left(), r.top(), r.right() - r.left() + 1, r.bottom() - r.top() + 1);
}

bool IconPlotItem::contains(const QPointF &point, const QwtScaleMap &xMap, const QwtScaleMap &yMap) const
{
    const QRectF r = symbolRect();
    // The symbol rectangle is relative to the marker, so the point becomes a pixel offset from it
    // before the test.
    const QPointF d(xMap.transform(point.x()) - xMap.transform(marker.xValue()),
                    yMap.transform(point.y()) - yMap.transform(marker.yValue()));
    return r.contains(d);
}
