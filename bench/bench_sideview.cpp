// A side-view refresh after a section change at 1280 x 400: the crossings and the extent over 100 audience areas,
// the items of 20 arrays of 12 cabinets, the replot and a grab. The floor, measured in the same run, is drawing the
// 200 x 50 SPL raster alone as an image scaled to the canvas; the ratio to it is reported (target: at most 3).
#include "sideviewbenchproject.h"
#include "threadcputime.h"

#include "system/views/sideviewplotcontrol.h"
#include "system/views/sideviewwidget.h"

#include <qwt_plot_canvas.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <benchmark/benchmark.h>

namespace {
namespace QUORLIN_BENCH_FILE {

constexpr int Arrays = 20;
constexpr int Cabinets = 12;
constexpr int Areas = 100;

SideViewBench::Setup &project()
{
    static SideViewBench::Setup *setup = [] {
        auto *s = new SideViewBench::Setup(QStringLiteral(QUORLIN_EXCITATION_SPECTRA_DIR), 200);
        for (int a = 0; a < Arrays; ++a)
            s->addArray(2 + a, 0.0, -9.5 + a, 8.0 + 0.1 * a, 0.0, Cabinets, 1.0 + 0.2 * a);
        for (int i = 0; i < Areas; ++i) {
            const double x = 5.0 + 6.0 * (i % 10);
            const double y = -30.0 + 6.0 * (i / 10);
            s->addListener(100 + i, 1, x, y, x + 5.0, y + 5.0, 0.5 + 0.1 * (i % 7));
        }
        s->manager->reloadModels();
        return s;
    }();
    return *setup;
}

// Drawing the raster alone: a 200 x 50 image scaled onto a canvas-sized image.
double floorMicroseconds(const QSize &canvas, int repetitions)
{
    QImage raster(200, 50, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < raster.height(); ++y)
        for (int x = 0; x < raster.width(); ++x)
            raster.setPixel(x, y, qRgb(x, y * 4, (x + y) % 256));
    QImage target(canvas, QImage::Format_ARGB32_Premultiplied);
    const double start = threadCpuMicroseconds();
    for (int i = 0; i < repetitions; ++i) {
        target.fill(Qt::white);
        QPainter painter(&target);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(canvas)), raster);
    }
    return (threadCpuMicroseconds() - start) / repetitions;
}

void BM_SideViewRefresh(benchmark::State &state)
{
    SideViewBench::Setup &p = project();
    SideViewWidget view(p.manager.get(), p.engine.get());
    view.resize(1280, 400);
    auto *selector = view.control()->findChild<QComboBox *>(QStringLiteral("planeSelector"));
    int row = 0;
    const double start = threadCpuMicroseconds();
    for (auto _ : state) {
        row = (row + 1) % 2;
        selector->setCurrentIndex(row);
        view.replot();
        const QPixmap shot = view.grab();
        benchmark::DoNotOptimize(shot.cacheKey());
    }
    const double oursUs = (threadCpuMicroseconds() - start) / double(state.iterations());
    const double floorUs = floorMicroseconds(view.canvas()->size(), 50);
    state.counters["floor_us"] = floorUs;
    state.counters["ratio_to_floor"] = oursUs / floorUs;
}

BENCHMARK(BM_SideViewRefresh)->Unit(benchmark::kMicrosecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
