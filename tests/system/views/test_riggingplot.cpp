/*
 * Checks a Qwt plot that draws one loudspeaker array: when it redraws, which mounting marks each
 * perspective shows, and how its axis scales follow the canvas. A test creates systems through the
 * side view fixture, puts one into a plot, usually from makePlot, and reads back the plot's items,
 * scale bounds and texts. The systems belong to the fixture and the plot only points at them, so
 * the plot has to go first. Many plots here are never shown, which means that scales and layout
 * must also be right without a window on screen.
 */
#include "sideviewfixture.h"

#include "support/axislabels.h"
#include "support/desktopfont.h"
#include "system/views/riggingplot.h"
#include "system/views/riggingplotcontrol.h"
#include "system/views/speakersideplotitem.h"

#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_div.h>
#include <qwt_scale_map.h>
#include <qwt_text.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLocale>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

class RiggingPlotTest : public SideViewFixture
{
protected:
    QJsonArray pivot() const override { return QJsonArray {0.0, 0.0, -0.5}; }

    // The plot still points at a system of the fixture, so it is destroyed before the base class
    // takes the systems down.
    void TearDown() override
    {
        plot.reset();
        SideViewFixture::TearDown();
    }

    // Replaces the plot of an earlier call, so item pointers taken from that one are no longer
    // valid. The plot is sized but not shown, and the reference lets a caller chain
    // setSpeakerObject.
    RiggingPlot &makePlot(int width = 300, int height = 600)
    {
        plot = std::make_unique<RiggingPlot>();
        plot->resize(width, height);
        return *plot;
    }

    // Returns the visibility of the gravity marker and expects the chosen pin, the pins and the
    // line to agree with it. A mounting shown in part therefore fails the test here, whatever the
    // caller expects of the result.
    bool mountingShown() const
    {
        const bool shown = plot->gravityCentreMarker()->isVisible();
        EXPECT_EQ(plot->pinpointMarker()->isVisible(), shown);
        EXPECT_EQ(plot->pinPointsCurve()->isVisible(), shown);
        EXPECT_EQ(plot->mountingLine()->isVisible(), shown);
        return shown;
    }

    // Bounds in scale units, not pixels: first is the lower and second the upper one, so second
    // less first is the span in metres.
    std::pair<double, double> scale(int axis) const
    {
        const QwtScaleDiv &div = plot->axisScaleDiv(axis);
        return {div.lowerBound(), div.upperBound()};
    }

    std::unique_ptr<RiggingPlot> plot;
};

} // namespace

TEST_F(RiggingPlotTest, SettingTheSameSystemAgainDoesNothing)
{
    LoudspeakerSystemObject *system = addSystem(2, "hang", {{"H", 0}, {"K", 0}, {"K", 2}}, {0, 0, 0});
    makePlot();
    plot->setSpeakerObject(nullptr);
    EXPECT_EQ(plot->cabinetItem(), nullptr);
    plot->setSpeakerObject(system);
    SpeakerSidePlotItem *item = plot->cabinetItem();
    ASSERT_TRUE(item);
    // The frame is counted as well: H, K and K make 3.
    EXPECT_EQ(item->cabinetCount(), 3);
    plot->setSpeakerObject(system);
    // Compares addresses: the same item has to survive, not an equal one built anew.
    EXPECT_EQ(plot->cabinetItem(), item);
}

