/*
 * Draws one loudspeaker system in a plot of its own and, from the side, the points it hangs by. A
 * new system, another perspective or a change under a watched key runs the same chain: projection
 * and titles first, then the mounting's markers and curves, then the axis ranges, then the
 * repaint. The order matters, because the ranges are fitted to the cabinets and the mounting as
 * they stand at that moment. Cabinets and mounting line up only because both are raised by the
 * system's z position.
 */
#include "system/views/riggingplot.h"

#include "modelgui/palette.h"
#include "modelgui/qelpalette.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/model/zubsystemtrafos.h"
#include "system/views/speakersideplotitem.h"

#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_layout.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_widget.h>
#include <qwt_symbol.h>

#include <QFontMetrics>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr float HalfSqrt2 = 0.70710677f;
// The toolkit's number of major ticks on a scale.
constexpr int DefaultMaxMajor = 8;

ZubSystem::Projection projectionFor(RiggingPlot::Perspective perspective)
{
    switch (perspective) {
    case RiggingPlot::Top:
        return ZubSystem::Projection(QVector3D(1, 0, 0), QVector3D(0, 1, 0));
    case RiggingPlot::Oblique:
        // The two axes are perpendicular and of length 1, so neither direction is stretched: for
        // the second, 0.25 + 0.25 + 0.5 = 1, and their product is -0.35 + 0.35 = 0.
        return ZubSystem::Projection(QVector3D(HalfSqrt2, HalfSqrt2, 0), QVector3D(-0.5f, 0.5f, HalfSqrt2));
    case RiggingPlot::Side:
        break;
    }
    return ZubSystem::Projection(QVector3D(1, 0, 0), QVector3D(0, 0, 1));
}

// Returned as a raw pointer because the marker or curve that receives the symbol takes ownership
// of it.
QwtSymbol *ellipse(int size, const QBrush &brush, const QPen &pen)
{
    return new QwtSymbol(QwtSymbol::Ellipse, brush, pen, QSize(size, size));
}

} // namespace

RiggingPlot::PlotPicker::PlotPicker(QWidget *canvas)
    : QwtPlotPicker(canvas)
{
    setTrackerMode(AlwaysOn);
}

// Obliquely the text stays empty, since neither plot axis is then a single coordinate of the
// system. From the side, the position (1.234, 5.5) reads "d = 1.23 m | z = 5.50 m" in an English
// locale.
QwtText RiggingPlot::PlotPicker::trackerTextF(const QPointF &pos) const
{
    QString text;
    const QLocale locale;
    if (m_perspective == Side)
        text = tr("d = %1 m | z = %2 m").arg(locale.toString(pos.x(), 'f', 2), locale.toString(pos.y(), 'f', 2));
    else if (m_perspective == Top)
        text = tr("d = %1 m | e = %2 m").arg(locale.toString(pos.x(), 'f', 2), locale.toString(pos.y(), 'f', 2));
    QwtText label(text);
    label.setBackgroundBrush(QBrush(Palette::PlotFontBackground, Qt::SolidPattern));
    label.setColor(Palette::PlotFontColour);
    return label;
}

RiggingPlot::RiggingPlot(QWidget *parent)
    : QwtPlot(parent)
    , m_picker(new PlotPicker(canvas()))
    , m_speakerPen(Palette::SpeakerEdgePen)
    , m_grid(std::make_unique<QwtPlotGrid>())
    , m_gravityCentre(std::make_unique<QwtPlotMarker>())
    , m_pinpoint(std::make_unique<QwtPlotMarker>())
    , m_pinPoints(std::make_unique<QwtPlotCurve>())
    , m_mountingLine(std::make_unique<QwtPlotCurve>())
{
    // The unique_ptr members own the attached items; with auto-deletion on, the plot would delete
    // them as well.
    setAutoDelete(false);
    setCanvasBackground(QBrush(Palette::PlotBackground));
    plotLayout()->setAlignCanvasToScales(true);
    axisWidget(xBottom)->setMargin(1);
    axisWidget(yLeft)->setMargin(1);
    setMinimumWidth(150);

    m_grid->setPen(QelPalette::instance()->plotGridPen);
    m_gravityCentre->setSymbol(ellipse(7, Palette::GravityCentreBrush, Palette::GravityCentrePen));
    // The stacking runs from the pins (50) over the hanging line (51) to the two markers (52), so
    // the markers cover the line's ends.
    m_gravityCentre->setZ(52);
    m_pinpoint->setSymbol(ellipse(7, Palette::PinPointBrush, Palette::PinPointPen));
    m_pinpoint->setZ(52);
    // The pins are separate dots: only the symbols are drawn, with no line joining them.
    m_pinPoints->setStyle(QwtPlotCurve::NoCurve);
    m_pinPoints->setPen(Palette::SpeakerEdgePenNonActive);
    m_pinPoints->setSymbol(ellipse(3, Qt::NoBrush, Palette::SpeakerEdgePen));
    m_pinPoints->setZ(50);
    m_mountingLine->setPen(Palette::PinPointPen);
    m_mountingLine->setRenderHint(QwtPlotItem::RenderAntialiased);
    m_mountingLine->setZ(51);

    m_gravityCentre->attach(this);
    m_pinpoint->attach(this);
    m_pinPoints->attach(this);
    m_mountingLine->attach(this);
    m_grid->attach(this);
    updatePerspective();
    updatePinpointMounting();
}

