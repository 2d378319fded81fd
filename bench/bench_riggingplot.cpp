// A replot and grab of the rigging plot at 300 x 600 showing a hung line array of 24 cabinets whose drawings have
// 2000 edges each, from the side. The floor, measured in the same run, is one QPainter::drawLines of the same
// projected edges, in canvas pixels, with the same pen and antialiasing into an image of that size; the ratio to it
// is reported (target: at most 1.5).
#include "sideviewbenchproject.h"
#include "threadcputime.h"

#include "modelgui/palette.h"
#include "system/views/riggingplot.h"
#include "system/views/speakersideplotitem.h"

#include <qwt_plot_canvas.h>
#include <qwt_scale_map.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <benchmark/benchmark.h>

namespace {
namespace QUORLIN_BENCH_FILE {

constexpr int Cabinets = 24;
constexpr int Edges = 2000;

SideViewBench::Setup &project()
{
    static SideViewBench::Setup *setup = [] {
        auto *s = new SideViewBench::Setup(QStringLiteral(QUORLIN_EXCITATION_SPECTRA_DIR), Edges);
        s->addArray(2, 0.0, 0.0, 8.0, 0.0, Cabinets, 2.0);
        s->manager->reloadModels();
        return s;
    }();
    return *setup;
}

// Every cabinet edge in canvas pixels, as the plot's scale maps put it.
QVector<QLineF> projectedEdges(const RiggingPlot &plot)
{
    const QwtScaleMap xMap = plot.canvasMap(QwtPlot::xBottom);
    const QwtScaleMap yMap = plot.canvasMap(QwtPlot::yLeft);
    QVector<QLineF> lines;
    for (const QLineF &l : plot.cabinetItem()->cabinetLines())
        lines << QLineF(xMap.transform(l.x1()), yMap.transform(l.y1()), xMap.transform(l.x2()), yMap.transform(l.y2()));
    return lines;
}

double floorMicroseconds(const QVector<QLineF> &lines, const QSize &size, int repetitions)
{
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    const double start = threadCpuMicroseconds();
    for (int i = 0; i < repetitions; ++i) {
        target.fill(Qt::black);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Palette::SpeakerEdgePen);
        painter.drawLines(lines);
    }
    return (threadCpuMicroseconds() - start) / repetitions;
}

void BM_RiggingPlotReplot(benchmark::State &state)
{
    SideViewBench::Setup &p = project();
    RiggingPlot plot;
    plot.resize(300, 600);
    plot.setSpeakerObject(p.system(2));
    plot.replot();
    benchmark::DoNotOptimize(plot.grab().cacheKey());
    const QVector<QLineF> lines = projectedEdges(plot);
    if (lines.size() != (Cabinets + 1) * Edges) {
        state.SkipWithError("the array was not drawn with every edge");
        return;
    }
    const double start = threadCpuMicroseconds();
    for (auto _ : state) {
        plot.replot();
        const QPixmap shot = plot.grab();
        benchmark::DoNotOptimize(shot.cacheKey());
    }
    const double oursUs = (threadCpuMicroseconds() - start) / double(state.iterations());
    const double floorUs = floorMicroseconds(lines, plot.size(), 10);
    state.counters["edges"] = lines.size();
    state.counters["floor_us"] = floorUs;
    state.counters["ratio_to_floor"] = oursUs / floorUs;
}

BENCHMARK(BM_RiggingPlotReplot)->Unit(benchmark::kMicrosecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