TEST_F(RiggingPlotTest, WatchedKeysRedraw)
{
    LoudspeakerSystemObject *system = addSystem(2, "hang", {{"H", 0}, {"K", 0}, {"K", 0}}, {0, 0, 0});
    makePlot().setSpeakerObject(system);
    QSignalSpy rebuilt(plot->cabinetItem(), &SpeakerSidePlotItem::speakerItemChanged);
    // Gain alters neither the shape nor the mounting, whether it is reported for the system or for
    // one component, so neither signal may rebuild the item.
    emit system->somethingChanged(QStringLiteral("ls.gain"));
    emit system->somethingChangedOnComponent(QStringLiteral("gain"), 1);
    EXPECT_EQ(rebuilt.count(), 0);

    const QPointF before = plot->gravityCentreMarker()->value();
    system->component(1)->set(QStringLiteral("mount_angle"), 10.0);
    // At least one, not exactly one: a single change may reach the plot by more than one signal.
    EXPECT_GE(rebuilt.count(), 1);
    EXPECT_NE(plot->gravityCentreMarker()->value(), before);
    // These signals are sent by hand with no value changed, so the plot has to react to the key
    // alone. The spy is cleared each time, or one working key would cover for the next.
    for (const char *key : {"ls.pinpoint", "ls.pos_z", "ls.cluster_setup", "calc.n_components_wo_baseframe"}) {
        rebuilt.clear();
        emit system->somethingChanged(QString::fromLatin1(key));
        EXPECT_GE(rebuilt.count(), 1) << key;
    }
}

TEST_F(RiggingPlotTest, PinMountingOnlyFromTheSide)
{
    LoudspeakerSystemObject *hanging = addSystem(2, "hang", {{"H", 0}, {"K", 0}, {"K", 0}}, {0, 0, 0});
    LoudspeakerSystemObject *standing = addSystem(3, "stand", {{"S", 0}, {"K", 0}}, {0, 0, 0});
    makePlot().setSpeakerObject(hanging);
    auto *control = new RiggingPlotControl(plot.get());
    auto *box = control->findChild<QComboBox *>("perspectiveBox");
    ASSERT_TRUE(box);
    EXPECT_TRUE(mountingShown());
    EXPECT_EQ(plot->pinPointsCurve()->dataSize(), 3u);
    EXPECT_EQ(plot->axisTitle(QwtPlot::yLeft).text(), "z [m]");

    struct Case
    {
        int index;
        bool mounting, grid;
        const char *yTitle;
    };
    // The side view already shows at the start, so index 0 comes last, where going back to it is a
    // real change. It also leaves the side view on for the checks after the loop, which would
    // otherwise find no mounting for any system.
    const Case cases[] = {{1, false, true, "e [m]"}, {2, false, false, ""}, {0, true, true, "z [m]"}};
    for (const Case &c : cases) {
        box->setCurrentIndex(c.index);
        EXPECT_EQ(plot->perspective(), RiggingPlot::Perspective(c.index));
        EXPECT_EQ(control->currentPerspective(), RiggingPlot::Perspective(c.index));
        EXPECT_EQ(mountingShown(), c.mounting) << c.index;
        EXPECT_EQ(plot->grid()->isVisible(), c.grid) << c.index;
        EXPECT_EQ(plot->axisTitle(QwtPlot::yLeft).text(), QString::fromLatin1(c.yTitle));
    }

    // A frame without pins, and then no system at all: nothing of the mounting stays on screen.
    plot->setSpeakerObject(standing);
    EXPECT_FALSE(mountingShown());
    plot->setSpeakerObject(hanging);
    // Hidden marks must come back with a frame that has pins, without a change of perspective.
    EXPECT_TRUE(mountingShown());
    plot->setSpeakerObject(nullptr);
    EXPECT_FALSE(mountingShown());
    EXPECT_EQ(plot->cabinetItem(), nullptr);
}

