/*
 * Shows the scenario as a plan on a Qwt plot: three maps keep one plot item for each listener
 * position, listening area and loudspeaker system. The view is held as a centre and a scale, from
 * which setAxisRanges() derives both axes; pan, zoom and fit change these and then replot. Mouse
 * presses and moves inside the canvas go to the current mode object, while keys arrive through an
 * event filter on the window and switch between the default and move modes. The highlighted item
 * decides what a drag, a double click or the context menu acts on.
 */
#include "system/views/topviewwidget.h"

#include "modelgui/axisadjuster.h"
#include "modelgui/palette.h"
#include "system/model/devicesmodel.h"
#include "system/model/listenerareaobject.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/listenerposition.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/model/scenariodbmanager.h"
#include "system/model/zubsystemtrafos.h"
#include "system/prediction/mappingprogressindicator.h"
#include "system/prediction/simulation.h"
#include "system/prediction/synchronizedmap.h"
#include "system/views/listenerareaplotitem.h"
#include "system/views/loudspeakerplotitem.h"
#include "system/views/plotpicker.h"
#include "system/views/positionplotitem.h"
#include "system/views/topviewmodedefault.h"
#include "system/views/topviewmodemove.h"
#include "system/views/topviewplotcontrol.h"

#include <QContextMenuEvent>
#include <QDebug>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include <qwt_color_map.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_layout.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

#include <algorithm>
#include <cmath>

namespace {
// Pixels per metre: at 0.1 a view 1000 pixels wide spans 10 km, at 1000 it spans 1 m.
constexpr double MinScale = 0.1;
constexpr double MaxScale = 1000.0;
const QPen GridPen(QColor(30, 30, 30));
} // namespace

class TopViewWidget::ListenerPosMap : public SynchronizedMap<ListenerPosition, PositionPlotItem>
{
public:
    explicit ListenerPosMap(TopViewWidget *view)
        : SynchronizedMap(false)
        , m_view(view)
    {
    }

protected:
    PositionPlotItem *createItem(ListenerPosition *object) override
    {
        auto *item = new PositionPlotItem(object);
        item->attachAll(m_view);
        m_view->markIfCurrent(object, item);
        return item;
    }
    bool isRelevantKey(const QString &key) override
    {
        static const QStringList keys {QStringLiteral("pos_x"), QStringLiteral("pos_y"), QStringLiteral("name"),
                                       QStringLiteral("dir_phi"), QStringLiteral("colour")};
        return keys.contains(key);
    }
    void update(ListenerPosition *, PositionPlotItem *item) override { item->update(); }
    void replot() override { m_view->replot(); }

private:
    TopViewWidget *m_view;
};

class TopViewWidget::ListenerRectMap : public SynchronizedMap<ListenerAreaObject, ListenerAreaPlotItem>
{
public:
    explicit ListenerRectMap(TopViewWidget *view)
        : SynchronizedMap(false)
        , m_view(view)
    {
    }

protected:
    ListenerAreaPlotItem *createItem(ListenerAreaObject *object) override
    {
        // Needs the view's simulation, progress indicator and limits, so the view has to create
        // these before it connects the maps to a model.
        auto *item = new ListenerAreaPlotItem(object, m_view->m_simulation);
        item->attachAll(m_view);
        item->setSplLimits(m_view->m_splLimits);
        m_view->m_progress->addWatcher(item->watcher());
        m_view->markIfCurrent(object, item);
        return item;
    }
    bool isRelevantKey(const QString &) override { return true; }
    void update(ListenerAreaObject *, ListenerAreaPlotItem *item) override { item->update(); }
    void replot() override
    {
        // The first area brings the colour bar and the last takes it away, so the bar is settled
        // before the plot is drawn.
        m_view->updateColorBar();
        m_view->replot();
    }

private:
    TopViewWidget *m_view;
};

