/*
 * Checks how the phase plot turns received phase samples into drawn ones. Samples go in through
 * setCurveSamples for ids that setCurves has named, and are cached per curve. Totals and sums are
 * drawn shifted by the control's offset and wrapped onto the axis; measurements are drawn as
 * received. The offset is set by hand, or in automatic mode it follows the smallest latency of the
 * outputs whose curves hold samples, so visibility, cached samples, the output set and latency
 * reports together decide it. The expectations read the curves and the control back after such
 * calls.
 */
#include "support/logcapture.h"
#include "zubdeveloper/window/phaseplot.h"
#include "zubdeveloper/window/phaseplotcontrol.h"

#include <QCheckBox>
#include <QDoubleSpinBox>

#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>

namespace {

const FullCurveId TotalOut(int output)
{
    return FullCurveId(Zub::Net, FullCurveId::Output, output);
}
const FullCurveId SumIn0(Zub::Sum, FullCurveId::Input, 0);
const FullCurveId TotalIn0(Zub::Net, FullCurveId::Input, 0);
const FullCurveId Measured(Zub::Measurement, FullCurveId::Input, 0);

// Reads what is drawn, after shifting and wrapping, not what was received. A curve without samples
// gives an empty vector, and value(0) on that is 0 instead of a failure, which is why the shifted
// cases below expect non-zero values.
QVector<double> yOf(const QwtPlotCurve *curve)
{
    QVector<double> y;
    for (size_t i = 0; i < curve->dataSize(); ++i)
        y.append(curve->sample(int(i)).y());
    return y;
}

TEST(PhasePlot, AxesAndControl)
{
    PhasePlot plot;
    EXPECT_EQ(plot.axisTitle(QwtPlot::yLeft).text(), QString::fromUtf8("phase [°]"));
    // The axis is fixed to one full turn, the range that drawn phases are wrapped into.
    EXPECT_EQ(plot.axisScaleDiv(QwtPlot::yLeft).interval(), QwtInterval(-180, 180));
    PhasePlotControl *control = plot.control();
    EXPECT_EQ(control->parentWidget(), plot.canvas());
    // The box's range and its two decimals also bound the automatic offset: further down, a
    // latency of 1500 ends as 999 and 2.346 as 2.35.
    EXPECT_EQ(control->offsetBox()->minimum(), 0);
    EXPECT_EQ(control->offsetBox()->maximum(), 999);
    EXPECT_EQ(control->offsetBox()->decimals(), 2);
    EXPECT_EQ(control->offsetBox()->value(), 0);
    EXPECT_FALSE(control->isAutoPhase());
}

TEST(PhasePlot, OffsetShiftsOnlyProcessedCurves)
{
    // An offset in milliseconds adds 360 * frequency * offset / 1000 degrees, and the sum is
    // wrapped into -180 (included) to 180 (excluded). For 1 ms at 500 Hz that is 180 degrees, so
    // -90 is drawn at 90; for 2.5 ms at 100 Hz it is 90 degrees, so 0 is drawn at 90.
    struct Case
    {
        double offset;
        double frequency;
        double phase;
        double drawn; // for a processed curve
    } const cases[] = {
        {0, 1000, 180, -180}, // re-wrapped even without an offset
        {0, 1000, -180, -180},
        {0, 1000, 45, 45},
        {1, 1000, -90, -90}, // one full turn
        {1, 500, -90, 90},
        {2.5, 100, 0, 90},
        {0, 1000, -200, 160}, // received outside the axis: still wrapped onto it
    };
    for (const Case &c : cases) {
        PhasePlot plot;
        plot.setCurves({TotalOut(0), SumIn0, Measured});
        // The offset is in place before the samples arrive, so setCurveSamples itself has to apply
        // it. The next test takes the opposite order.
        plot.control()->setOffset(c.offset);
        EXPECT_EQ(plot.phaseOffset(), c.offset);
        for (const FullCurveId &id : {TotalOut(0), SumIn0, Measured})
            plot.setCurveSamples(id, {c.frequency}, {c.phase});
        EXPECT_NEAR(yOf(plot.curveForId(TotalOut(0))).value(0), c.drawn, 1e-9) << c.offset << " " << c.frequency;
        EXPECT_NEAR(yOf(plot.curveForId(SumIn0)).value(0), c.drawn, 1e-9);
        EXPECT_EQ(yOf(plot.curveForId(Measured)).value(0), c.phase); // measurements never shift
    }
}

TEST(PhasePlot, ChangingTheOffsetRedrawsFromTheReceivedSamples)
{
    PhasePlot plot;
    plot.setCurves({TotalOut(0)});
    plot.setCurveSamples(TotalOut(0), {500, 1000}, {-90, -90});
    // At 500 Hz 1 ms is half a turn, at 1000 Hz a full one, so only the first point moves. Going
    // back to 0 must restore -90 for both: a redraw that started from the drawn values would leave
    // the first at 90.
    plot.control()->setOffset(1);
    EXPECT_EQ(yOf(plot.curveForId(TotalOut(0))), (QVector<double> {90, -90}));
    plot.control()->setOffset(0);
    EXPECT_EQ(yOf(plot.curveForId(TotalOut(0))), (QVector<double> {-90, -90}));
}

TEST(PhasePlot, EmptySamplesAndHidingDropTheCache)
{
    PhasePlot plot;
    plot.setCurves({TotalOut(0), Measured});
    plot.setCurveSamples(TotalOut(0), {100}, {10});
    plot.setCurveSamples(Measured, {100}, {10});
    EXPECT_TRUE(plot.hasCachedSamples(TotalOut(0)));
    // Empty samples mean that the curve has nothing to draw: the cached ones are dropped and the
    // curve is hidden, without a change of the visibility state.
    plot.setCurveSamples(TotalOut(0), {}, {});
    EXPECT_FALSE(plot.hasCachedSamples(TotalOut(0)));
    EXPECT_FALSE(plot.curveForId(TotalOut(0))->isVisible());

    // The set names the curves to be shown in full, so leaving Measured out hides it and drops its
    // samples.
    plot.setVisibilityState({TotalOut(0)});
    EXPECT_FALSE(plot.hasCachedSamples(Measured));
    // Showing again waits for new samples; a redraw meanwhile hides the curve.
    plot.setVisibilityState({TotalOut(0), Measured});
    plot.refreshCurve(Measured);
    EXPECT_FALSE(plot.curveForId(Measured)->isVisible());
}

TEST(PhasePlot, UnknownIdsAreIgnoredWithALogLine)
{
    PhasePlot plot;
    plot.setCurves({Measured});
    LogCapture log;
    // Output 4 was not among the ids given to setCurves. Its samples must not enter the cache,
    // where they could later count for the automatic offset.
    plot.setCurveSamples(TotalOut(4), {100}, {10});
    EXPECT_FALSE(plot.hasCachedSamples(TotalOut(4)));
    EXPECT_TRUE(log.contains(QtWarningMsg, TotalOut(4).toString()));
}

TEST(PhasePlot, AutomaticOffsetFollowsTheSmallestLatency)
{
    struct Case
    {
        const char *name;
        // The curves that are given samples. A curve without samples has no say in the automatic
        // offset.
        QList<FullCurveId> cached;
        QList<int> fedOutputs; // empty: outputs 0..2
        // Reported latency in milliseconds by output index; an output missing here counts as 0
        // once it takes part.
        QHash<int, double> latencies;
        double expected;
    };
    const QHash<int, double> latencies {{0, 5}, {1, 3}, {2, 7}};
    // The result is the minimum over the outputs taking part. Output 2 alone gives 7, but together
    // with the input's total, which stands for the outputs it feeds, min(5, 3, 7) gives 3. With
    // outputs 2 and 5 fed, the latencies of 1 on outputs 0 and 1 are left out and min(7, 6) gives
    // 6.
    const Case cases[] = {
        {"output 2 only", {TotalOut(2)}, {}, latencies, 7},
        {"input total stands for all outputs", {TotalOut(2), TotalIn0}, {}, latencies, 3},
        {"outputs 0 and 1", {TotalOut(0), TotalOut(1)}, {}, {{0, 4}, {1, 6}}, 4},
        {"never reported counts 0", {TotalOut(0), TotalOut(1)}, {}, {{0, 4}}, 0},
        {"measurements do not count", {TotalOut(2), Measured}, {}, latencies, 7},
        {"input feeds outputs 2 and 5", {SumIn0}, {2, 5}, {{0, 1}, {1, 1}, {2, 7}, {5, 6}}, 6},
        {"rounded to the box", {TotalOut(0)}, {}, {{0, 2.346}}, 2.35},
        {"clamped to the box", {TotalOut(0)}, {}, {{0, 1500}}, 999},
    };
    for (const Case &c : cases) {
        PhasePlot plot;
        plot.setCurves({TotalOut(0), TotalOut(1), TotalOut(2), TotalOut(5), TotalIn0, SumIn0, Measured});
        for (const FullCurveId &id : c.cached)
            plot.setCurveSamples(id, {1000}, {0});
        if (c.fedOutputs.isEmpty())
            plot.setNOutputs(3);
        else
            plot.setFedOutputs(c.fedOutputs);
        for (auto it = c.latencies.cbegin(); it != c.latencies.cend(); ++it)
            plot.notifyLatencyChanged(it.key(), it.value());
        EXPECT_EQ(plot.phaseOffset(), 0) << c.name; // nothing happens while automatic mode is off

        // No latency is reported after this point: the offset has to come at once from the reports
        // and samples stored while the mode was off.
        plot.control()->autoBox()->setChecked(true);
        EXPECT_FALSE(plot.control()->offsetBox()->isEnabled());
        EXPECT_DOUBLE_EQ(plot.control()->offsetBox()->value(), c.expected) << c.name;
        // The plot uses the value as the box holds it, rounded and clamped, so the number shown
        // and the shift drawn agree.
        EXPECT_DOUBLE_EQ(plot.phaseOffset(), c.expected) << c.name;
    }
}

TEST(PhasePlot, AutomaticModeTracksLatencyReportsAndKeepsTheOffsetWhenLeft)
{
    PhasePlot plot;
    plot.setCurves({TotalOut(0), TotalOut(1)});
    plot.setCurveSamples(TotalOut(0), {1000}, {0});
    plot.setCurveSamples(TotalOut(1), {1000}, {0});
    plot.setNOutputs(2);
    plot.notifyLatencyChanged(0, 4);
    plot.notifyLatencyChanged(1, 6);
    QSignalSpy autoChanged(plot.control(), &PhasePlotControl::autoPhaseChanged);
    plot.control()->autoBox()->setChecked(true);
    ASSERT_EQ(autoChanged.count(), 1);
    EXPECT_TRUE(autoChanged.at(0).at(0).toBool());
    EXPECT_EQ(plot.phaseOffset(), 4);

    // Output 0 rises from 4 to 8, so the minimum passes to output 1 with 6.
    plot.notifyLatencyChanged(0, 8);
    EXPECT_EQ(plot.phaseOffset(), 6);

    // Hidden curves leave the automatic offset until their samples come back.
    plot.setVisibilityState({TotalOut(0)});
    // Output 1 is hidden and its 6 no longer holds the minimum down, so output 0's 9 stands.
    plot.notifyLatencyChanged(0, 9);
    EXPECT_EQ(plot.phaseOffset(), 9);

    // Leaving automatic mode hands the box back to the user with the last automatic value in it;
    // later reports no longer touch it.
    plot.control()->autoBox()->setChecked(false);
    EXPECT_TRUE(plot.control()->offsetBox()->isEnabled());
    EXPECT_EQ(plot.phaseOffset(), 9);
    plot.notifyLatencyChanged(0, 1);
    EXPECT_EQ(plot.phaseOffset(), 9);
}

TEST(PhasePlot, AutomaticOffsetFollowsTotalsShownAndHiddenLater)
{
    enum Change { Samples, EmptySamples, Hide };
    // One change made while automatic mode is on: the totals in before have samples already, then
    // change is applied to id.
    struct Case
    {
        const char *name;
        QList<FullCurveId> before;
        Change change;
        FullCurveId id;
        double expected;
    };
    // Outputs 0 to 2 with latencies 4, 2 and 7 ms.
    const Case cases[] = {
        {"a total shown later takes part", {TotalOut(0)}, Samples, TotalOut(1), 2},
        {"an input total shown later stands for every output", {TotalOut(2)}, Samples, TotalIn0, 2},
        {"a hidden total leaves", {TotalOut(0), TotalOut(1)}, Hide, TotalOut(1), 4},
        {"a total without samples leaves", {TotalOut(0), TotalOut(1)}, EmptySamples, TotalOut(1), 4},
        {"a measurement changes nothing", {TotalOut(2)}, Samples, Measured, 7},
        {"the last total hidden keeps the offset", {TotalOut(2)}, Hide, TotalOut(2), 7},
    };
    for (const Case &c : cases) {
        PhasePlot plot;
        const QList<FullCurveId> ids {TotalOut(0), TotalOut(1), TotalOut(2), TotalIn0, Measured};
        plot.setCurves(ids);
        plot.setNOutputs(3);
        plot.notifyLatencyChanged(0, 4);
        plot.notifyLatencyChanged(1, 2);
        plot.notifyLatencyChanged(2, 7);
        for (const FullCurveId &id : c.before)
            plot.setCurveSamples(id, {1000}, {0});
        // The id is made visible together with the earlier curves. In the Samples cases it is thus
        // shown but has no samples yet, and it must not count until they come.
        plot.setVisibilityState(QSet<FullCurveId>(c.before.cbegin(), c.before.cend()) << c.id);
        // Switched on before the change, so the expected value has to come from the change itself
        // and not from ticking the box.
        plot.control()->autoBox()->setChecked(true);

        switch (c.change) {
        case Samples:
            plot.setCurveSamples(c.id, {1000}, {0});
            break;
        case EmptySamples:
            plot.setCurveSamples(c.id, {}, {});
            break;
        case Hide: {
            QSet<FullCurveId> shown(c.before.cbegin(), c.before.cend());
            // Hiding the last total leaves no output to take a minimum over, and the offset stays
            // at 7 instead of falling to 0.
            shown.remove(c.id);
            plot.setVisibilityState(shown);
            break;
        }
        }
        EXPECT_DOUBLE_EQ(plot.control()->offsetBox()->value(), c.expected) << c.name;
        EXPECT_DOUBLE_EQ(plot.phaseOffset(), c.expected) << c.name;
    }
}

TEST(PhasePlot, AutomaticModeWithoutOutputsKeepsTheOffset)
{
    // Three ways to have no output taking part: no samples at all, only a measurement, and an
    // input total that stands for zero outputs.
    const QList<QList<FullCurveId>> cases {{}, {Measured}, {TotalIn0}};
    for (const QList<FullCurveId> &cached : cases) {
        PhasePlot plot;
        plot.setCurves({TotalIn0, Measured});
        for (const FullCurveId &id : cached)
            plot.setCurveSamples(id, {1000}, {0});
        // A value that is neither 0 nor the reported 5, so that a reset and a wrongly used latency
        // would both show.
        plot.control()->setOffset(1.25);
        plot.setNOutputs(0);
        plot.control()->autoBox()->setChecked(true);
        plot.notifyLatencyChanged(0, 5);
        EXPECT_EQ(plot.phaseOffset(), 1.25) << cached.size();
    }
}

} // namespace