TEST_F(RiggingPlotTest, HeightLiftsTheSideViewOnly)
{
    // The two arrays differ in their height alone, 0 against 10 metres, so any difference between
    // their drawings comes from it.
    LoudspeakerSystemObject *low = addSystem(2, "hang", {{"H", 0}, {"K", 3}}, {0, 0, 0});
    LoudspeakerSystemObject *high = addSystem(3, "hang", {{"H", 0}, {"K", 3}}, {0, 0, 10});
    makePlot().setSpeakerObject(low);
    const QRectF lowSide = plot->cabinetItem()->boundingRect();
    const QPointF lowGravity = plot->gravityCentreMarker()->value();
    const QPointF lowPin = plot->pinPointsCurve()->sample(0);
    plot->setPerspective(RiggingPlot::Top);
    const QRectF lowTop = plot->cabinetItem()->boundingRect();

    // The system is exchanged while the plan shows. The side view asked for afterwards must be
    // that of the new system, not one kept from before.
    plot->setSpeakerObject(high);
    EXPECT_EQ(plot->cabinetItem()->boundingRect(), lowTop);
    plot->setPerspective(RiggingPlot::Side);
    const QRectF highSide = plot->cabinetItem()->boundingRect();
    // The y values of the rectangle grow upwards here, so top() is its smaller y and thus the
    // lower edge of the drawing in metres.
    EXPECT_NEAR(highSide.top() - lowSide.top(), 10.0, 1e-5);
    EXPECT_NEAR(highSide.left(), lowSide.left(), 1e-9);
    EXPECT_NEAR(plot->gravityCentreMarker()->value().y() - lowGravity.y(), 10.0, 1e-5);
    EXPECT_NEAR(plot->pinPointsCurve()->sample(0).y() - lowPin.y(), 10.0, 1e-5);
}

TEST_F(RiggingPlotTest, ScalesShowTheItemAtEqualScaleCentred)
{
    LoudspeakerSystemObject *system = addSystem(2, "sgl", {{"K", 0}}, {0, 0, 0});
    struct Case
    {
        int width, height;
    };
    // Tall: the item's width fills the x axis; wide: its height fills the y axis.
    for (const Case &c : {Case {300, 600}, Case {600, 150}}) {
        makePlot(c.width, c.height).setSpeakerObject(system);
        const QRectF r = plot->cabinetItem()->boundingRect();
        const auto x = scale(QwtPlot::xBottom);
        const auto y = scale(QwtPlot::yLeft);
        // The ranges in the proportion of the canvas, not of the whole plot with its scales.
        const double canvasRatio
            = std::abs(plot->canvasMap(QwtPlot::yLeft).pDist() / plot->canvasMap(QwtPlot::xBottom).pDist());
        // The pixel distances give the height of the canvas over its width. A canvas of 200 by 400
        // pixels has the ratio 2, so 1 metre across needs 2 metres up, and 2 / 1 / 2 gives 1. The
        // slack of 3 percent is for whole pixels.
        EXPECT_NEAR((y.second - y.first) / (x.second - x.first) / canvasRatio, 1.0, 0.03);
        EXPECT_NEAR((x.first + x.second) / 2, r.center().x(), 1e-9);
        EXPECT_NEAR((y.first + y.second) / 2, r.center().y(), 1e-9);
        EXPECT_TRUE(x.first <= r.left() + 1e-12 && x.second >= r.right() - 1e-12);
        // As y grows upwards, top() is compared with the lower bound and bottom() with the upper
        // one.
        EXPECT_TRUE(y.first <= r.top() + 1e-12 && y.second >= r.bottom() - 1e-12);
    }
    makePlot(300, 600).setSpeakerObject(system);
    const QRectF r = plot->cabinetItem()->boundingRect();
    // Precondition of the two checks below: an item less than twice as high as wide is limited by
    // its width in this tall plot, so the x range ends exactly at its edges. A higher item would
    // leave room at the sides.
    ASSERT_LT(r.height(), 2 * r.width());
    EXPECT_NEAR(scale(QwtPlot::xBottom).first, r.left(), 1e-9);
    EXPECT_NEAR(scale(QwtPlot::xBottom).second, r.right(), 1e-9);

    // A collapsed splitter leaves the scales as they were.
    plot->resize(0, 600);
    // A widget that is not shown gets its resize event later, so the scales are updated by a
    // direct call, now with no width to divide by.
    plot->updateAxisScales();
    EXPECT_NEAR(scale(QwtPlot::xBottom).second, r.right(), 1e-9);
}