class TopViewWidget::SpeakerMap : public SynchronizedMap<LoudspeakerSystemObject, LoudspeakerPlotItem>
{
public:
    explicit SpeakerMap(TopViewWidget *view)
        : SynchronizedMap(false)
        , m_view(view)
    {
    }

protected:
    LoudspeakerPlotItem *createItem(LoudspeakerSystemObject *object) override
    {
        auto *item = new LoudspeakerPlotItem(object);
        item->attachAll(m_view);
        m_view->markIfCurrent(object, item);
        return item;
    }
    bool isRelevantKey(const QString &key) override
    {
        static const QStringList keys {QStringLiteral("ls.pos_x"), QStringLiteral("ls.pos_y"),
                                       QStringLiteral("ls.dir_phi"), QStringLiteral("name"),
                                       QStringLiteral("ls.is_mute")};
        return keys.contains(key);
    }
    void update(LoudspeakerSystemObject *, LoudspeakerPlotItem *item) override { item->update(); }
    void replot() override { m_view->replot(); }

private:
    TopViewWidget *m_view;
};

TopViewWidget::TopViewWidget(ScenarioDbManager *manager, Simulation *simulation, QWidget *parent)
    : QwtPlot(parent)
    , m_savedCursor(canvas()->cursor())
    , m_manager(manager)
    , m_listenerModel(manager->listenerObjectsModel())
    , m_devicesModel(manager->devicesModel())
    , m_simulation(simulation)
    , m_posMap(std::make_shared<ListenerPosMap>(this))
    , m_rectMap(std::make_shared<ListenerRectMap>(this))
    , m_speakerMap(std::make_shared<SpeakerMap>(this))
    , m_grid(std::make_unique<QwtPlotGrid>())
    , m_splLimits(70.0, 120.0)
{
    qRegisterMetaType<QwtInterval>("QwtInterval");
    qRegisterMetaType<ListenerObject *>("ListenerObject*");
    qRegisterMetaType<DeviceObject *>("DeviceObject*");
    // Not through setMode(), which needs the tool bar created below. The mode reads savedCursor(),
    // taken from the canvas above before a mode can change it.
    m_mode = std::make_unique<TopViewModeDefault>(this);

    m_plotControl = new TopViewPlotControl(simulation, canvas());
    m_adjuster = new AxisAdjuster(QwtPlot::yRight, 0.0, 200.0, 5.0, this);
    m_progress = new MappingProgressIndicator(canvas());

    // The maps and m_grid own the items; a plot that deleted its attached items as well would free
    // them twice.
    setAutoDelete(false);
    setAxisTitle(QwtPlot::xBottom, tr("x [m]"));
    setAxisTitle(QwtPlot::yLeft, tr("y [m]"));
    m_grid->setPen(GridPen);
    m_grid->attach(this);
    if (auto *plotCanvas = qobject_cast<QwtPlotCanvas *>(canvas())) {
        // Replots of one event coalesce into one paint.
        plotCanvas->setPaintAttribute(QwtPlotCanvas::ImmediatePaint, false);
    }
    plotLayout()->setAlignCanvasToScales(true);
    axisWidget(QwtPlot::xBottom)->setMargin(1);
    axisWidget(QwtPlot::yLeft)->setMargin(1);
    reserveLabelSpace();

    setAxisRanges();
    initColorBar();

    // Without tracking, moves arrive only while a button is down, and nothing would be highlighted
    // under a free mouse. The canvas covers the plan and needs it too.
    setMouseTracking(true);
    canvas()->setMouseTracking(true);
    watchWindow();

    if (m_listenerModel) {
        auto *listeners = new Synchronizer(m_listenerModel, this);
        listeners->adoptMap(m_rectMap);
        listeners->adoptMap(m_posMap);
    }
    if (m_devicesModel) {
        auto *devices = new Synchronizer(m_devicesModel, this);
        devices->adoptMap(m_speakerMap);
    }

    m_picker = new PlotPicker(canvas());

    connect(m_plotControl, &TopViewPlotControl::modeChanged, this, &TopViewWidget::setMode);
    connect(m_plotControl, &TopViewPlotControl::fitToScenarioRequested, this, &TopViewWidget::fitToScenario);
    connect(m_plotControl, &TopViewPlotControl::zoomInRequested, this, [this] { zoomByFactor(1.25); });
    connect(m_plotControl, &TopViewPlotControl::zoomOutRequested, this, [this] { zoomByFactor(0.8); });
    connect(m_adjuster, &AxisAdjuster::limitsChanged, this, &TopViewWidget::setSplLimits);
    if (simulation)
        connect(simulation, &Simulation::inputSignalChanged, this, &TopViewWidget::updateColorBar);
}