RiggingPlot::~RiggingPlot() = default;

LoudspeakerSystemObject *RiggingPlot::speakerObject() const
{
    return m_system.data();
}

void RiggingPlot::setSpeakerObject(LoudspeakerSystemObject *system)
{
    // Setting the system already shown does nothing, which also keeps its signals from being
    // connected twice.
    if (m_system.isNull() ? !system : system == m_system.data())
        return;
    if (m_system)
        disconnect(m_system, nullptr, this, nullptr);
    m_system = system;
    if (system) {
        auto item = std::make_unique<SpeakerSidePlotItem>(system);
        item->setPen(m_speakerPen);
        item->attach(this);
        // The assignment destroys the previous item, which detaches itself from the plot as it
        // goes.
        m_item = std::move(item);
        connect(system, &AbstractPersistentObject::somethingChanged, this, &RiggingPlot::onObjectChanged);
        // Component changes pass through the same key filter as the system's own; which component
        // changed does not matter, as the whole plot is refreshed.
        connect(system, &LoudspeakerSystemObject::somethingChangedOnComponent, this,
                [this](const QString &key, int) { onObjectChanged(key); });
        updatePerspective();
        updatePinpointMounting();
        updateAxisScales();
        replot();
    } else {
        m_item.reset();
        // Nothing of the previous system may stay on screen.
        updatePinpointMounting();
        replot();
    }
}

void RiggingPlot::setPerspective(Perspective perspective)
{
    m_perspective = perspective;
    updateAll();
}

void RiggingPlot::updateAll()
{
    updatePerspective();
    updatePinpointMounting();
    updateAxisScales();
    replot();
}

void RiggingPlot::forceUpdate()
{
    if (m_item)
        m_item->updateItems();
    updateAll();
}

void RiggingPlot::onObjectChanged(const QString &key)
{
    // Keys that alter what is drawn. The height counts because the side view is raised by it; a
    // key not listed here causes no redraw.
    static const QStringList Watched {QStringLiteral("calc.n_components_wo_baseframe"),
                                      QStringLiteral("component_type"), QStringLiteral("mount_angle"),
                                      QStringLiteral("ls.pinpoint"), QStringLiteral("ls.cluster_setup"),
                                      QStringLiteral("ls.pos_z")};
    if (Watched.contains(key))
        updateAll();
}

void RiggingPlot::updatePerspective()
{
    m_picker->setPerspective(m_perspective);
    // An enum cast from an integer may hold none of the three values; the item, the titles and the
    // grid then keep their former state.
    if (m_perspective != Side && m_perspective != Top && m_perspective != Oblique)
        return;
    if (m_item) {
        // Only the side view shows the real height: a system at z = 6 is placed at (0, 6), while
        // from above and obliquely it stays at the origin.
        const double height = m_system && m_perspective == Side ? double(m_system->pos().z()) : 0.0;
        m_item->setPosition(QPointF(0.0, height));
        m_item->setProjection(projectionFor(m_perspective));
        m_item->updateItems();
    }
    switch (m_perspective) {
    case Side:
        setAxisTitle(xBottom, tr("d [m]"));
        setAxisTitle(yLeft, tr("z [m]"));
        break;
    case Top:
        setAxisTitle(xBottom, tr("d [m]"));
        setAxisTitle(yLeft, tr("e [m]"));
        break;
    case Oblique:
        setAxisTitle(xBottom, QString());
        setAxisTitle(yLeft, QString());
        break;
    }
    m_grid->setVisible(m_perspective != Oblique);
}