// Frame H's outer pins stand beside its drawing (pins from -0.2 to 0.4, drawing from 0 to 0.4 across): the scales
// take in every pin, the chosen one and the gravity centre too, or the mounting runs off the plot and the report.
TEST_F(RiggingPlotTest, PinMountingStaysOnThePlot)
{
    LoudspeakerSystemObject *automatic = addSystem(2, "hang", {{"H", 0}, {"K", 0}, {"K", 4}}, {0, 0, 3});
    LoudspeakerSystemObject *manual = addSystem(3, "hang", {{"H", 0}, {"K", 0}}, {0, 0, 0});
    // Fixes the mounting to the pin with index 0, while the first system keeps the pin chosen for
    // it.
    manual->set(QStringLiteral("ls.is_manual_pinpoint"), true);
    manual->set(QStringLiteral("ls.pinpoint"), 0);
    struct Case
    {
        LoudspeakerSystemObject *system;
        int width, height;
    };
    // Each system appears in a tall and in a wide plot, so that the mounting is checked with
    // little room on either axis.
    const Case cases[] = {{automatic, 300, 600}, {automatic, 600, 150}, {manual, 300, 600}, {manual, 600, 150}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("system %1, %2x%3").arg(c.system->myId()).arg(c.width).arg(c.height).toStdString());
        makePlot(c.width, c.height).setSpeakerObject(c.system);
        ASSERT_TRUE(mountingShown());
        QVector<QPointF> points {plot->gravityCentreMarker()->value(), plot->pinpointMarker()->value()};
        for (size_t i = 0; i < plot->pinPointsCurve()->dataSize(); ++i)
            points << plot->pinPointsCurve()->sample(int(i));
        // The gravity centre, the chosen pin and the three pins of frame H. The count also keeps
        // the loop below from passing on an empty curve.
        ASSERT_EQ(points.size(), 5);
        const auto x = scale(QwtPlot::xBottom);
        const auto y = scale(QwtPlot::yLeft);
        for (const QPointF &p : points) {
            EXPECT_TRUE(p.x() >= x.first - 1e-9 && p.x() <= x.second + 1e-9)
                << p.x() << " in " << x.first << ".." << x.second;
            EXPECT_TRUE(p.y() >= y.first - 1e-9 && p.y() <= y.second + 1e-9)
                << p.y() << " in " << y.first << ".." << y.second;
        }
        // Still a metre as long across as up.
        const double canvasRatio
            = std::abs(plot->canvasMap(QwtPlot::yLeft).pDist() / plot->canvasMap(QwtPlot::xBottom).pDist());
        EXPECT_NEAR((y.second - y.first) / (x.second - x.first) / canvasRatio, 1.0, 0.03);
    }
}

