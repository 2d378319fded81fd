// One FIR completion redraws the developer window's amplitude plot: 63 curves of 8193 points each get new samples
// and the plot is drawn. The peer is a bare QwtPlot holding the same curves, given the same samples and drawn the
// same way, timed in the same run; the ratio of the two is reported.

#include "benchlifetime.h"
#include "computation/fullcurveid.h"
#include "modelgui/palette.h"
#include "zubdeveloper/window/eqplot.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <qwt_plot_curve.h>
#include <qwt_scale_engine.h>

#include <cmath>
#include <memory>

namespace {
namespace QUORLIN_BENCH_FILE {

constexpr int Points = 8193;

struct Setup
{
    Setup()
    {
        Palette::initQelPalette();
        const Zub::CurvesId kinds[] = {Zub::Measurement, Zub::PreFir, Zub::Iir, Zub::Fir, Zub::Net, Zub::NetFilter,
                                       Zub::Crossover};
        for (int output = 0; output < 8; ++output) {
            for (Zub::CurvesId kind : kinds)
                ids.append(FullCurveId(kind, FullCurveId::Output, output));
        }
        for (Zub::CurvesId kind : {Zub::Sum, Zub::Net, Zub::Iir, Zub::MasterEq, Zub::RoomEq, Zub::Extra, Zub::NetFilter})
            ids.append(FullCurveId(kind, FullCurveId::Input, 0));
        x.resize(Points);
        for (int i = 0; i < Points; ++i)
            x[i] = 1 + i * 24000.0 / (Points - 1);
        for (int c = 0; c < ids.size(); ++c) {
            QVector<double> y(Points);
            for (int i = 0; i < Points; ++i)
                y[i] = 90 + 10 * std::sin(i * 0.001 * (c + 1));
            ys.append(y);
        }

        eq = std::make_unique<EqPlot>(nullptr);
        eq->setCurves(ids);
        eq->setAxisLimits(60, 120);
        eq->resize(1200, 500);

        bare = std::make_unique<QwtPlot>();
        bare->setAxisScaleEngine(QwtPlot::xBottom, new QwtLogScaleEngine(10));
        bare->setAxisScale(QwtPlot::xBottom, 20, 20000);
        bare->setAxisScale(QwtPlot::yLeft, 60, 120);
        for (const FullCurveId &id : qAsConst(ids)) {
            auto *curve = new QwtPlotCurve;
            curve->setPen(Palette::penByCurveId(id));
            curve->setRenderHint(QwtPlotItem::RenderAntialiased, true);
            curve->attach(bare.get());
            bareCurves.append(curve);
        }
        bare->resize(1200, 500);
    }

    QList<FullCurveId> ids;
    QVector<double> x;
    QList<QVector<double>> ys;
    std::unique_ptr<EqPlot> eq;
    std::unique_ptr<QwtPlot> bare;
    QList<QwtPlotCurve *> bareCurves;
};

Setup &setup()
{
    static Setup &s = keptUntilBenchExit<Setup>();
    return s;
}

// Sets every curve and draws the plot once, as the screen would after the event loop turn.
double redrawBareUs(int rounds)
{
    Setup &s = setup();
    QElapsedTimer timer;
    timer.start();
    for (int r = 0; r < rounds; ++r) {
        for (int c = 0; c < s.bareCurves.size(); ++c)
            s.bareCurves[c]->setSamples(s.x, s.ys[c]);
        s.bare->replot();
        benchmark::DoNotOptimize(s.bare->grab());
    }
    return double(timer.nsecsElapsed()) / 1000.0 / rounds;
}

void BM_AmplitudePlotFirCompletion(benchmark::State &state)
{
    Setup &s = setup();
    QElapsedTimer timer;
    qint64 ours = 0;
    qint64 rounds = 0;
    for (auto _ : state) {
        timer.start();
        for (int c = 0; c < s.ids.size(); ++c)
            s.eq->setCurveSamples(s.ids[c], s.x, s.ys[c]);
        benchmark::DoNotOptimize(s.eq->grab());
        ours += timer.nsecsElapsed();
        ++rounds;
    }
    const double oursUs = double(ours) / 1000.0 / double(rounds);
    const double bareUs = redrawBareUs(int(std::max<qint64>(3, std::min<qint64>(rounds, 20))));
    state.counters["curves"] = s.ids.size();
    state.counters["ours_us"] = oursUs;
    state.counters["bare_qwtplot_us"] = bareUs;
    state.counters["ratio_to_bare_qwtplot"] = oursUs / bareUs;
}
BENCHMARK(BM_AmplitudePlotFirCompletion)->Unit(benchmark::kMillisecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