TopViewWidget::~TopViewWidget()
{
    // The area items may wait for their computations; none of them may draw into a view on its way out.
    for (const auto &item : areaItems())
        item->attachAll(nullptr);
    // The items are released while this is still a whole plot they can detach from, and the grid
    // with them.
    m_highlighted.reset();
    m_rectMap->clear();
    m_posMap->clear();
    m_speakerMap->clear();
    m_grid.reset();
    m_mode.reset();
}

void TopViewWidget::setMode(ZubSystem::UiMode mode)
{
    // Each call drops the flag, even one that changes nothing, so handleKey() sets it only after
    // its own call.
    m_moveHeldByControl = false;
    if (m_mode && m_mode->tag() == mode)
        return;
    std::unique_ptr<AbstractTopViewMode> next;
    if (mode == ZubSystem::Move)
        next = std::make_unique<TopViewModeMove>(this);
    else if (mode == ZubSystem::Default)
        next = std::make_unique<TopViewModeDefault>(this);
    // The new mode is in place before the old one is destroyed and the button changes. The
    // button's signal leads back into setMode(), which then finds the tag already right and
    // returns.
    if (next)
        std::swap(m_mode, next);
    next.reset();
    m_plotControl->setMode(mode);
}

ZubSystem::UiMode TopViewWidget::mode() const
{
    return m_mode->tag();
}

void TopViewWidget::reserveLabelSpace()
{
    // The canvas keeps its place whatever the tick labels read, so a zoom or a pan keeps the plan point under the
    // mouse where it was.
    const QString widest = QStringLiteral("-0000.0");
    const QFontMetrics left(axisWidget(QwtPlot::yLeft)->font());
    QwtScaleDraw *leftDraw = axisScaleDraw(QwtPlot::yLeft);
    // Text, gap, longest tick and axis line, plus one pixel of slack: the extent that a label as
    // wide as the sample needs.
    leftDraw->setMinimumExtent(left.horizontalAdvance(widest) + leftDraw->spacing()
                               + leftDraw->maxTickLength() + leftDraw->penWidth() + 1);
    const QFontMetrics bottom(axisWidget(QwtPlot::xBottom)->font());
    // A label is centred on its tick, so one at the end of the axis stands out by half its width.
    const int half = bottom.horizontalAdvance(widest) / 2 + 1;
    axisWidget(QwtPlot::xBottom)->setMinBorderDist(half, half);
    axisWidget(QwtPlot::yLeft)->setMinBorderDist(left.height(), left.height());
}

void TopViewWidget::setAxisRanges()
{
    // With a width of 800, a scale of 50 and centre x at 3, the axis runs from -5 to 11. The maps
    // behind planPointAt() follow only at the next replot.
    const double halfWidth = float(width() / m_scale) / 2.0;
    const double halfHeight = float(height() / m_scale) / 2.0;
    setAxisScale(QwtPlot::xBottom, m_centre.x() - halfWidth, m_centre.x() + halfWidth);
    setAxisScale(QwtPlot::yLeft, m_centre.y() - halfHeight, m_centre.y() + halfHeight);
}

void TopViewWidget::adaptScalesToSize()
{
    setAxisRanges();
}

void TopViewWidget::setScaleLimited(double scale)
{
    const double previous = m_scale;
    // A fit may leave 0.05: a zoom out to 0.04 would be raised to 0.1, an unwanted zoom in, and is
    // refused below; a zoom in to 0.0625 does go to 0.1.
    const double limited = std::clamp(scale, MinScale, MaxScale);
    // A fit has no limits: from beyond one, a zoom out must not jump in to the least scale, nor a zoom in out to the
    // greatest.
    if ((scale < previous && limited > previous) || (scale > previous && limited < previous))
        return;
    m_scale = float(limited);
}

void TopViewWidget::zoomByFactor(double factor)
{
    setScaleLimited(double(m_scale) * factor);
    setAxisRanges();
    replot();
}

void TopViewWidget::fitToScenario()
{
    QRectF rect = ZubSystem::computeScenarioBoundingRect(m_manager);
    qDebug() << "Fit to scenario: bound=" << rect;
    // One metre of margin on each side; it also gives a scenario of a single point a width and
    // height of 2 m, so that the divisions below have no zero.
    rect.adjust(-1.0, -1.0, 1.0, 1.0);
    m_centre = rect.center();
    // The smaller ratio fits both directions: a canvas of 800 by 600 and a rectangle of 20 by 10
    // give 40 and 60, so 40. The limits of setScaleLimited() don't apply here.
    m_scale = float(std::min(canvas()->width() / rect.width(), canvas()->height() / rect.height()));
    setAxisRanges();
    replot();
}