// A metre is as long across as up on the canvas, which is the plot less its scales: on screen and in the hidden plot
// that the report's picture renders (a sized widget that is never shown), or the cabinets and their splay are drawn
// stretched.
TEST_F(RiggingPlotTest, CanvasShowsAMetreEquallyLongAcrossAndUp)
{
    // One frame and four cabinets with angles of 0, 2, 4 and 6 degrees, so the array is curved and
    // a stretched drawing would distort its splay.
    QVector<QPair<QString, double>> components {{"H", 0}};
    for (int c = 0; c < 4; ++c)
        components.append({QStringLiteral("K"), 2.0 * c});
    LoudspeakerSystemObject *hang = addSystem(21, "hang", components, {0, 0, 0});
    LoudspeakerSystemObject *single = addSystem(22, "sgl", {{"K", 0}}, {0, 0, 0});
    ASSERT_TRUE(hang && single);
    struct Case
    {
        LoudspeakerSystemObject *system;
        RiggingPlot::Perspective perspective;
        QSize size;
        bool shown;
    };
    const Case cases[] = {{hang, RiggingPlot::Side, {300, 600}, false},
                          {hang, RiggingPlot::Side, {220, 600}, true},
                          {hang, RiggingPlot::Top, {600, 150}, true},
                          {single, RiggingPlot::Oblique, {300, 600}, false},
                          {single, RiggingPlot::Side, {300, 600}, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 %3").arg(c.size.width()).arg(c.size.height()).arg(c.shown).toStdString());
        plot = std::make_unique<RiggingPlot>();
        // Fixes minimum and maximum alike, so that showing the window cannot change the size the
        // case asks for.
        plot->setFixedSize(c.size);
        // Set before there is a system, unlike in the other tests: the perspective has to hold
        // until the system comes.
        plot->setPerspective(c.perspective);
        plot->setSpeakerObject(c.system);
        if (c.shown) {
            plot->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(plot.get()));
            // Lets resize and layout events still in the queue run before the canvas maps are
            // read.
            QCoreApplication::processEvents();
        } else {
            // What the renderer does with a plot that was never shown.
            plot->updateLayout();
        }
        const QwtScaleMap x = plot->canvasMap(QwtPlot::xBottom);
        const QwtScaleMap y = plot->canvasMap(QwtPlot::yLeft);
        // Each quotient is in pixels per metre, for example 150 pixels over 1.5 metres is 100. The
        // absolute values are needed because pixels count downwards while the y scale grows
        // upwards.
        EXPECT_NEAR(std::abs(x.pDist() / x.sDist()) / std::abs(y.pDist() / y.sDist()), 1.0, 0.03);
    }
}

// In the designer the plot starts about 220 pixels wide beside the top view, and its splitters may change that: for
// arrays of every length, the labels of both scales stay apart at every size.
TEST_F(RiggingPlotTest, AxisLabelsStandApartAtEverySize)
{
    const TestSupport::DesktopFont desktopFont;
    for (int cabinets = 1; cabinets <= 9; ++cabinets) {
        QVector<QPair<QString, double>> components {{"H", 0}};
        for (int c = 0; c < cabinets; ++c)
            components.append({QStringLiteral("K"), 2.0 * c});
        // The systems of earlier rounds stay in the fixture, so each length takes an id of its
        // own, 11 to 19.
        LoudspeakerSystemObject *system = addSystem(10 + cabinets, "hang", components, {0, 0, 0});
        makePlot(220, 600).setSpeakerObject(system);
        plot->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(plot.get()));
        for (const QSize &size : {QSize(160, 600), QSize(220, 600), QSize(300, 600), QSize(220, 400)}) {
            plot->resize(size);
            // The resize must have reached the plot before the labels are compared, or they would
            // still be those of the previous size.
            QCoreApplication::processEvents();
            plot->replot();
            for (int axis : {QwtPlot::xBottom, QwtPlot::yLeft})
                EXPECT_TRUE(TestSupport::axisLabelsApart(plot.get(), axis))
                    << cabinets << " cabinets, " << size.width() << "x" << size.height() << ", axis " << axis;
        }
    }
}

TEST_F(RiggingPlotTest, TrackerReadsSectionCoordinates)
{
    // Keeps the current default locale for the end of the test. The expected texts have a decimal
    // point, which another locale might write as a comma.
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    // No system is set: the tracker text depends on the perspective and the position alone.
    makePlot();
    const struct
    {
        RiggingPlot::Perspective perspective;
        const char *text;
    } cases[] = {{RiggingPlot::Side, "d = 1.25 m | z = -3.00 m"},
                 {RiggingPlot::Top, "d = 1.25 m | e = -3.00 m"},
                 {RiggingPlot::Oblique, ""}};
    for (const auto &c : cases) {
        plot->setPerspective(c.perspective);
        EXPECT_EQ(plot->picker()->trackerTextF(QPointF(1.25, -3)).text(), QString::fromLatin1(c.text));
    }
    QLocale::setDefault(saved);
}