void RiggingPlot::updatePinpointMounting()
{
    const FrameDescription frame = m_system ? m_system->baseFrameDescription() : FrameDescription();
    // The four mounting items are hidden and shown together; shownExtent relies on this when it
    // asks just one of them.
    if (!m_system || frame.pinPoints.isEmpty() || m_perspective != Side) {
        m_gravityCentre->hide();
        m_pinpoint->hide();
        m_mountingLine->hide();
        m_pinPoints->hide();
        return;
    }
    const float h = m_system->pos().z();
    // The same height that updatePerspective gives the cabinets. With z = 6, a gravity centre at
    // -1.5 is drawn at 4.5.
    const QVector3D lift(0.0f, 0.0f, h);
    const QPointF gravity = vectorToPoint(m_system->gravityCentre() + lift);
    const QPointF pinpoint = vectorToPoint(m_system->pinpointCoordinate() + lift);
    m_gravityCentre->setValue(gravity);
    m_pinpoint->setValue(pinpoint);
    QVector<QPointF> pins;
    const QVector<QelAlgo::AffineTransformation> trafos = ZubSystem::componentTrafos(m_system.data());
    if (!trafos.isEmpty()) {
        for (const QelAlgo::Point &q : frame.pinPoints) {
            // The pins are given in the frame's own coordinates; the first component's
            // transformation carries them into the system's, where the lift is then added.
            const QelAlgo::Point p = trafos.first().toParent(q);
            pins << vectorToPoint(QVector3D(float(p.x), float(p.y), float(p.z)) + lift);
        }
    }
    m_mountingLine->setSamples(QVector<QPointF> {gravity, pinpoint});
    m_pinPoints->setSamples(pins);
    m_gravityCentre->show();
    m_pinpoint->show();
    m_mountingLine->show();
    m_pinPoints->show();
}

void RiggingPlot::updateAxisScales()
{
    // A collapsed splitter leaves no room to scale into.
    if (!m_item || width() <= 0 || height() <= 0)
        return;
    // A narrow plot takes fewer ticks than the toolkit's eight, so that the labels keep apart: room for a label of
    // five characters and a blank on either side. The canvas is the plot less the vertical scale. Never more than
    // eight: the scale asks for room by its ticks, and the plot would grow.
    const QFontMetrics metrics(axisWidget(xBottom)->font());
    const int across
        = metrics.horizontalAdvance(QStringLiteral("-0.00")) + 2 * metrics.horizontalAdvance(QLatin1Char(' '));
    // With a width of 300, a left scale of 50 and 40 per label, 250 / 40 gives 6 in whole numbers,
    // less one makes 5. The clamp keeps one tick even where the result is zero or negative.
    setAxisMaxMajor(xBottom, std::clamp((width() - axisWidget(yLeft)->width()) / across - 1, 1, DefaultMaxMajor));
    const QRectF rect = shownExtent();
    const double x = rect.x();
    const double y = rect.y();
    const double w = rect.width();
    const double h = rect.height();
    // Equal scale on the canvas, which is the plot less its scales; a plot that is never shown (the report's
    // picture) has no layout of its own. The scale labels follow the ranges and move the canvas's edges, so a
    // second pass fits the ranges to the canvas that the first leaves.
    for (int pass = 0; pass < 2; ++pass) {
        // The layout must be brought up to date before the canvas maps are read, or they would
        // still describe the previous canvas.
        updateLayout();
        const double across = std::abs(canvasMap(xBottom).pDist());
        const double up = std::abs(canvasMap(yLeft).pDist());
        const double r = across > 0 && up > 0 ? up / across : double(height()) / double(width());
        // The direction with room to spare is widened evenly on both sides. On a canvas of 400 by
        // 200, r is 0.5; an extent of 4 by 3 is too tall (3 > 2), so dx = (3 / 0.5 - 4) / 2 = 1,
        // and 6 across by 3 up gives both axes the same scale.
        if (h > r * w) {
            const double dx = (h / r - w) / 2.0;
            setAxisScale(xBottom, x - dx, x + w + dx);
            setAxisScale(yLeft, y, y + h);
        } else {
            const double dy = (r * w - h) / 2.0;
            setAxisScale(xBottom, x, x + w);
            setAxisScale(yLeft, y - dy, y + h + dy);
        }
        // Hands the new ranges to the scale widgets, so that the next pass lays out with their new
        // labels.
        updateAxes();
    }
}

QRectF RiggingPlot::shownExtent() const
{
    // The outer pins of a frame may stand beside its drawing, and a chosen pin or the gravity centre beside the
    // cabinets: the mounting must stay on the plot as well.
    QRectF rect = m_item->boundingRect();
    if (!m_pinPoints->isVisible())
        return rect;
    QVector<QPointF> points {m_gravityCentre->value(), m_pinpoint->value()};
    for (size_t i = 0; i < m_pinPoints->dataSize(); ++i)
        points << m_pinPoints->sample(int(i));
    // Without a drawing the rectangle is null and must not count, or the origin would be drawn
    // into the extent; the first finite point then starts it.
    bool any = !rect.isNull();
    double left = rect.left(), right = rect.right(), top = rect.top(), bottom = rect.bottom();
    for (const QPointF &p : points) {
        // One infinite or undefined coordinate would spoil the range of a whole axis.
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            continue;
        if (!std::exchange(any, true)) {
            left = right = p.x();
            top = bottom = p.y();
        }
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    // Built from the edges, because QRectF::united ignores null rectangles, and a single point
    // makes one.
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void RiggingPlot::resizeEvent(QResizeEvent *event)
{
    // The ranges depend on the canvas's proportions, so a new size needs new ranges, not just a
    // repaint.
    updateAxisScales();
    replot();
    QwtPlot::resizeEvent(event);
}