void TopViewWidget::setSplLimits(double low, double high)
{
    // Stored first, since updateColorBar() reads it and areas created later take their limits from
    // it.
    m_splLimits = QwtInterval(low, high);
    for (const auto &item : areaItems())
        item->setSplLimits(m_splLimits);
    updateColorBar();
    replot();
    emit splLimitsChanged(m_splLimits);
}

void TopViewWidget::initColorBar()
{
    axisWidget(QwtPlot::yRight)->setColorBarEnabled(true);
    setAxisTitle(QwtPlot::yRight, tr("SPL [dB]"));
    updateColorBar();
}

void TopViewWidget::updateColorBar()
{
    // Runs again when the simulation's input signal, the areas or the limits change; the bar is
    // hidden unless the simulation is active and at least one area exists.
    if (!m_simulation || !m_simulation->isActive()) {
        enableAxis(QwtPlot::yRight, false);
        return;
    }
    const bool shown = m_rectMap->size() > 0;
    enableAxis(QwtPlot::yRight, shown);
    if (!shown)
        return;
    axisWidget(QwtPlot::yRight)->setColorMap(m_splLimits, Palette::buildMappingColorMap());
    setAxisScale(QwtPlot::yRight, m_splLimits.minValue(), m_splLimits.maxValue());
    m_adjuster->setInterval(m_splLimits);
}

void TopViewWidget::setCurrentObject(AbstractPersistentObject *object)
{
    if (object == m_currentObject)
        return;
    if (ScenarioPlotItem *old = itemForObject(m_currentObject))
        old->setCurrent(false);
    if (ScenarioPlotItem *item = itemForObject(object))
        item->setCurrent(true);
    m_currentObject = object;
    replot();
}

void TopViewWidget::markIfCurrent(const AbstractPersistentObject *object, ScenarioPlotItem *item) const
{
    // The editors learn of a new or reloaded object before the view, and may have made it current already.
    if (object && object == m_currentObject)
        item->setCurrent(true);
}

AbstractPersistentObject *TopViewWidget::currentObject() const
{
    return m_currentObject;
}

// The object's type selects the map to search. The map keeps the item, so callers use the pointer
// at once and don't store it.
ScenarioPlotItem *TopViewWidget::itemForObject(const AbstractPersistentObject *object) const
{
    if (!object)
        return nullptr;
    if (qobject_cast<const ListenerPosition *>(object))
        return m_posMap->item(object).get();
    if (qobject_cast<const ListenerAreaObject *>(object))
        return m_rectMap->item(object).get();
    if (qobject_cast<const LoudspeakerSystemObject *>(object))
        return m_speakerMap->item(object).get();
    return nullptr;
}

QList<std::shared_ptr<ScenarioPlotItem>> TopViewWidget::scenarioItems() const
{
    QList<std::shared_ptr<ScenarioPlotItem>> items;
    m_speakerMap->forEach([&](LoudspeakerSystemObject *, const std::shared_ptr<LoudspeakerPlotItem> &item) {
        items.append(item);
    });
    m_posMap->forEach(
        [&](ListenerPosition *, const std::shared_ptr<PositionPlotItem> &item) { items.append(item); });
    for (const auto &item : areaItems())
        items.append(item);
    return items;
}

QList<std::shared_ptr<ListenerAreaPlotItem>> TopViewWidget::areaItems() const
{
    QList<std::shared_ptr<ListenerAreaPlotItem>> items;
    m_rectMap->forEach(
        [&](ListenerAreaObject *, const std::shared_ptr<ListenerAreaPlotItem> &item) { items.append(item); });
    return items;
}

std::shared_ptr<ScenarioPlotItem> TopViewWidget::findItemAtPosition(const QPointF &point) const
{
    const QwtScaleMap xMap = canvasMap(QwtPlot::xBottom);
    const QwtScaleMap yMap = canvasMap(QwtPlot::yLeft);
    std::shared_ptr<ScenarioPlotItem> result;
    for (const auto &item : scenarioItems()) {
        // The highest z wins. On equal z the earlier item stays, so systems come before positions
        // and positions before areas.
        if (item->contains(point, xMap, yMap) && (!result || item->z() > result->z()))
            result = item;
    }
    return result;
}

