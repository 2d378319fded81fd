// The listener sample points of a rectangular audience area of 100 x 50 m at one point per metre (5000 points), as
// the prediction asks for them on every recomputation (ListenerAreaRect::positionSamples). The peer
// (bench/peers/areasamples_numpy.py) builds the same grid and heights with numpy.meshgrid; the run also tells whether
// both have the same number of points and the same first point. Both are timed in CPU time.
// Beside it, the heights of the 200 x 200 grid that the top view's map of an area asks for at each change, through
// the area's height function (ListenerAreaObject::heightAt), and through zAtPoint point by point as the floor of what
// the function saves.
#include "pythonpeer.h"
#include "threadcputime.h"

#include "system/model/listenerarearect.h"
#include "system/model/listenerobjectsmodel.h"

#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {
namespace QUORLIN_BENCH_FILE {

// One rectangular area of 100 x 50 m, turned by 20 degrees, whose floor rises by 4 m.
std::unique_ptr<ListenerObjectsModel> fieldProject(QSqlDatabase db, const QTemporaryDir &dir)
{
    db.setDatabaseName(dir.filePath(QStringLiteral("areas.db")));
    QSqlQuery q(db);
    if (!db.open()
        || !q.exec("CREATE TABLE listener_object(id INTEGER PRIMARY KEY, name TEXT NOT NULL, object_type INTEGER "
                   "NOT NULL, dir_phi REAL NOT NULL, pos_x REAL NOT NULL, pos_y REAL NOT NULL, pos_z REAL NOT "
                   "NULL, colour TEXT NOT NULL)")
        || !q.exec("CREATE TABLE listener_object_geometry(listener_object_id INTEGER NOT NULL, vertex_no INTEGER "
                   "NOT NULL, pos_x REAL NOT NULL, pos_y REAL NOT NULL, pos_z REAL NOT NULL)")
        || !q.exec("INSERT INTO listener_object VALUES(1, 'Field', 1, 20, 3, -2, 1.2, '#336699')")
        || !q.exec("INSERT INTO listener_object_geometry VALUES(1, 0, 100, 50, 4)"))
        return nullptr;
    auto model = std::make_unique<ListenerObjectsModel>(db, nullptr);
    model->reload();
    return model;
}

void BM_RectangleSamples(benchmark::State &state)
{
    QTemporaryDir dir;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_areas"));
        std::unique_ptr<ListenerObjectsModel> model = fieldProject(db, dir);
        if (!model) {
            state.SkipWithError("the project could not be written");
            return;
        }
        const auto *rect = qobject_cast<const ListenerAreaRect *>(model->listenerObject(0));
        const QJsonObject peer = runPythonPeer(
            QStringLiteral("areasamples_numpy.py"), 200,
            {{"x", 3}, {"y", -2}, {"z0", 1.2}, {"phi", 20}, {"length", 100}, {"width", 50}, {"dz", 4}, {"density", 1}});
        double cpu = 0.0;
        QVector<QVector3D> samples;
        for (auto _ : state) {
            const double start = threadCpuMicroseconds();
            samples = rect->positionSamples(1.0);
            cpu += threadCpuMicroseconds() - start;
            benchmark::DoNotOptimize(samples.constData());
        }
        const double oursUs = cpu / double(state.iterations());
        state.counters["cpu_us"] = oursUs;
        state.counters["points"] = samples.size();
        const double peerUs = peer.value(QLatin1String("us")).toDouble(-1);
        if (peerUs > 0) {
            const QJsonArray first = peer.value(QLatin1String("first")).toArray();
            const bool sameFirst = first.size() == 3 && !samples.isEmpty()
                                   && std::abs(first.at(0).toDouble() - samples.first().x()) < 1e-4
                                   && std::abs(first.at(1).toDouble() - samples.first().y()) < 1e-4
                                   && std::abs(first.at(2).toDouble() - samples.first().z()) < 1e-4;
            state.counters["numpy_us"] = peerUs;
            state.counters["ratio_to_numpy"] = oursUs / peerUs;
            state.counters["same_result"] =
                sameFirst && peer.value(QLatin1String("count")).toInt() == samples.size() ? 1 : 0;
        }
        model.reset();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_areas"));
}

BENCHMARK(BM_RectangleSamples)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_MapGridHeights(benchmark::State &state)
{
    constexpr int GridSize = 200;
    QTemporaryDir dir;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_grid"));
        std::unique_ptr<ListenerObjectsModel> model = fieldProject(db, dir);
        if (!model) {
            state.SkipWithError("the project could not be written");
            return;
        }
        const auto *rect = qobject_cast<const ListenerAreaRect *>(model->listenerObject(0));
        const auto gridPoint = [](int i) { return QPointF(3.0 + 0.5 * (i % GridSize), -40.0 + 0.5 * (i / GridSize)); };
        double cpu = 0.0;
        double sum = 0.0;
        for (auto _ : state) {
            const double start = threadCpuMicroseconds();
            const std::function<double(const QPointF &)> heightAt = rect->heightAt();
            for (int i = 0; i < GridSize * GridSize; ++i)
                sum += heightAt(gridPoint(i));
            cpu += threadCpuMicroseconds() - start;
        }
        benchmark::DoNotOptimize(sum);
        const double start = threadCpuMicroseconds();
        double floorSum = 0.0;
        for (int i = 0; i < GridSize * GridSize; ++i)
            floorSum += rect->zAtPoint(gridPoint(i));
        const double pointByPointUs = threadCpuMicroseconds() - start;
        benchmark::DoNotOptimize(floorSum);
        const double oursUs = cpu / double(state.iterations());
        state.counters["cpu_us"] = oursUs;
        state.counters["point_by_point_us"] = pointByPointUs;
        state.counters["ratio_to_point_by_point"] = oursUs / pointByPointUs;
        model.reset();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_grid"));
}

BENCHMARK(BM_MapGridHeights)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace QUORLIN_BENCH_FILE
} // namespace
