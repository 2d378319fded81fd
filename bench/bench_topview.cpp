// What a drag in the plan view waits for: one replot and grab of a 1280 x 800 view holding 1, 10 and 50
// rectangular audience areas whose rasters are filled. The floor, timed in the same run, is a lower bound of that
// work: a pixmap of the same size filled, each area's raster blitted as an image already coloured, clipped and scaled
// to its place on the screen (made untimed), and each outline drawn; no axes, no scaling, no clipping while drawing.
// The ratio of the two is reported.

#include "modelgui/palette.h"
#include "presetlogic/applicationrepository.h"
#include "system/library/speakerlibrarymodel.h"
#include "system/model/listenerareaobject.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/scenario.h"
#include "system/model/scenariodbmanager.h"
#include "system/prediction/simulation.h"
#include "system/views/listenerareaplotitem.h"
#include "system/views/mappingdata.h"
#include "system/views/topviewwidget.h"


#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <qwt_color_map.h>
#include <qwt_scale_map.h>

#include <memory>

namespace {
namespace QUORLIN_BENCH_FILE {

constexpr int Width = 1280;
constexpr int Height = 800;
// 0 dB, what the engine gives while it is off, lies in the middle of the colour range.
const QwtInterval Limits(-20.0, 20.0);

// A working project in a temporary home with n rectangles laid out in a grid, and the plan view over it.
class BenchView
{
public:
    explicit BenchView(int areas)
        : m_oldHome(qgetenv("HOME"))
    {
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
        Scenario::setExcitationSpectraFolder(QStringLiteral(QUORLIN_EXCITATION_SPECTRA_DIR));
        m_library = std::make_unique<SpeakerLibraryModel>(QDir(m_home.filePath(QStringLiteral("library"))));
        project = ScenarioDbManager::makeProjectDbManager(&ApplicationRepository::repository(), m_library.get());
        QSqlQuery query(project->database());
        const int columns = areas == 1 ? 1 : 10;
        for (int i = 0; i < areas; ++i) {
            const double x = -60.0 + (i % columns) * 12.0;
            const double y = -35.0 + (i / columns) * 14.0;
            // A level 10 m by 12 m rectangle from (x, y): its front edge is the side at x.
            query.exec(QStringLiteral("INSERT INTO listener_object(id, name, object_type, dir_phi, pos_x, pos_y, "
                                      "pos_z, colour) VALUES(%1, 'Area %1', 1, 0, %2, %3, 1.2, '#3070c0')")
                           .arg(100 + i)
                           .arg(x)
                           .arg(y + 6.0));
            query.exec(QStringLiteral("INSERT INTO listener_object_geometry(listener_object_id, vertex_no, pos_x, "
                                      "pos_y, pos_z) VALUES(%1, 0, 10, 12, 0)")
                           .arg(100 + i));
        }
        project->reloadModels();
        simulation = std::make_unique<Simulation>(project.get());
        view = std::make_unique<TopViewWidget>(project.get(), simulation.get());
        view->resize(Width, Height);
        view->setSplLimits(Limits.minValue(), Limits.maxValue());
        view->show();
        // Every area's grid has arrived.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            bool filled = true;
            for (const auto &item : view->areaItems())
                filled = filled && item->data()->valueMatrix().size() == 200 * 200;
            if (filled && view->areaItems().size() == areas)
                break;
        }
        view->replot();
    }
    ~BenchView()
    {
        view.reset();
        simulation.reset();
        QThreadPool::globalInstance()->waitForDone();
        project.reset();
        Scenario::setExcitationSpectraFolder(QString());
        qputenv("HOME", m_oldHome);
    }

    // The floor's pictures: each raster coloured, scaled to its rectangle on the screen and clipped to its outline,
    // and the outlines in screen coordinates.
    struct Floor
    {
        QList<QImage> images;
        QList<QPoint> places;
        QList<QPolygonF> outlines;
    };
    Floor floor() const
    {
        Floor f;
        const std::unique_ptr<QwtLinearColorMap> map(Palette::buildMappingColorMap());
        const QwtScaleMap xMap = view->canvasMap(QwtPlot::xBottom);
        const QwtScaleMap yMap = view->canvasMap(QwtPlot::yLeft);
        const auto toPixels = [&](const QPointF &p) { return QPointF(xMap.transform(p.x()), yMap.transform(p.y())); };
        for (const auto &item : view->areaItems()) {
            const MappingData *data = item->data();
            QImage raster(200, 200, QImage::Format_ARGB32);
            const QVector<double> values = data->valueMatrix();
            for (int k = 0; k < 200; ++k) {
                for (int c = 0; c < 200; ++c)
                    raster.setPixel(c, 199 - k, map->rgb(Limits, values[k * 200 + c]));
            }
            const QRectF bounds = item->outline().boundingRect();
            const QRect target = QRectF(toPixels(bounds.bottomLeft()), toPixels(bounds.topRight())).toAlignedRect();
            QPolygonF outline;
            for (const QPointF &p : item->areaObject()->xyPolygon())
                outline << toPixels(p);
            QImage placed(target.size(), QImage::Format_ARGB32_Premultiplied);
            placed.fill(Qt::transparent);
            QPainter painter(&placed);
            painter.setClipRegion(QRegion(outline.translated(-target.topLeft()).toPolygon(), Qt::OddEvenFill));
            painter.drawImage(QRect(QPoint(0, 0), target.size()), raster);
            painter.end();
            f.images.append(placed);
            f.places.append(target.topLeft());
            f.outlines.append(outline);
        }
        return f;
    }

    QTemporaryDir m_home;
    QByteArray m_oldHome;
    std::unique_ptr<SpeakerLibraryModel> m_library;
    ScenarioDbManager::ScenarioDbPtr project {nullptr, nullptr};
    std::unique_ptr<Simulation> simulation;
    std::unique_ptr<TopViewWidget> view;
};

double floorUs(const BenchView &bench, int rounds)
{
    const BenchView::Floor f = bench.floor();
    QElapsedTimer timer;
    timer.start();
    for (int r = 0; r < rounds; ++r) {
        QPixmap pixmap(Width, Height);
        pixmap.fill(Qt::white);
        QPainter painter(&pixmap);
        painter.setPen(QPen(Palette::ListenerObjectBorder, 3));
        for (int i = 0; i < f.images.size(); ++i) {
            painter.drawImage(f.places[i], f.images[i]);
            painter.drawPolygon(f.outlines[i]);
        }
        painter.end();
        benchmark::DoNotOptimize(pixmap);
    }
    return double(timer.nsecsElapsed()) / 1000.0 / rounds;
}

void BM_TopViewReplotWithAreas(benchmark::State &state)
{
    const int areas = int(state.range(0));
    BenchView bench(areas);
    if (bench.view->areaItems().size() != areas) {
        state.SkipWithError("the areas did not come up");
        return;
    }
    QElapsedTimer timer;
    qint64 ours = 0;
    qint64 rounds = 0;
    for (auto _ : state) {
        timer.start();
        bench.view->replot();
        benchmark::DoNotOptimize(bench.view->grab());
        ours += timer.nsecsElapsed();
        ++rounds;
    }
    const double oursUs = double(ours) / 1000.0 / double(rounds);
    const double floor = floorUs(bench, int(std::max<qint64>(3, std::min<qint64>(rounds, 20))));
    state.counters["areas"] = areas;
    state.counters["ours_us"] = oursUs;
    state.counters["floor_us"] = floor;
    state.counters["ratio_to_floor"] = oursUs / floor;
}
BENCHMARK(BM_TopViewReplotWithAreas)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