void TopViewWidget::setCurrentHighlightItem(std::shared_ptr<ScenarioPlotItem> item)
{
    // A weak reference: if the highlighted item has been deleted, lock() gives null and there is
    // nothing left to reset.
    const std::shared_ptr<ScenarioPlotItem> old = m_highlighted.lock();
    if (old == item)
        return;
    if (old)
        old->setHighlight(false);
    m_highlighted = item;
    if (item)
        item->setHighlight(true);
}

QObject *TopViewWidget::currentlyHighlightedObject() const
{
    const std::shared_ptr<ScenarioPlotItem> highlighted = m_highlighted.lock();
    if (!highlighted)
        return nullptr;
    // The item isn't asked for its object; the maps are searched for the entry that holds it. Null
    // also means that the item has left its map.
    QObject *found = nullptr;
    const auto match = [&](QObject *object, const auto &item) {
        if (item.get() == highlighted.get())
            found = object;
    };
    m_rectMap->forEach(match);
    m_posMap->forEach(match);
    m_speakerMap->forEach(match);
    return found;
}

std::unique_ptr<QMenu> TopViewWidget::buildContextMenu()
{
    const std::shared_ptr<ScenarioPlotItem> highlighted = m_highlighted.lock();
    if (!highlighted)
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    menu->addSeparator();
    menu->addActions(highlighted->actions());
    return menu;
}

QPointF TopViewWidget::planPointAt(const QPoint &widgetPos) const
{
    // invTransform() expects canvas pixels: with the canvas at (60, 10), widget point (160, 110)
    // becomes (100, 100).
    const QPoint p = canvas()->mapFrom(this, widgetPos);
    return QPointF(invTransform(QwtPlot::xBottom, p.x()), invTransform(QwtPlot::yLeft, p.y()));
}

void TopViewWidget::watchWindow()
{
    // Keys go to the widget with the focus, which need not be the plan, so the view listens at the
    // window. On a move to another window the filter moves along.
    QWidget *top = window();
    if (top == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = top;
    top->installEventFilter(this);
}

bool TopViewWidget::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        watchWindow();
    return QwtPlot::event(event);
}

bool TopViewWidget::isMouseOver() const
{
    // A key event carries no mouse position, so the cursor is asked; the test covers axes and
    // titles as well as the canvas.
    return rect().contains(mapFromGlobal(QCursor::pos()));
}

bool TopViewWidget::handleKey(QKeyEvent *event)
{
    // True swallows the key. Control starts move mode only from an idle default mode, so a pan
    // isn't turned into a drag; its release ends move mode only when no drag runs, as
    // mouseReleaseEvent() does so later. Escape returns false and travels on.
    if (event->type() == QEvent::KeyPress) {
        if (event->key() == Qt::Key_Control) {
            if (m_mode->tag() == ZubSystem::Default && !m_mode->isInAction()) {
                // In this order: setMode() clears the flag, also when the button's signal calls it
                // again.
                setMode(ZubSystem::Move);
                m_moveHeldByControl = true;
                return true;
            }
        } else if (event->key() == Qt::Key_Escape) {
            m_mode->onEscape();
        }
    } else if (event->key() == Qt::Key_Control && m_mode->tag() == ZubSystem::Move && !m_mode->isInAction()) {
        setMode(ZubSystem::Default);
        return true;
    }
    return false;
}

bool TopViewWidget::eventFilter(QObject *watched, QEvent *event)
{
    const bool isKey = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    // Control held over the plan may be let go over another pane; move mode must not outlast it, or the next pan
    // would drag the object under the mouse. A drag goes on beyond the plan's edge, and Escape still cancels it.
    const bool controlReleased
        = event->type() == QEvent::KeyRelease && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Control;
    if (watched == m_watchedWindow && isKey && (isMouseOver() || controlReleased || m_mode->isInAction())
        && handleKey(static_cast<QKeyEvent *>(event)))
        return true;
    // A shortcut with Control may open a dialog (Ctrl+O), which then takes the key's release: move mode held by the
    // key ends when the window loses the keyboard, so that the next drag pans again.
    if (watched == m_watchedWindow && event->type() == QEvent::WindowDeactivate && m_moveHeldByControl
        && m_mode->tag() == ZubSystem::Move && !m_mode->isInAction())
        setMode(ZubSystem::Default);
    return QwtPlot::eventFilter(watched, event);
}

