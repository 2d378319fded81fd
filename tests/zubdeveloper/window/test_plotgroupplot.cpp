/*
 * Checks how a plot built from a list of curve ids creates, styles, fills and hides its curves.
 * Each test but the last names its ids through setCurves, then reaches the curves with curveForId
 * or itemsForId. Samples and visibility states go in by id, and both can show or hide a curve, so
 * the order of these calls decides what is seen. A recording subclass hooks into curve creation
 * and visibility changes to show that items added to an id follow its main curve.
 */
#include "modelgui/curveplotcurve.h"
#include "modelgui/palette.h"
#include "support/logcapture.h"
#include "zubdeveloper/window/plotgroupplot.h"

#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>

#include <cmath>
#include <limits>

namespace test_plotgroupplot {

namespace {

// Records the visibility hook and hands every id one extra curve, like plots with windows do.
class RecordingPlot : public PlotGroupPlot
{
public:
    explicit RecordingPlot(bool rightAxis)
        : PlotGroupPlot(QStringLiteral("level"), rightAxis)
    {
    }

    // Grows with each visibility change in call order; tests clear it between steps so that an
    // expectation covers just the latest setVisibilityState.
    QList<QPair<FullCurveId, bool>> hookCalls;
    // Filled while setCurves runs, for lookup by id; this class does not delete the curves.
    QHash<FullCurveId, QwtPlotCurve *> extras;

protected:
    void notifyCurveVisibilityChanged(const FullCurveId &id, bool visible) override
    {
        hookCalls.append(qMakePair(id, visible));
    }
    QList<QwtPlotCurve *> createAdditionalCurves(const FullCurveId &id) override
    {
        QwtPlotCurve *extra = createCurve(QPen(Qt::red));
        extras.insert(id, extra);
        // The returned curve joins the id's own one in itemsForId, which is why an id has two
        // items here and one in a plain plot.
        return {extra};
    }
};

// Ids shared by the tests. One that a test leaves out of setCurves serves as its unknown id, as
// IirOut1 does in the logging test.
const FullCurveId Measured(Zub::Measurement, FullCurveId::Input, 0);
const FullCurveId IirOut1(Zub::Iir, FullCurveId::Output, 1);
const FullCurveId FirOut0(Zub::Fir, FullCurveId::Output, 0);
const FullCurveId TotalOut0(Zub::Net, FullCurveId::Output, 0);
const FullCurveId RoomEqIn0(Zub::RoomEq, FullCurveId::Input, 0);

TEST(PlotGroupPlot, OneStyledTitledCurvePerId)
{
    PlotGroupPlot plot(QStringLiteral("SPL [dB]"), false);
    const QList<FullCurveId> ids {Measured, IirOut1, FirOut0, TotalOut0};
    plot.setCurves(ids);
    EXPECT_EQ(plot.axisTitle(QwtPlot::yLeft).text(), QStringLiteral("SPL [dB]"));
    EXPECT_EQ(plot.axisTitle(QwtPlot::xBottom).text(), QStringLiteral("frequency [Hz]"));
    // No samples are set yet, so the range of 20 to 20000 Hz comes from the plot itself and not
    // from data.
    EXPECT_EQ(plot.axisScaleDiv(QwtPlot::xBottom).lowerBound(), 20);
    EXPECT_EQ(plot.axisScaleDiv(QwtPlot::xBottom).upperBound(), 20000);
    EXPECT_FALSE(plot.axisEnabled(QwtPlot::yRight));
    for (const FullCurveId &id : ids) {
        QwtPlotCurve *curve = plot.curveForId(id);
        // Stops the test here on null, as the lines below dereference the curve.
        ASSERT_NE(curve, nullptr) << id.toString().toStdString();
        EXPECT_EQ(curve->plot(), &plot);
        EXPECT_EQ(curve->pen(), Palette::penByCurveId(id)) << id.toString().toStdString();
        EXPECT_EQ(curve->title().text(), Zub::legendName(id));
        EXPECT_TRUE(curve->isVisible());
        // A new curve is visible although it holds no points; it takes an explicit call with empty
        // samples to hide it.
        EXPECT_EQ(curve->dataSize(), 0u);
        // Without the gain axis filter responses stay unfilled on the left.
        EXPECT_EQ(curve->yAxis(), int(QwtPlot::yLeft));
        EXPECT_EQ(curve->brush().style(), Qt::NoBrush);
        EXPECT_EQ(plot.itemsForId(id), QList<QwtPlotCurve *> {curve});
    }
}

TEST(PlotGroupPlot, GainAxisFillsOnlyRelativeAmplitudes)
{
    PlotGroupPlot plot(QStringLiteral("SPL [dB]"), true);
    plot.setCurves({Measured, IirOut1, FirOut0, TotalOut0, RoomEqIn0});
    EXPECT_TRUE(plot.axisEnabled(QwtPlot::yRight));
    for (const FullCurveId &id : {Measured, IirOut1, FirOut0, TotalOut0, RoomEqIn0}) {
        const QwtPlotCurve *curve = plot.curveForId(id);
        // One predicate decides both axis and fill, so the expectations below hold for either kind
        // of id without listing which is which.
        const bool relative = Zub::isRelativeAmplitude(id);
        EXPECT_EQ(curve->yAxis(), int(relative ? QwtPlot::yRight : QwtPlot::yLeft)) << id.toString().toStdString();
        EXPECT_EQ(curve->brush().style() != Qt::NoBrush, relative) << id.toString().toStdString();
        if (relative) {
            EXPECT_EQ(curve->brush(), Palette::brushByCurveId(id));
        }
    }
}

TEST(PlotGroupPlot, EmptySamplesHideAndLaterSamplesShow)
{
    PlotGroupPlot plot(QStringLiteral("SPL [dB]"), false);
    plot.setCurves({Measured});
    QwtPlotCurve *curve = plot.curveForId(Measured);
    // Two empty lists count as samples that arrived empty, and that hides the curve.
    plot.setCurveSamples(Measured, {}, {});
    EXPECT_FALSE(curve->isVisible());
    plot.setCurveSamples(Measured, {100, 1000}, {80, 90});
    EXPECT_TRUE(curve->isVisible());
    EXPECT_EQ(curve->dataSize(), 2u);
    // The first list gives x and the second y, so index 1 pairs 1000 with 90.
    EXPECT_EQ(curve->sample(1), QPointF(1000, 90));

    // Samples show a curve even after it was switched off.
    plot.setVisibilityState({});
    EXPECT_FALSE(curve->isVisible());
    plot.setCurveSamples(Measured, {100}, {70});
    EXPECT_TRUE(curve->isVisible());
}

TEST(PlotGroupPlot, SamplesForAnUnknownIdAreIgnoredWithALogLine)
{
    PlotGroupPlot plot(QStringLiteral("SPL [dB]"), false);
    plot.setCurves({Measured});
    // Must exist before the call below, or the warning would be written before anything captures
    // it.
    LogCapture log;
    plot.setCurveSamples(IirOut1, {100}, {1});
    EXPECT_TRUE(log.contains(QtWarningMsg, IirOut1.toString()));
    // The ignored call must not create a curve for the id as a side effect.
    EXPECT_EQ(plot.curveForId(IirOut1), nullptr);
}

TEST(PlotGroupPlot, NonFiniteSamplesAreLeftOut)
{
    PlotGroupPlot plot(QStringLiteral("SPL [dB]"), false);
    plot.setCurves({Measured});
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A point goes if either coordinate is not finite: (200, inf), (300, nan), (nan, 10) and (500,
    // -inf) are dropped, and only (100, 80) stays.
    plot.setCurveSamples(Measured, {100, 200, 300, nan, 500}, {80, inf, nan, 10, -inf});
    QwtPlotCurve *curve = plot.curveForId(Measured);
    ASSERT_EQ(curve->dataSize(), 1u);
    EXPECT_EQ(curve->sample(0), QPointF(100, 80));
    const QRectF bounds = curve->boundingRect();
    // A single infinite or NaN value left in the data would spread into the bounds that scaling
    // and drawing work from.
    EXPECT_TRUE(std::isfinite(bounds.top()) && std::isfinite(bounds.bottom()));
    // Drawing it must finish.
    plot.resize(400, 300);
    // grab() paints the widget right away, even though it was never shown, so the drawing code
    // really runs here.
    EXPECT_FALSE(plot.grab().isNull());

    // Only non-finite points: nothing to draw, nothing to hang on.
    plot.setCurveSamples(Measured, {nan, inf}, {inf, nan});
    EXPECT_EQ(curve->dataSize(), 0u);
    EXPECT_FALSE(plot.grab().isNull());
}

TEST(PlotGroupPlot, VisibilityHookRunsOncePerChangedIdAndSwitchesAddedItems)
{
    RecordingPlot plot(false);
    plot.setCurves({Measured, IirOut1, FirOut0});
    // The main curve and the extra one from createAdditionalCurves.
    ASSERT_EQ(plot.itemsForId(IirOut1).size(), 2);

    // The state lists the ids to keep visible. Three were visible and one is named, so two change
    // and the hook runs twice, in an order the test leaves open.
    plot.setVisibilityState({Measured});
    using Call = QPair<FullCurveId, bool>;
    EXPECT_THAT(plot.hookCalls, ::testing::UnorderedElementsAre(Call(IirOut1, false), Call(FirOut0, false)));
    EXPECT_TRUE(plot.curveForId(Measured)->isVisible());
    EXPECT_TRUE(plot.extras.value(Measured)->isVisible());
    EXPECT_FALSE(plot.curveForId(IirOut1)->isVisible());
    EXPECT_FALSE(plot.extras.value(IirOut1)->isVisible());

    plot.hookCalls.clear();
    // The same state again changes no id, so the hook stays silent.
    plot.setVisibilityState({Measured});
    EXPECT_TRUE(plot.hookCalls.isEmpty());

    // Measured is already visible and IirOut1 stays hidden, which leaves one call, for FirOut0.
    plot.setVisibilityState({Measured, FirOut0});
    EXPECT_THAT(plot.hookCalls, ::testing::ElementsAre(Call(FirOut0, true)));
    EXPECT_TRUE(plot.extras.value(FirOut0)->isVisible());

    plot.hookCalls.clear();
    plot.setVisibilityState({});
    // IirOut1 was hidden before this step and so is not reported again.
    EXPECT_THAT(plot.hookCalls, ::testing::UnorderedElementsAre(Call(Measured, false), Call(FirOut0, false)));
    // Walks the curves attached to the plot, so main and extra curves are both covered.
    for (QwtPlotItem *item : plot.itemList(QwtPlotItem::Rtti_PlotCurve))
        EXPECT_FALSE(item->isVisible());
}

TEST(PlotGroupPlot, VisibilityOfAnEmptyPlotStillWorks)
{
    RecordingPlot plot(false);
    // No setCurves came before, so the named id has no curve whose visibility could change.
    plot.setVisibilityState({Measured});
    EXPECT_TRUE(plot.hookCalls.isEmpty());
}

} // namespace

} // namespace test_plotgroupplot
