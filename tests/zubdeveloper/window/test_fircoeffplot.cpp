/*
 * Checks the plot of FIR taps over time, in which each FIR output has a second curve for its
 * window function. Both curves are reached through the same curve id: setCurves() creates them,
 * the two sample setters fill them separately, and hiding the id hides both. Ids of other filters
 * get a plain curve and no window. The tests use the widget directly, without a project or a
 * preset.
 */
#include "modelgui/axisadjuster.h"
#include "modelgui/palette.h"
#include "support/logcapture.h"
#include "zubdeveloper/window/fircoeffplot.h"

#include <QDoubleSpinBox>

#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>

namespace {

const FullCurveId FirOut(int output)
{
    return FullCurveId(Zub::Fir, FullCurveId::Output, output);
}
const FullCurveId IirOut0(Zub::Iir, FullCurveId::Output, 0);

// The plot group's time base: the first tap at the pre-FIR delay, then one sample period per tap.
QVector<double> tapTimes(int taps, double rate, double preDelaySeconds)
{
    QVector<double> t(taps);
    // With 1024 taps at 48000 Hz and a delay of 0.002 s the first tap is at 2 ms and the last at 2
    // + 1023 / 48 = 23.3125 ms.
    for (int i = 0; i < taps; ++i)
        t[i] = preDelaySeconds * 1000 + i * 1000 / rate;
    return t;
}

TEST(FirCoeffPlot, OnlyFirIdsGetAWindow)
{
    FirCoeffPlot plot;
    plot.setCurves({FirOut(0), IirOut0, FirOut(1)});
    EXPECT_EQ(plot.axisTitle(QwtPlot::xBottom).text(), QStringLiteral("time [ms]"));
    EXPECT_EQ(plot.axisTitle(QwtPlot::yLeft).text(), QStringLiteral("amplitude"));
    EXPECT_EQ(plot.axisScaleDiv(QwtPlot::yLeft).interval(), QwtInterval(-1.1, 1.1));
    EXPECT_EQ(plot.windowCurve(IirOut0), nullptr);
    // Just the curve itself, whereas a FIR id also lists its window among its items.
    EXPECT_EQ(plot.itemsForId(IirOut0).size(), 1);
    for (int output : {0, 1}) {
        QwtPlotCurve *window = plot.windowCurve(FirOut(output));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->pen(), Palette::windowPenByCurveId(FirOut(output)));
        EXPECT_TRUE(window->title().isEmpty());
        EXPECT_TRUE(plot.itemsForId(FirOut(output)).contains(window));
    }
}

TEST(FirCoeffPlot, TapsSpanFromThePreFirDelay)
{
    FirCoeffPlot plot;
    plot.resize(600, 300);
    plot.setCurves({FirOut(0)});
    const QVector<double> times = tapTimes(1024, 48000, 0.002);
    // The heights do not matter here, only the time range that the samples cover.
    QVector<double> taps(1024, 0.0), window(1024, 1.0);
    taps[10] = 1;
    plot.setCurveSamples(FirOut(0), times, taps);
    plot.setWindowSamples(FirOut(0), times, window);
    const QRectF bounds = plot.curveForId(FirOut(0))->boundingRect();
    EXPECT_DOUBLE_EQ(bounds.left(), 2);
    EXPECT_DOUBLE_EQ(bounds.right(), 23.3125);
    // The time axis scales itself to the taps.
    const QwtInterval shown = plot.axisScaleDiv(QwtPlot::xBottom).interval();
    EXPECT_LE(shown.minValue(), 2);
    EXPECT_GE(shown.maxValue(), 23.3125);
    // The taps span 21.3125 ms. The limit leaves room for rounding to whole scale steps, but fails
    // if the axis keeps Qwt's default range of 0 to 1000.
    EXPECT_LT(shown.width(), 40);
    EXPECT_TRUE(plot.windowCurve(FirOut(0))->isVisible());
}

TEST(FirCoeffPlot, EmptyWindowHidesOnlyTheWindow)
{
    FirCoeffPlot plot;
    plot.setCurves({FirOut(0)});
    const QVector<double> times = tapTimes(8, 48000, 0);
    plot.setCurveSamples(FirOut(0), times, QVector<double>(8, 0.5));
    plot.setWindowSamples(FirOut(0), times, QVector<double>(8, 1));
    // The window had samples before, so it is the empty list that hides it and not a lack of data
    // from the start.
    plot.setWindowSamples(FirOut(0), times, {});
    EXPECT_FALSE(plot.windowCurve(FirOut(0))->isVisible());
    EXPECT_TRUE(plot.curveForId(FirOut(0))->isVisible());
}

TEST(FirCoeffPlot, HidingTheFirCurveHidesItsWindow)
{
    FirCoeffPlot plot;
    plot.setCurves({FirOut(0), FirOut(1)});
    // The list names what stays visible. Output 0 is left out, so its curve and its window both
    // go.
    plot.setVisibilityState({FirOut(1)});
    EXPECT_FALSE(plot.curveForId(FirOut(0))->isVisible());
    EXPECT_FALSE(plot.windowCurve(FirOut(0))->isVisible());
    EXPECT_TRUE(plot.windowCurve(FirOut(1))->isVisible());
}

TEST(FirCoeffPlot, WindowSamplesForIdsWithoutAWindowAreIgnored)
{
    FirCoeffPlot plot;
    plot.setCurves({IirOut0});
    LogCapture log;
    plot.setWindowSamples(IirOut0, {1}, {1});
    EXPECT_TRUE(log.contains(QtWarningMsg, IirOut0.toString()));
    // The samples must not end up in the filter's own curve for want of a window.
    EXPECT_EQ(plot.curveForId(IirOut0)->dataSize(), 0u);
}

TEST(FirCoeffPlot, LeftAxisAdjuster)
{
    FirCoeffPlot plot;
    AxisAdjuster *adjuster = plot.axisAdjuster();
    EXPECT_EQ(adjuster->loBox()->minimum(), -2);
    EXPECT_EQ(adjuster->hiBox()->maximum(), 2);
    EXPECT_DOUBLE_EQ(adjuster->loBox()->singleStep(), 0.01);
    EXPECT_EQ(adjuster->loBox()->decimals(), 2);
    // Both ends lie within the limits of the boxes, -2 and 2, so the axis takes the interval
    // unchanged in place of its initial -1.1 to 1.1.
    adjuster->setInterval(QwtInterval(-0.5, 0.75));
    EXPECT_EQ(plot.axisScaleDiv(QwtPlot::yLeft).interval(), QwtInterval(-0.5, 0.75));
}

} // namespace