void TopViewWidget::mouseMoveEvent(QMouseEvent *event)
{
    // A message that opened during the pan or drag took its button's release: with no button held any more, the plan
    // or the object would follow the mouse until the next click. The press ends here as that release would end it.
    if (m_mode->isInAction() && event->buttons() == Qt::NoButton) {
        QMouseEvent release(QEvent::MouseButtonRelease, event->localPos(), event->windowPos(), event->screenPos(),
                            Qt::LeftButton, Qt::NoButton, event->modifiers());
        // Also returns to default mode, so the move below only hovers.
        mouseReleaseEvent(&release);
    }
    // Moves outside the canvas are dropped: a pan or drag waits at its last point there and goes
    // on when the mouse returns.
    if (!canvas()->geometry().contains(event->pos()))
        return;
    m_mode->onMouseMove(event);
    replot();
}

void TopViewWidget::mousePressEvent(QMouseEvent *event)
{
    if (!canvas()->geometry().contains(event->pos()))
        return;
    m_mode->onMousePress(event);
    replot();
}

void TopViewWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // There is no canvas test, so a drag ends wherever the button is let go. The mode finishes
    // first, because setMode() destroys the move mode and its mover with it; move mode thus lasts
    // for one press.
    m_mode->onMouseRelease(event);
    replot();
    setMode(ZubSystem::Default);
}

void TopViewWidget::mouseDoubleClickEvent(QMouseEvent *)
{
    QObject *object = currentlyHighlightedObject();
    if (auto *listener = qobject_cast<ListenerObject *>(object))
        emit listenerDoubleClicked(listener);
    else if (auto *system = qobject_cast<LoudspeakerSystemObject *>(object))
        emit deviceDoubleClicked(system);
}

void TopViewWidget::wheelEvent(QWheelEvent *event)
{
    const QPointF p = planPointAt(event->position().toPoint());
    // The zoom the scale limits let through: beyond a limit the plan under the mouse would slide away.
    const double previous = m_scale;
    // A wheel notch is usually 120 units, so it scales by 2 to the power 0.25, about 1.19; four
    // notches double the scale.
    setScaleLimited(previous * std::pow(2.0, event->angleDelta().y() / 480.0));
    const double factor = double(m_scale) / previous;
    QPointF next;
    for (const int axis : {int(QwtPlot::xBottom), int(QwtPlot::yLeft)}) {
        const QwtInterval interval = axisInterval(axis);
        const double c = axis == QwtPlot::xBottom ? p.x() : p.y();
        // Keeps c at its place: on an axis from 0 to 10 with c at 2 and factor 2, the centre
        // becomes 2 + (8 - 2) / 4 = 3.5. The new range 1 to 6 has c at a fifth of its width, as
        // before.
        const double shifted =
            c + ((interval.maxValue() - c) - (c - interval.minValue())) / (2.0 * factor);
        (axis == QwtPlot::xBottom ? next.rx() : next.ry()) = shifted;
    }
    m_centre = next;
    setAxisRanges();
    replot();
    event->accept();
}

void TopViewWidget::resizeEvent(QResizeEvent *event)
{
    // The base class lays out the canvas first. The scale and centre stay, so a larger view shows
    // more of the plan.
    QwtPlot::resizeEvent(event);
    setAxisRanges();
    replot();
}

void TopViewWidget::contextMenuEvent(QContextMenuEvent *event)
{
    // Built before the press is ended: with nothing highlighted there is no menu to take the
    // release, so a pan must go on.
    std::unique_ptr<QMenu> menu = buildContextMenu();
    if (!menu)
        return;
    // The menu opens on the press and takes the release of that button: end the pan or drag the press began, or
    // the plan or the object would follow the mouse with no button held once the menu has gone.
    if (m_mode->isInAction()) {
        QMouseEvent release(QEvent::MouseButtonRelease, event->pos(), event->globalPos(), Qt::RightButton, Qt::NoButton,
                            event->modifiers());
        mouseReleaseEvent(&release);
    }
    menu->exec(event->globalPos());
}
