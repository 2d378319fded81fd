/*
 * Drives the top view with synthetic mouse, wheel, key and context menu events and checks the
 * plan's scale and centre, the picking of items, the modes, dragging and the colour bar. The base
 * fixture's helpers turn plan points into widget pixels and remember the held button, so a test
 * reads as a sequence of user actions. Derived fixtures add a crowded plan for picking and a
 * single system already in move mode for dragging. Objects reach the view through the models: a
 * test adds them, reloads or updates the models, and makes the view before or after. The last test
 * writes a screenshot on request.
 */
#include "modelgui/axisadjuster.h"
#include "modelgui/palette.h"
#include "system/model/zubsystemtrafos.h"
#include "system/views/listenerobjectmover.h"
#include "system/views/loudspeakerplotitem.h"
#include "system/views/mappingdata.h"
#include "system/views/positionplotitem.h"
#include "system/views/speakermover.h"
#include "system/views/topviewplotcontrol.h"

#include "topviewfixture.h"
#include "support/eventloop.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <functional>

#include <qwt_plot_canvas.h>

namespace {

class TopViewWidgetTest : public TopViewFixture
{
protected:
    void SetUp() override
    {
        TopViewFixture::SetUp();
        makeEngine();
    }

    // The widget pixel of a plan point.
    QPoint pixelOf(const QPointF &p) const
    {
        // transform() gives canvas coordinates, while the events are sent to the view, hence the
        // mapping. Rounding to a whole pixel moves the point by up to half a pixel, 0.05 m at 10
        // pixels a metre; tests that compare positions allow for that.
        const QPoint canvasPixel(qRound(view->transform(QwtPlot::xBottom, p.x())),
                                 qRound(view->transform(QwtPlot::yLeft, p.y())));
        return view->canvas()->mapTo(view.get(), canvasPixel);
    }
    void mouse(QEvent::Type type, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton)
    {
        // As in Qt's own events, the held buttons are those after the event: none after a release,
        // the pressed one after a press. A move reports what the last press left in m_buttons,
        // which is how the view can tell a drag from a hover.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                         : type == QEvent::MouseMove         ? m_buttons
                                                                             : Qt::MouseButtons(button);
        if (type == QEvent::MouseButtonPress)
            m_buttons = button;
        if (type == QEvent::MouseButtonRelease)
            m_buttons = Qt::NoButton;
        // A move has no button that caused it, so button() is NoButton even during a drag; only
        // buttons() tells of the one held.
        QMouseEvent event(type, pos, view->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
    }
    // A left drag from a plan point, the mouse over it first as a user's would be.
    void drag(const QPointF &from, const QPoint &by)
    {
        // The start pixel is worked out once. A pan shifts the plan during the drag, so converting
        // the plan point again would give another pixel.
        const QPoint start = pixelOf(from);
        mouse(QEvent::MouseMove, start);
        mouse(QEvent::MouseButtonPress, start);
        mouse(QEvent::MouseMove, start + by);
        mouse(QEvent::MouseButtonRelease, start + by);
    }
    // A right press opens the context menu at once; the menu takes the release, and is closed without a choice.
    void contextMenu(const QPoint &pos)
    {
        // A menu running its own event loop keeps sendEvent() from returning, so a timer has to
        // close it. The timer repeats every millisecond, as its first ticks may come before the
        // popup is shown.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        });
        closer.start(1);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->mapToGlobal(pos), Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
        // The view gets no release for the press that opened the menu, so the moves that follow
        // must report no button held.
        m_buttons = Qt::NoButton;
    }
    // With the mouse over the plan, or away from it over another pane.
    void key(QEvent::Type type, int code, bool overView = true)
    {
        // A key event carries no mouse position, so the real cursor is placed first. The point
        // (-50, -50) lies outside the view, beyond its top left corner.
        QCursor::setPos(view->mapToGlobal(overView ? view->rect().center() : QPoint(-50, -50)));
        QKeyEvent event(type, code, Qt::NoModifier);
        QApplication::sendEvent(view->window(), &event);
    }
    QwtInterval xRange() const { return view->axisInterval(QwtPlot::xBottom); }
    QwtInterval yRange() const { return view->axisInterval(QwtPlot::yLeft); }
    ScenarioPlotItem *itemOf(const AbstractPersistentObject *object) const { return view->itemForObject(object); }

private:
    Qt::MouseButtons m_buttons = Qt::NoButton;
};

TEST_F(TopViewWidgetTest, AFreshViewSpansATenthOfItsPixelsInMetres)
{
    makeView(800, 600);
    // 800 pixels at 10 pixels a metre are 80 m, half on either side of the origin; 600 pixels give
    // 60 m in the same way.
    EXPECT_EQ(xRange(), QwtInterval(-40, 40));
    EXPECT_EQ(yRange(), QwtInterval(-30, 30));
    EXPECT_EQ(view->axisTitle(QwtPlot::xBottom).text(), "x [m]");
    EXPECT_EQ(view->axisTitle(QwtPlot::yLeft).text(), "y [m]");
    EXPECT_EQ(view->splLimits(), QwtInterval(70, 120));
    EXPECT_EQ(view->plotControl()->pos(), QPoint(5, 5));
    EXPECT_EQ(view->mode(), ZubSystem::Default);
    auto *canvas = qobject_cast<QwtPlotCanvas *>(view->canvas());
    ASSERT_TRUE(canvas);
    // With ImmediatePaint off, replot() schedules an update instead of repainting at once, so
    // several replots in one turn of the event loop can share one paint.
    EXPECT_FALSE(canvas->testPaintAttribute(QwtPlotCanvas::ImmediatePaint));
}

TEST_F(TopViewWidgetTest, ZoomingStopsAtAThousandAndATenthPixelPerMetre)
{
    makeView();
    // From 10 pixels a metre, 21 steps of 1.25 already pass 1000 (1.25^21 is about 108), so the
    // rest of the 60 push against the limit.
    for (int i = 0; i < 60; ++i)
        view->zoomByFactor(1.25);
    EXPECT_FLOAT_EQ(view->scale(), 1000.0f);
    for (int i = 0; i < 100; ++i)
        view->zoomByFactor(0.8);
    EXPECT_FLOAT_EQ(view->scale(), 0.1f);
    // At 0.1 pixel a metre, 800 pixels span 8000 m.
    EXPECT_NEAR(xRange().width(), 8000.0, 1.0);
}

TEST_F(TopViewWidgetTest, AWheelNotchKeepsThePlanPointUnderTheMouse)
{
    makeView();
    // Both points lie off the centre of the view. At the centre, a zoom that ignored the mouse
    // would pass as well.
    for (const QPoint &pos : {QPoint(600, 150), QPoint(200, 400)}) {
        for (const int delta : {120, -120, 240}) {
            const QPointF before = view->planPointAt(pos);
            QWheelEvent wheel(QPointF(pos), QPointF(view->mapToGlobal(pos)), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view.get(), &wheel);
            const QPointF after = view->planPointAt(pos);
            EXPECT_NEAR(after.x(), before.x(), 1e-3) << delta;
            EXPECT_NEAR(after.y(), before.y(), 1e-3) << delta;
        }
    }
    // The scale grows by 2^(delta / 480). The three deltas add up to 240 and are sent at two
    // points, 480 in all, so the scale doubles from 10 to 20; one notch of 120 is a factor of
    // about 1.19.
    EXPECT_NEAR(view->scale(), 10.0 * std::pow(2.0, 480.0 / 480.0), 1e-3);
}

TEST_F(TopViewWidgetTest, AWheelNotchBeyondAZoomLimitLeavesThePlanWhereItIs)
{
    makeView();
    const QPoint pos(600, 150);
    const struct
    {
        double toolBarFactor;
        int delta;
    } cases[] = {{1.25, 120}, {0.8, -120}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.delta);
        // A hundred steps reach either limit from any scale between them: 1.25^100 is about 5e9,
        // while the whole range from 0.1 to 1000 is a factor of 10^4.
        for (int i = 0; i < 100; ++i)
            view->zoomByFactor(c.toolBarFactor);
        // Scale, centre and the point under the mouse are taken at the limit. If the centre were
        // shifted for the factor asked instead of the one applied, the plan would slip at every
        // further notch though the scale stays put.
        const float limit = view->scale();
        const QPointF centre = view->centre();
        const QPointF before = view->planPointAt(pos);
        QWheelEvent wheel(QPointF(pos), QPointF(view->mapToGlobal(pos)), QPoint(), QPoint(0, c.delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &wheel);
        EXPECT_EQ(view->scale(), limit);
        // Within a pixel.
        const double metresPerPixel = 1.0 / limit;
        // The tolerance depends on the limit: 0.001 m at 1000 pixels a metre, but 10 m at 0.1.
        EXPECT_NEAR(view->centre().x(), centre.x(), metresPerPixel);
        EXPECT_NEAR(view->centre().y(), centre.y(), metresPerPixel);
        const QPointF after = view->planPointAt(pos);
        EXPECT_NEAR(after.x(), before.x(), metresPerPixel);
        EXPECT_NEAR(after.y(), before.y(), metresPerPixel);
    }
}

// A fit has no zoom limits: a plan kilometres wide is fitted below the least scale, two metres on a large canvas above
// the greatest. Zooming from there goes the way asked.
TEST_F(TopViewWidgetTest, AZoomAfterAFitBeyondAZoomLimitGoesTheWayAsked)
{
    addSystems({System(2, "Near", "SA", {Component("A")}, QVector3D(0, 0, 4)),
                System(3, "Far", "SA", {Component("A")}, QVector3D(0, 0, 4))});
    manager->reloadModels();
    // In a case, a toolBarFactor of 0 means that the wheel is used with wheelDelta. System 3
    // stands at 20 km or on top of system 2, which makes the plan either very wide or only 2.1 m
    // across with the margin.
    const struct
    {
        const char *what;
        QSize size;
        bool farSystem;
        double toolBarFactor;
        int wheelDelta;
    } cases[] = {
        {"zoom out of a plan 20 km wide", QSize(800, 600), true, 0.8, 0},
        {"wheel out of a plan 20 km wide", QSize(800, 600), true, 0, -120},
        {"zoom into two metres on 2400 pixels", QSize(2400, 2400), false, 1.25, 0},
        {"wheel into two metres on 2400 pixels", QSize(2400, 2400), false, 0, 120},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        systemById(3)->set(QStringLiteral("ls.pos_x"), c.farSystem ? 20000.0 : 0.0);
        makeView(c.size.width(), c.size.height());
        view->fitToScenario();
        const float fitted = view->scale();
        // Makes sure that the case really starts beyond a limit. The wide plan gives about 800 /
        // 20002 = 0.04 pixel a metre, the small one up to 2400 / 2.1, about 1143.
        ASSERT_TRUE(c.farSystem ? fitted < 0.1f : fitted > 1000.0f) << fitted;
        if (c.toolBarFactor > 0) {
            view->zoomByFactor(c.toolBarFactor);
        } else {
            const QPoint pos = view->rect().center();
            QWheelEvent wheel(QPointF(pos), QPointF(view->mapToGlobal(pos)), QPoint(), QPoint(0, c.wheelDelta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view.get(), &wheel);
        }
        // Clamping 0.04 to the least scale of 0.1 would enlarge the plan on a zoom out, and
        // clamping 1143 to 1000 would shrink it on a zoom in. Staying at the fitted scale is
        // allowed, so equality passes.
        if (c.farSystem)
            EXPECT_LE(view->scale(), fitted);
        else
            EXPECT_GE(view->scale(), fitted);
    }
}

TEST_F(TopViewWidgetTest, FittingAnEmptyProjectShowsTwoMetresAroundTheOrigin)
{
    makeView();
    // Moves the scale away from its starting value, so the fit has something to change.
    view->zoomByFactor(3);
    view->fitToScenario();
    EXPECT_EQ(view->centre(), QPointF(0, 0));
    const QSize canvas = view->canvas()->size();
    // Two metres have to fit both ways, so the shorter side of the canvas decides.
    EXPECT_FLOAT_EQ(view->scale(), float(std::min(canvas.width() / 2.0, canvas.height() / 2.0)));
}

TEST_F(TopViewWidgetTest, FittingShowsEveryObjectWithAMetreToSpare)
{
    addSystems({System(2, "Main", "SA", {Component("A")}, QVector3D(5, 3, 4))});
    addRectangle(20, "Stalls", QPointF(-10, -4), 8, 6);
    manager->reloadModels();
    makeView();
    view->fitToScenario();
    // Bound (-10, -4) to (5.1, 3.1), grown by a metre.
    EXPECT_NEAR(view->centre().x(), -2.45, 1e-9);
    EXPECT_NEAR(view->centre().y(), -0.45, 1e-9);
    const QSize canvas = view->canvas()->size();
    // The grown bound is 15.1 + 2 = 17.1 m wide and 7.1 + 2 = 9.1 m high. The smaller of the two
    // scales is the one at which both sides fit.
    EXPECT_FLOAT_EQ(view->scale(), float(std::min(canvas.width() / 17.1, canvas.height() / 9.1)));
}

TEST_F(TopViewWidgetTest, TheScenarioBoundOfOneSystemIsATenthOfAMetreSquare)
{
    EXPECT_TRUE(ZubSystem::computeScenarioBoundingRect(manager.get()).isNull());
    addSystems({System(2, "Main", "SA", {Component("A")}, QVector3D(5, 3, 4))});
    // The square starts at the system's position and reaches 0.1 m up in x and y, which is where
    // the 5.1 and 3.1 in the bound of the fit test come from.
    EXPECT_EQ(ZubSystem::computeScenarioBoundingRect(manager.get()), QRectF(5, 3, 0.1, 0.1));
}

// Two systems on one spot over a listener position, all inside the outline band of an area.
class TopViewPickingTest : public TopViewWidgetTest
{
protected:
    void SetUp() override
    {
        TopViewWidgetTest::SetUp();
        addSystems({System(2, "Left", "SA", {Component("A")}, QVector3D(0, 0, 4)),
                    System(3, "Right", "SA", {Component("A")}, QVector3D(0, 0, 4)),
                    System(4, "Far", "SA", {Component("A")}, QVector3D(20, 0, 4))});
        addListener(10, 0, "Desk", QPointF(0, -3));
        addListener(11, 0, "Lone", QPointF(-20, 10));
        // The rectangle covers x from 0.5 to 10.5 and y from -10 to 10, so its left edge passes
        // half a metre beside the two systems and the "Desk" pin.
        addRectangle(20, "Stalls", QPointF(0.5, -10), 10, 20);
        manager->reloadModels();
        makeView();
    }
};

TEST_F(TopViewPickingTest, TheTopmostItemWinsAndOfEqualZTheFirstInItemOrder)
{
    const QList<std::shared_ptr<ScenarioPlotItem>> items = view->scenarioItems();
    ASSERT_EQ(items.size(), 3 + 2 + 1);
    // Loudspeakers first, then positions, then areas.
    EXPECT_EQ(items[0]->z(), 30);
    EXPECT_EQ(items[3]->z(), 29);
    EXPECT_EQ(items[5]->z(), 20);
    // Which of systems 2 and 3 comes first in the item list is looked up, not assumed; the rule
    // under test is only that the first of them wins.
    const ScenarioPlotItem *firstOnTheSpot = nullptr;
    for (const auto &item : items) {
        if (item.get() == itemOf(systemById(2)) || item.get() == itemOf(systemById(3))) {
            firstOnTheSpot = item.get();
            break;
        }
    }

    struct Case
    {
        const char *what;
        QPointF point;
        const ScenarioPlotItem *expected;
    };
    // The points peel the stack from the top. At (0, -2.5) the systems are 2.5 m away, leaving the
    // pin and the edge; (0.5, -8) is 5 m from the pin and leaves the edge. The point (6, 0) is 4.5
    // m or more from any side, and an area is picked by its outline alone.
    const Case cases[] = {
        {"two systems, a pin and an area edge: a system, the first", QPointF(0, 0), firstOnTheSpot},
        {"pin and area edge", QPointF(0, -2.5), itemOf(listener<ListenerPosition>(10))},
        {"area edge only", QPointF(0.5, -8), itemOf(listener<ListenerAreaObject>(20))},
        {"a lone system", QPointF(20, 0), itemOf(systemById(4))},
        {"a lone pin", QPointF(-20, 11), itemOf(listener<ListenerPosition>(11))},
        {"inside the area, far from its outline", QPointF(6, 0), nullptr},
        {"nothing at all", QPointF(-30, -20), nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(view->findItemAtPosition(c.point).get(), c.expected) << c.what;
}

TEST_F(TopViewPickingTest, HoveringHighlightsAndADoubleClickOpensTheObject)
{
    QSignalSpy devices(view.get(), &TopViewWidget::deviceDoubleClicked);
    QSignalSpy listenersClicked(view.get(), &TopViewWidget::listenerDoubleClicked);
    // The move has to come first: hovering sets the highlighted object that the double click below
    // is expected to open.
    mouse(QEvent::MouseMove, pixelOf(QPointF(20, 0)));
    EXPECT_TRUE(itemOf(systemById(4))->isHighlighted());
    EXPECT_EQ(view->currentlyHighlightedObject(), systemById(4));
    EXPECT_EQ(view->canvas()->cursor().shape(), Qt::ArrowCursor);
    mouse(QEvent::MouseButtonDblClick, pixelOf(QPointF(20, 0)));
    ASSERT_EQ(devices.count(), 1);
    EXPECT_EQ(devices.last().at(0).value<DeviceObject *>(), systemById(4));

    // Hovering the pin must also take the highlight off the system, so that one object at a time
    // is highlighted.
    mouse(QEvent::MouseMove, pixelOf(QPointF(-20, 11)));
    EXPECT_FALSE(itemOf(systemById(4))->isHighlighted());
    mouse(QEvent::MouseButtonDblClick, pixelOf(QPointF(-20, 11)));
    ASSERT_EQ(listenersClicked.count(), 1);
    EXPECT_EQ(listenersClicked.last().at(0).value<ListenerObject *>(), listener<ListenerPosition>(11));

    mouse(QEvent::MouseMove, pixelOf(QPointF(-30, -20)));
    EXPECT_EQ(view->currentlyHighlightedObject(), nullptr);
    EXPECT_TRUE(view->buildContextMenu() == nullptr);
}

TEST_F(TopViewPickingTest, TheContextMenuOffersTheHoveredItemsActionsAfterASeparator)
{
    mouse(QEvent::MouseMove, pixelOf(QPointF(20, 0)));
    std::unique_ptr<QMenu> menu = view->buildContextMenu();
    ASSERT_TRUE(menu);
    // The separator comes first, ahead of the item's own actions. A system contributes its mute
    // action; the pin further down has none, which leaves the separator alone.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_TRUE(menu->actions().at(0)->isSeparator());
    EXPECT_EQ(menu->actions().at(1), systemById(4)->muteAction());

    mouse(QEvent::MouseMove, pixelOf(QPointF(-20, 11)));
    menu = view->buildContextMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_TRUE(menu->actions().at(0)->isSeparator());
}

TEST_F(TopViewPickingTest, TheCurrentObjectIsMarkedAndForgottenWhenItIsDestroyed)
{
    ListenerPosition *desk = listener<ListenerPosition>(10);
    view->setCurrentObject(desk);
    auto *deskItem = static_cast<PositionPlotItem *>(itemOf(desk));
    EXPECT_TRUE(deskItem->isCurrent());

    // The row is deleted in the database and updateCache() lets the model notice. No event loop
    // turns inside a test body, so deferred deletes are run by hand before the view is asked for
    // its current object.
    exec("DELETE FROM listener_object WHERE id = 10");
    listeners()->updateCache();
    TestSupport::drainDeferredDeletes();
    EXPECT_EQ(view->currentObject(), nullptr);

    LoudspeakerSystemObject *far = systemById(4);
    view->setCurrentObject(far);
    EXPECT_TRUE(static_cast<LoudspeakerPlotItem *>(itemOf(far))->isCurrent());
    view->setCurrentObject(nullptr);
    EXPECT_FALSE(static_cast<LoudspeakerPlotItem *>(itemOf(far))->isCurrent());
}

// The editors are made before the view, so they hear of a new or reloaded object first and make it current before
// the view has an item for it.
TEST_F(TopViewWidgetTest, AnObjectMadeCurrentBeforeItsItemIsMarkedWhenTheItemComes)
{
    addRectangle(20, "Stalls", QPointF(0, 0), 4, 4);
    manager->reloadModels();
    DevicesModel *devices = manager->devicesModel();
    // The context object of the connections below. When it goes out of scope the lambdas are
    // disconnected, so changes to the models during teardown no longer reach them.
    QObject editor;
    const auto makeCurrent
        = [this](AbstractPersistentObjectsModel *model, int row) { view->setCurrentObject(model->object(row)); };
    // Slots run in the order they were connected, so connecting before makeView() puts these
    // lambdas ahead of the view's own. They use view, which makeView() has to set before a model
    // changes again.
    QObject::connect(listeners(), &QAbstractItemModel::rowsInserted, &editor,
                     [&](const QModelIndex &, int first) { makeCurrent(listeners(), first); });
    QObject::connect(devices, &QAbstractItemModel::rowsInserted, &editor,
                     [&](const QModelIndex &, int first) { makeCurrent(devices, first); });
    QObject::connect(listeners(), &QAbstractItemModel::modelReset, &editor, [&] { makeCurrent(listeners(), 0); });
    makeView();

    // addListenerObject() returns an id, which has to be turned into a row before the model can
    // hand out the object.
    const auto newListener
        = [this](int type) { return listeners()->object(listeners()->rowById(listeners()->addListenerObject(type))); };
    struct Case
    {
        const char *what;
        std::function<AbstractPersistentObject *()> add;
    };
    // The additions are functions so that each runs inside the loop below, with its item checked
    // before the next object becomes current.
    const Case cases[] = {
        {"a new listener position", [&] { return newListener(0); }},
        {"a new rectangular area", [&] { return newListener(1); }},
        {"a new annular sector", [&] { return newListener(5); }},
        {"a new loudspeaker system",
         [&] { return devices->object(devices->rowById(devices->addSpeakerSystem("SA", "Main"))); }},
        {"the first area of a reloaded project",
         [&] {
             manager->reloadModels();
             return listeners()->object(0);
         }},
    };
    for (const Case &c : cases) {
        AbstractPersistentObject *object = c.add();
        ASSERT_NE(object, nullptr) << c.what;
        ASSERT_EQ(view->currentObject(), object) << c.what;
        ScenarioPlotItem *item = itemOf(object);
        ASSERT_NE(item, nullptr) << c.what;
        // Areas and icons each have their own isCurrent(). IconPlotItem covers the items of
        // systems and of listener positions, so two casts serve all five cases.
        if (auto *area = dynamic_cast<ListenerAreaPlotItem *>(item))
            EXPECT_TRUE(area->isCurrent()) << c.what;
        else
            EXPECT_TRUE(dynamic_cast<IconPlotItem *>(item)->isCurrent()) << c.what;
    }
}

TEST_F(TopViewPickingTest, ControlSwitchesToMoveModeOnlyWhileNotPanning)
{
    const QPoint empty = pixelOf(QPointF(-30, -20));
    // A left press on an empty spot in default mode starts a pan, and Control must not change the
    // mode in the middle of it.
    mouse(QEvent::MouseButtonPress, empty);
    key(QEvent::KeyPress, Qt::Key_Control);
    EXPECT_EQ(view->mode(), ZubSystem::Default);
    mouse(QEvent::MouseButtonRelease, empty);

    key(QEvent::KeyPress, Qt::Key_Control);
    EXPECT_EQ(view->mode(), ZubSystem::Move);
    EXPECT_TRUE(view->plotControl()->moveButton()->isChecked());
    key(QEvent::KeyRelease, Qt::Key_Control);
    EXPECT_EQ(view->mode(), ZubSystem::Default);
    EXPECT_FALSE(view->plotControl()->moveButton()->isChecked());
}

TEST_F(TopViewPickingTest, ReleasingControlDuringADragKeepsMoveModeUntilTheButtonIsReleased)
{
    key(QEvent::KeyPress, Qt::Key_Control);
    const QPoint far = pixelOf(QPointF(20, 0));
    mouse(QEvent::MouseMove, far);
    mouse(QEvent::MouseButtonPress, far);
    // The key goes up before the button. Leaving move mode here would cut the drag short, so the
    // change waits for the button's release.
    key(QEvent::KeyRelease, Qt::Key_Control);
    EXPECT_EQ(view->mode(), ZubSystem::Move);
    mouse(QEvent::MouseMove, far + QPoint(30, 0));
    mouse(QEvent::MouseButtonRelease, far + QPoint(30, 0));
    EXPECT_EQ(view->mode(), ZubSystem::Default);
    // 30 pixels at 10 pixels a metre are 3 m, so the system ends near x = 23; 20.5 is passed
    // clearly whatever the rounding.
    EXPECT_GT(systemById(4)->pos().x(), 20.5f);
}

TEST_F(TopViewPickingTest, ControlLetGoAwayFromThePlanEndsMoveMode)
{
    LoudspeakerSystemObject *far = systemById(4);
    key(QEvent::KeyPress, Qt::Key_Control);
    ASSERT_EQ(view->mode(), ZubSystem::Move);
    // Held over the plan, let go over another pane.
    key(QEvent::KeyRelease, Qt::Key_Control, false);
    EXPECT_EQ(view->mode(), ZubSystem::Default);
    EXPECT_FALSE(view->plotControl()->moveButton()->isChecked());

    // Back over the plan, a drag from the system pans and leaves the system where it is.
    drag(QPointF(20, 0), QPoint(40, 0));
    EXPECT_EQ(far->pos(), QVector3D(20, 0, 4));
}

// Control held over the plan for a shortcut that opens a dialog (Ctrl+O): the dialog takes the key's release.
TEST_F(TopViewPickingTest, ControlLetGoInAnotherWindowEndsMoveMode)
{
    LoudspeakerSystemObject *far = systemById(4);
    QApplication::setActiveWindow(view->window());
    // Activation is granted by the window system and may arrive later, so the test waits for it
    // before relying on which window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
    key(QEvent::KeyPress, Qt::Key_Control);
    ASSERT_EQ(view->mode(), ZubSystem::Move);
    {
        // The block destroys the dialog before the view's window is activated again, as when a
        // user closes it.
        QDialog dialog;
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // The release goes to the dialog, and none is sent to the view's window afterwards, yet
        // move mode must be over when the user comes back.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &release);
    }
    QApplication::setActiveWindow(view->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
    EXPECT_EQ(view->mode(), ZubSystem::Default);
    EXPECT_FALSE(view->plotControl()->moveButton()->isChecked());

    drag(QPointF(20, 0), QPoint(40, 0));
    EXPECT_EQ(far->pos(), QVector3D(20, 0, 4));
}

// Move mode chosen on the tool bar is no key held: it outlasts a visit to another window.
TEST_F(TopViewPickingTest, MoveModeFromTheToolBarOutlastsAnotherWindow)
{
    QApplication::setActiveWindow(view->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
    // Same visit to a dialog as in the test above, but the mode comes from the button, so the view
    // has to remember which of the two started it.
    view->plotControl()->moveButton()->click();
    ASSERT_EQ(view->mode(), ZubSystem::Move);
    {
        QDialog dialog;
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    QApplication::setActiveWindow(view->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
    EXPECT_EQ(view->mode(), ZubSystem::Move);
}

TEST_F(TopViewPickingTest, APressInDefaultModePansAndNeverSelects)
{
    LoudspeakerSystemObject *far = systemById(4);
    const QPoint start = pixelOf(QPointF(20, 0));
    const QPointF before = view->planPointAt(start);
    mouse(QEvent::MouseMove, start);
    mouse(QEvent::MouseButtonPress, start);
    // Two moves, because the offsets are both measured from the press: a pan that added them up
    // would end at 150 pixels instead of 100.
    mouse(QEvent::MouseMove, start + QPoint(50, 0));
    mouse(QEvent::MouseMove, start + QPoint(100, 20));
    EXPECT_EQ(view->currentObject(), nullptr);
    EXPECT_EQ(far->pos(), QVector3D(20, 0, 4));
    // The plan point grabbed stays under the mouse.
    const QPointF after = view->planPointAt(start + QPoint(100, 20));
    EXPECT_NEAR(after.x(), before.x(), 0.05);
    EXPECT_NEAR(after.y(), before.y(), 0.05);
    // Dragging the plan 100 pixels to the right moves the visible centre about 10 m to the left.
    EXPECT_LT(view->centre().x(), 0.0);
    mouse(QEvent::MouseButtonRelease, start + QPoint(100, 20));
    EXPECT_EQ(view->mode(), ZubSystem::Default);
}

TEST_F(TopViewPickingTest, AContextMenuEndsThePanOrDragItsPressBegan)
{
    LoudspeakerSystemObject *far = systemById(4);
    for (const bool moveMode : {false, true}) {
        SCOPED_TRACE(moveMode ? "move mode" : "default mode");
        // The pixels are worked out again in each pass, since an earlier pass may have moved the
        // plan.
        const QPoint start = pixelOf(QPointF(20, 0));
        const QPoint empty = pixelOf(QPointF(-30, -20));
        if (moveMode)
            key(QEvent::KeyPress, Qt::Key_Control);
        ASSERT_EQ(view->mode(), moveMode ? ZubSystem::Move : ZubSystem::Default);
        mouse(QEvent::MouseMove, start);
        ASSERT_EQ(view->currentlyHighlightedObject(), far);
        const QPointF centre = view->centre();
        // The right button is used in both modes: whatever its press began, a pan or a drag, has
        // to end when the menu takes over.
        mouse(QEvent::MouseButtonPress, start, Qt::RightButton);
        contextMenu(start);
        // The mouse goes on with no button held.
        mouse(QEvent::MouseMove, start + QPoint(60, 30));
        EXPECT_EQ(view->centre(), centre);
        EXPECT_EQ(far->pos(), QVector3D(20, 0, 4));
        // Move mode ends with the drag although Control is still down; the key's release below
        // only tidies up for the rest of the test.
        EXPECT_EQ(view->mode(), ZubSystem::Default);
        if (moveMode)
            key(QEvent::KeyRelease, Qt::Key_Control);
        // A click ends whatever the menu left running.
        mouse(QEvent::MouseButtonPress, empty);
        mouse(QEvent::MouseButtonRelease, empty);
        // Puts the system back, so that a failed expectation in this pass does not upset the next
        // one.
        far->set(QStringLiteral("ls.pos_x"), 20.0);
        far->set(QStringLiteral("ls.pos_y"), 0.0);
    }
}

TEST_F(TopViewWidgetTest, MoversWriteTheDisplacementFromTheStartAndCancelRestoresIt)
{
    addSystems({System(2, "Main", "SA", {Component("A")}, QVector3D(5, 5, 4))});
    addRectangle(20, "Stalls", QPointF(1, 2), 4, 4);
    manager->reloadModels();
    LoudspeakerSystemObject *system = systemById(2);
    ListenerAreaObject *area = listener<ListenerAreaObject>(20);

    // The second argument is the plan point grabbed, which need not be the object's position. From
    // (2, 3) to (4, 3) is a displacement of (2, 0), so the system goes from (5, 5) to (7, 5) and
    // does not jump to the mouse.
    SpeakerMover speaker(system, QPointF(2, 3));
    speaker.moveTo(QPointF(4, 3));
    EXPECT_EQ(system->get("ls.pos_x").toDouble(), 7.0);
    EXPECT_EQ(system->get("ls.pos_y").toDouble(), 5.0);
    speaker.cancel();
    EXPECT_EQ(system->pos(), QVector3D(5, 5, 4));

    ListenerObjectMover listenerMover(area, QPointF(0, 0));
    listenerMover.moveTo(QPointF(-1.5, 2));
    // The x displacement is -1.5, and 1 - 1.5 = -0.5. This value is exact in a float too, so pos()
    // can be compared with it directly below.
    EXPECT_EQ(area->get("pos_x").toDouble(), -0.5);
    EXPECT_EQ(area->get("pos_y").toDouble(), 6.0);
    listenerMover.finish();
    EXPECT_EQ(area->pos().x(), -0.5f);
}

TEST_F(TopViewWidgetTest, ADragKeepsThePositionsDigitsAndEscapeRestoresThemExactly)
{
    addSystems({System(2, "Main", "SA", {Component("A")}, QVector3D(5, 5, 4))});
    addRectangle(20, "Stalls", QPointF(1, 2), 4, 4);
    manager->reloadModels();
    // Positions typed with digits no float holds.
    const struct
    {
        AbstractPersistentObject *object;
        QString xKey;
        QString yKey;
        // A factory, because a mover takes the start position when it is made and the digits are
        // only written inside the loop.
        std::function<std::unique_ptr<AbstractMover>()> mover;
    } cases[] = {
        {systemById(2), "ls.pos_x", "ls.pos_y",
         [this] { return std::make_unique<SpeakerMover>(systemById(2), QPointF(0, 0)); }},
        {listener<ListenerAreaObject>(20), "pos_x", "pos_y",
         [this] { return std::make_unique<ListenerObjectMover>(listener<ListenerAreaObject>(20), QPointF(0, 0)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.xKey.toStdString());
        c.object->set(c.xKey, 5.3);
        c.object->set(c.yKey, -2.7);
        const std::unique_ptr<AbstractMover> mover = c.mover();
        mover->moveTo(QPointF(2, 0));
        // Compared exactly on purpose. Read through the float vector of pos(), 5.3 would become
        // 5.3000002 and a drag or a cancel would write that back, so the movers have to start from
        // the stored double.
        EXPECT_EQ(c.object->get(c.xKey).toDouble(), 5.3 + 2.0);
        EXPECT_EQ(c.object->get(c.yKey).toDouble(), -2.7);
        mover->cancel();
        EXPECT_EQ(c.object->get(c.xKey).toDouble(), 5.3);
        EXPECT_EQ(c.object->get(c.yKey).toDouble(), -2.7);
    }
}

// One system at (5, 5) with move mode already on. The plan is at half its first scale, where the
// grab point (2, 3) is 15 pixels left of the system and 10 below it.
class TopViewMoveTest : public TopViewWidgetTest
{
protected:
    void SetUp() override
    {
        TopViewWidgetTest::SetUp();
        addSystems({System(2, "Main", "SA", {Component("A")}, QVector3D(5, 5, 4))});
        manager->reloadModels();
        makeView();
        // 5 pixels a metre: (2, 3) lies inside the system's icon.
        view->zoomByFactor(0.5);
        view->setMode(ZubSystem::Move);
        system = systemById(2);
    }
    // Grabs the system at (2, 3) and drags it to (4, 3), the button held.
    void grabAndDrag()
    {
        const QPoint press = pixelOf(QPointF(2, 3));
        // The hover comes before the press, because a press in move mode takes hold of the
        // highlighted object.
        mouse(QEvent::MouseMove, press);
        mouse(QEvent::MouseButtonPress, press);
        mouse(QEvent::MouseMove, pixelOf(QPointF(4, 3)));
        // Guards the tests that use this helper: without a real displacement, a later check that
        // the position was restored would prove nothing. The button stays down, so the caller has
        // to end the drag.
        ASSERT_NE(system->pos(), QVector3D(5, 5, 4));
    }
    LoudspeakerSystemObject *system = nullptr;
};

TEST_F(TopViewMoveTest, DraggingASystemWritesItsPositionAtEveryMove)
{
    const QPoint press = pixelOf(QPointF(2, 3));
    const QPoint to = pixelOf(QPointF(4, 3));
    mouse(QEvent::MouseMove, press);
    ASSERT_EQ(view->currentlyHighlightedObject(), system);
    mouse(QEvent::MouseButtonPress, press);
    EXPECT_EQ(view->canvas()->cursor().shape(), Qt::ClosedHandCursor);
    mouse(QEvent::MouseMove, to);
    // The expected displacement is taken from the pixels actually used, as both ends were rounded
    // to whole ones; this lets the stored position be compared to double precision.
    const QPointF moved = view->planPointAt(to) - view->planPointAt(press);
    EXPECT_DOUBLE_EQ(system->get("ls.pos_x").toDouble(), 5.0 + moved.x());
    EXPECT_DOUBLE_EQ(system->get("ls.pos_y").toDouble(), 5.0 + moved.y());
    // Against the round numbers 0.2 m is allowed: at 5 pixels a metre each end can be off by half
    // a pixel, 0.1 m.
    EXPECT_NEAR(system->get("ls.pos_x").toDouble(), 7.0, 0.2);
    EXPECT_NEAR(system->get("ls.pos_y").toDouble(), 5.0, 0.2);
    // The item followed through the map.
    EXPECT_NEAR(static_cast<LoudspeakerPlotItem *>(itemOf(system))->position().x(), 5.0 + moved.x(), 1e-4);
    mouse(QEvent::MouseButtonRelease, to);
    // Move mode lasts for one drag here; releasing the button returns the view to default mode.
    EXPECT_EQ(view->mode(), ZubSystem::Default);
    EXPECT_NEAR(system->pos().x(), 7.0f, 0.2f);
}

TEST_F(TopViewMoveTest, EscapeRestoresThePositionKeepsMoveModeAndTheReleaseWritesNothing)
{
    grabAndDrag();
    key(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_EQ(system->pos(), QVector3D(5, 5, 4));
    EXPECT_EQ(view->mode(), ZubSystem::Move);
    EXPECT_EQ(view->canvas()->cursor().shape(), Qt::OpenHandCursor);

    // The spy is made after Escape, so the write that restores the position is not counted. What
    // it must not see is a write from the still held button.
    QSignalSpy changes(system, &AbstractPersistentObject::somethingChanged);
    mouse(QEvent::MouseMove, pixelOf(QPointF(8, 8)));
    mouse(QEvent::MouseButtonRelease, pixelOf(QPointF(8, 8)));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(view->mode(), ZubSystem::Default);
}

TEST_F(TopViewMoveTest, EscapeCancelsADragThatWentBeyondThePlan)
{
    grabAndDrag();
    // The button is still held with the mouse beyond the plan's edge.
    key(QEvent::KeyPress, Qt::Key_Escape, false);
    EXPECT_EQ(system->pos(), QVector3D(5, 5, 4));
    mouse(QEvent::MouseButtonRelease, QPoint(-50, -50));
    EXPECT_EQ(system->pos(), QVector3D(5, 5, 4));
    EXPECT_EQ(view->mode(), ZubSystem::Default);
}

// A message that opens during a pan or drag (a verification or a device failure ending meanwhile) takes the release
// of its button; the mouse then comes back over the plan with no button held.
TEST_F(TopViewMoveTest, APressWhoseReleaseWentElsewhereEndsAtTheNextMoveWithoutAButton)
{
    // Built by hand because mouse() would report the left button as still held, m_buttons having
    // seen no release.
    const auto moveWithoutButton = [this](const QPoint &pos) {
        QMouseEvent event(QEvent::MouseMove, pos, view->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
    };
    grabAndDrag();
    // A lost release counts as a drop, not as a cancel: the system keeps the place it had reached
    // and does not return to (5, 5).
    const QVector3D dropped = system->pos();
    QSignalSpy changes(system, &AbstractPersistentObject::somethingChanged);
    moveWithoutButton(pixelOf(QPointF(10, 10)));
    // The first move without a button ends the drag; the second shows that nothing is left
    // running.
    moveWithoutButton(pixelOf(QPointF(-10, 8)));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(system->pos(), dropped);
    EXPECT_EQ(view->mode(), ZubSystem::Default);

    // A pan alike: the plan stays where the pan left it.
    const QPoint empty = pixelOf(QPointF(-30, -30));
    mouse(QEvent::MouseMove, empty);
    mouse(QEvent::MouseButtonPress, empty);
    mouse(QEvent::MouseMove, empty + QPoint(20, 10));
    const QPointF centre = view->centre();
    // The jump of 60 by 30 pixels from the last pan position would be plain to see in the centre
    // if the pan were still following the mouse.
    moveWithoutButton(empty + QPoint(80, 40));
    EXPECT_EQ(view->centre(), centre);
    EXPECT_EQ(system->pos(), dropped);
}

TEST_F(TopViewMoveTest, APressOverNothingStartsNothingAndTheReleaseEndsMoveMode)
{
    const QPoint empty = pixelOf(QPointF(-30, -30));
    mouse(QEvent::MouseMove, empty);
    // Move mode with nothing highlighted: the press has no object to take hold of, yet its release
    // still uses up the mode.
    QSignalSpy changes(system, &AbstractPersistentObject::somethingChanged);
    mouse(QEvent::MouseButtonPress, empty);
    mouse(QEvent::MouseMove, empty + QPoint(20, 20));
    mouse(QEvent::MouseButtonRelease, empty + QPoint(20, 20));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(view->mode(), ZubSystem::Default);
}

class TopViewColourBarTest : public TopViewWidgetTest
{
protected:
    // The colour bar is the plot's right hand axis, so it is shown exactly when that axis is
    // enabled.
    bool barShown() const { return view->axisEnabled(QwtPlot::yRight); }
};

TEST_F(TopViewColourBarTest, TheBarShowsOnlyWhileTheSimulationRunsAndAnAreaExists)
{
    makeView();
    EXPECT_EQ(view->axisTitle(QwtPlot::yRight).text(), "SPL [dB]");
    EXPECT_FALSE(barShown());
    // Each condition is tried without the other, first the simulation without an area, then an
    // area without the simulation, before both hold.
    engine->setActive(true);
    EXPECT_FALSE(barShown()) << "no area yet";
    engine->setActive(false);

    addRectangle(20, "Stalls", QPointF(0, 0), 10, 10);
    // The view already exists here, so the area reaches it through the change in the model, not
    // through the items built with the view.
    listeners()->updateCache();
    EXPECT_FALSE(barShown()) << "the simulation is off";
    engine->setActive(true);
    EXPECT_TRUE(barShown());
    EXPECT_EQ(view->axisInterval(QwtPlot::yRight), QwtInterval(70, 120));
}

TEST_F(TopViewColourBarTest, LimitsEditedOnTheBarRecolourEveryArea)
{
    addRectangle(20, "Stalls", QPointF(0, 0), 10, 10);
    addRectangle(21, "Balcony", QPointF(0, 20), 10, 5);
    manager->reloadModels();
    makeView();
    engine->setActive(true);
    QSignalSpy limits(view.get(), &TopViewWidget::splLimitsChanged);
    // The lower limit goes first, from 70 to 60, then the upper from 120 to 100; the lower limit
    // stays below the upper one throughout.
    view->splAdjuster()->loBox()->setValue(60);
    view->splAdjuster()->hiBox()->setValue(100);
    // The number of signals for two edits is left open. Only the last one has to carry both
    // limits.
    ASSERT_GE(limits.count(), 1);
    EXPECT_EQ(limits.last().at(0).value<QwtInterval>(), QwtInterval(60, 100));
    EXPECT_EQ(view->splLimits(), QwtInterval(60, 100));
    const auto areas = view->areaItems();
    ASSERT_EQ(areas.size(), 2);
    // The limits live in each area's own raster data as its z interval, so they are checked area
    // by area; a missed one would be coloured on another scale than the bar shows.
    for (const auto &area : areas)
        EXPECT_EQ(area->data()->interval(Qt::ZAxis), QwtInterval(60, 100));
    EXPECT_EQ(view->axisInterval(QwtPlot::yRight), QwtInterval(60, 100));
}

} // namespace

namespace {

// With QUORLIN_SHOT_DIR set (run under Xvfb), draws a project of two systems, a listener position, a rectangle and
// an annular sector with the simulation on and an area hovered, and writes the view to topview.png there.
TEST_F(TopViewWidgetTest, WritesAScreenshotWhenAsked)
{
    const QString folder = qEnvironmentVariable("QUORLIN_SHOT_DIR");
    // In an ordinary run the variable is unset and the test is reported as skipped before it
    // touches anything.
    if (folder.isEmpty())
        GTEST_SKIP() << "QUORLIN_SHOT_DIR is not set";
    addSystems({System(2, "Left", "SA", {Component("A")}, QVector3D(-8, -18, 4), 280),
                System(3, "Right", "SA", {Component("A")}, QVector3D(8, -18, 4), 260)});
    addListener(10, 0, "FOH", QPointF(0, 4), 1.2, 270, "#c03030");
    addRectangle(20, "Stalls", QPointF(-12, -12), 24, 12);
    addAnnularSector(21, "Balcony", QPointF(0, -16), 4.0, 90, 80, 14, 26, "#30a050");
    manager->reloadModels();
    startEngine();
    // The style sheet belongs to the application and would outlast this test, so the old one is
    // kept and put back after the picture is taken.
    const QString styleSheet = qApp->styleSheet();
    qApp->setStyleSheet(Palette::buildApplicationStylesheet());
    makeView(800, 600);
    view->plotControl()->signalBox()->setCurrentText("Simulation On");
    // The rectangle reaches from x = -12 to 12 and from y = -12 to 0, so (12, -6) is the middle of
    // its right edge; areas are picked by their outline.
    const QPoint hover = pixelOf(QPointF(12, -6));
    // Sent straight to the canvas, in canvas coordinates, unlike the events of mouse(). The hover
    // therefore has to work when the canvas is the widget that receives the move.
    QMouseEvent move(QEvent::MouseMove, view->canvas()->mapFrom(view.get(), hover), view->mapToGlobal(hover),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->canvas(), &move);
    ASSERT_EQ(view->currentlyHighlightedObject(), listener<ListenerAreaObject>(20));
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            for (const auto &item : view->areaItems()) {
                // An area is finished when its grid holds all 200 by 200 = 40000 values and its
                // watcher has no calculation running; a picture taken earlier could miss colours.
                if (item->data()->valueMatrix().size() != 200 * 200 || item->watcher()->isRunning())
                    return false;
            }
            return true;
        },
        TestSupport::WillHappenMs));
    // Lets events still queued after the last calculation take effect before the view is grabbed.
    QCoreApplication::processEvents();
    const bool saved = view->grab().save(QDir(folder).filePath("topview.png"));
    qApp->setStyleSheet(styleSheet);
    EXPECT_TRUE(saved);
}

} // namespace
