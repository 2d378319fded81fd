// The rigging of a hung line array of 24 cabinets below its frame after one cabinet's angle changed: the warnings
// (component counts, the working load of every connection, the gravity centre against the pin) and the re-rigging
// that chooses the pin (LoudspeakerSystemObject::warnings and updateMounting), as the rigging editor runs them on
// every edit. The peer (bench/peers/rigging_numpy.py) places the same components, sums the same tails and checks
// the same loads with numpy; the run also tells whether both chose the same pin and overloaded connections. Both
// are timed in CPU time.
#include "benchlifetime.h"
#include "pythonpeer.h"

#include "preset/qelexception.h"
#include "support/woxarchivewriter.h"
#include "system/library/speakerlibrary.h"
#include "system/model/devicesmodel.h"
#include "system/model/loudspeakercomponentobject.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/model/routingmodel.h"

#include <QDir>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {
namespace QUORLIN_BENCH_FILE {

using W = WoxArchiveWriter;

// Counts the boxes only. The frame takes component index 0 and the boxes 1 to 24, so loops over
// the whole array run to i <= Cabinets.
constexpr int Cabinets = 24;
// The boxes weigh 24 * 60 = 1440 together, 1480 with the frame. These constants feed both the
// library definition and the peer's input, so a change here reaches both sides of the comparison.
constexpr double BoxWeight = 60.0;
constexpr double FrameWeight = 40.0;
// Low enough that the upper connections are overloaded, so the warning is built.
constexpr double LoadLimit = 900.0;
const QJsonArray BoxCentre {0.12, 0.0, -0.18};
const QJsonArray FrameCentre {0.0, 0.0, -0.05};
const QJsonArray BoxPivot {0.0, 0.0, -0.35};
const QJsonArray FramePivot {0.0, 0.0, -0.1};
const QJsonArray RearAnchor {-0.45, 0.0, 0.0};
const QJsonArray Pins {QJsonArray {-0.3, 0.0, 0.0}, QJsonArray {-0.15, 0.0, 0.0}, QJsonArray {0.0, 0.0, 0.0},
                       QJsonArray {0.15, 0.0, 0.0}, QJsonArray {0.3, 0.0, 0.0}};

// Counts only the CPU time of the calling thread: time spent waiting, or work done on other
// threads, does not show up. Seconds and nanoseconds are both brought to microseconds, so 2 s and
// 500000 ns give 2000500.
double threadCpuMicroseconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// The frame hangs at 0 and the boxes cycle through 1 to 5: indexes 1 to 5 get 2, 3, 4, 5, 1, and
// index 12 gets 3.
double startAngle(int index)
{
    return index == 0 ? 0.0 : double(1 + index % 5);
}

QJsonObject document()
{
    QJsonArray angles;
    // Whole angles from 0 to 10 inclusive, which covers the values of startAngle() and the 2 and 3
    // the benchmark switches between.
    for (int a = 0; a <= 10; ++a)
        angles.append(a);
    // The frame and the box share this one connection, so each joint has the same limit and rear
    // anchor. peerInput() relies on that when it repeats the two constants for each box.
    const QJsonObject toBox {{"to", "box"}, {"allowed_angles", angles}, {"load_limit", LoadLimit},
                             {"rear_anchor", RearAnchor}};
    QJsonObject box = W::component("box", QJsonArray {W::pistonElement("w.spk", {"gain"})}, {"normal"});
    box.insert("weight", BoxWeight);
    box.insert("gravity_centre", BoxCentre);
    box.insert("next_pivot", BoxPivot);
    box.insert("connections", QJsonArray {toBox});
    QJsonObject frame = W::frame("frame");
    frame.insert("weight", FrameWeight);
    frame.insert("gravity_centre", FrameCentre);
    frame.insert("next_pivot", FramePivot);
    frame.insert("pin_points", Pins);
    frame.insert("connections", QJsonArray {toBox});
    frame.insert("limit", QJsonObject {{"number", QJsonObject {{"total", Cabinets}, {"box", Cabinets}}}});
    const QJsonObject system {{"speaker_system_id", "line"}, {"name", "Line"}, {"manufacturer", "Maker"},
                              {"system_category", 0},        {"n_max_components", Cabinets},
                              {"n_default_components", Cabinets}, {"frame_ids", QJsonArray {"frame"}},
                              {"component_ids", QJsonArray {"box"}}};
    const QJsonObject gain {{"filter_id", "gain"}, {"strategy", "gain_delay"}, {"gain_db", -6}, {"delay_ms", 1}};
    QJsonObject d = W::definition("B", QJsonArray {box}, QJsonArray {gain}, QJsonArray {}, QJsonArray {frame},
                                  QJsonArray {system});
    d.insert("vendor_id", 1);
    return d;
}

struct Setup
{
    // Each failing step returns early and leaves ok false, which the benchmark checks before it
    // touches system.
    Setup()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        W writer;
        writer.setDocument(document());
        writer.addCabinet();
        writer.addSpk(QStringLiteral("w.spk"), {W::constantChannel(1.0f)});
        const QString path = QDir(dir.path()).absoluteFilePath("B.wox");
        if (!writer.write(path))
            return;
        try {
            library.parseWoxFile(path);
        } catch (const QelException &) {
            return;
        }
        // Lets work still queued in the global thread pool finish before the models are built on
        // the library.
        QThreadPool::globalInstance()->waitForDone();
        // A named connection leaves the application's default connection alone. SQLite creates the
        // project file in the temporary folder when it is opened.
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_rigging"));
        db.setDatabaseName(QDir(dir.path()).absoluteFilePath("project.db"));
        if (!db.open())
            return;
        QSqlQuery q(db);
        // The tables have to exist before the models reload from them. They are created one by one
        // because the SQLite driver runs a single statement per exec().
        for (const char *sql :
             {"CREATE TABLE dsp(id INTEGER PRIMARY KEY, device_type_id INTEGER NOT NULL, active_preset_id INTEGER, "
              "unique_id INTEGER UNIQUE)",
              "CREATE TABLE device(id INTEGER PRIMARY KEY, category INTEGER NOT NULL, name TEXT NOT NULL, dsp_id "
              "INTEGER)",
              "CREATE TABLE device_loudspeaker_system(device_id INTEGER PRIMARY KEY, system_type TEXT NOT NULL, pos_x "
              "REAL NOT NULL, pos_y REAL NOT NULL, pos_z REAL NOT NULL, dir_phi REAL NOT NULL, gain REAL NOT NULL, "
              "is_manual_pinpoint INTEGER, pinpoint INTEGER, cluster_setup TEXT, is_mute INTEGER NOT NULL DEFAULT 0)",
              "CREATE TABLE line_array_component(id INTEGER PRIMARY KEY, device_id INTEGER NOT NULL, component_type "
              "TEXT NOT NULL, mount_angle REAL, gain REAL, filter_setting INTEGER)",
              "CREATE TABLE routing(id INTEGER PRIMARY KEY, out_device_id INTEGER NOT NULL, out_port_id TEXT NOT "
              "NULL, in_device_id INTEGER NOT NULL, in_port_id TEXT NOT NULL, connection_type INTEGER NOT NULL)"}) {
            if (!q.exec(QLatin1String(sql)))
                return;
        }
        // The two models refer to each other: routing needs the devices model in its constructor,
        // so devices receives routing afterwards, before either is reloaded.
        devices = std::make_unique<DevicesModel>(db, nullptr, &library, nullptr);
        routing = std::make_unique<RoutingModel>(db, devices.get());
        devices->setRoutingModel(routing.get());
        devices->reload();
        routing->reload();
        const int id = devices->addSpeakerSystem(QStringLiteral("line"), QStringLiteral("Main"));
        system = qobject_cast<LoudspeakerSystemObject *>(devices->deviceObject(devices->rowById(id)));
        // The cast gives null if the row holds another kind of device. The count expects 24 boxes
        // plus the frame, 25 in all; otherwise the fixed index 12 and the peer's input would
        // describe a different array.
        if (!system || system->nComponents() != Cabinets + 1)
            return;
        for (int i = 0; i <= Cabinets; ++i)
            system->component(i)->setMountAngle(startAngle(i));
        ok = true;
    }

    // The same array for the peer, with the angle of component 12 at its second value.
    QJsonObject peerInput() const
    {
        QJsonArray weights, centres, pivots, angles, anchors, limits;
        // Weights, centres, pivots and angles get 25 entries, frame first. Anchors and limits
        // belong to the joint above a box, so they get 24, and their entry k describes component k
        // + 1.
        for (int i = 0; i <= Cabinets; ++i) {
            weights.append(i == 0 ? FrameWeight : BoxWeight);
            centres.append(i == 0 ? FrameCentre : BoxCentre);
            pivots.append(i == 0 ? FramePivot : BoxPivot);
            angles.append(i == 12 ? 3.0 : startAngle(i));
            if (i > 0) {
                anchors.append(RearAnchor);
                limits.append(LoadLimit);
            }
        }
        return {{"weights", weights}, {"centres", centres}, {"pivots", pivots}, {"angles", angles},
                {"anchors", anchors}, {"limits", limits},   {"pins", Pins}};
    }

    // Members are destroyed in reverse order, so the folder is removed only after the models, the
    // database handle and the library are gone.
    QTemporaryDir dir;
    SpeakerLibrary library;
    QSqlDatabase db;
    std::unique_ptr<DevicesModel> devices;
    std::unique_ptr<RoutingModel> routing;
    LoudspeakerSystemObject *system = nullptr;
    bool ok = false;
};

Setup &setup()
{
    // The library calls a benchmark function several times while it settles on an iteration count;
    // the static reference makes all those calls share one array.
    static Setup &s = keptUntilBenchExit<Setup>();
    return s;
}

void BM_RiggingAfterAngleChange(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.ok) {
        state.SkipWithError("the line array could not be built");
        return;
    }
    // Runs before the timing loop, so the peer's process is not part of the measurement.
    const QJsonObject peer = runPythonPeer(QStringLiteral("rigging_numpy.py"), 200, s.peerInput());
    LoudspeakerComponentObject *changed = s.system->component(12);
    double cpu = 0.0;
    int warnings = 0;
    bool flip = false;
    for (auto _ : state) {
        // Switching between 3 and 2 gives each iteration a different angle from the one before, so
        // there is a change to work through.
        flip = !flip;
        const double start = threadCpuMicroseconds();
        changed->setMountAngle(flip ? 3.0 : 2.0);
        const auto list = s.system->warnings();
        s.system->updateMounting();
        cpu += threadCpuMicroseconds() - start;
        warnings = list.size();
        benchmark::DoNotOptimize(list);
    }
    const double oursUs = cpu / double(state.iterations());
    state.counters["cpu_us"] = oursUs;
    state.counters["warnings"] = warnings;
    // A missing or non-numeric time becomes -1, and the run then reports only cpu_us and warnings.
    const double peerUs = peer.value(QLatin1String("us")).toDouble(-1);
    if (peerUs <= 0)
        return;
    // After an even number of iterations the angle is left at 2, while the peer calculated with 3.
    // The pin and the loads are compared only once the array is back at 3 and mounted again.
    changed->setMountAngle(3.0);
    s.system->updateMounting();
    QStringList overloaded;
    for (const QJsonValue &k : peer.value(QLatin1String("overloaded")).toArray())
        overloaded << QString::number(k.toInt());
    const QString ourWarnings = s.system->warnings().isEmpty() ? QString() : s.system->warnings().first().second;
    const bool samePin = peer.value(QLatin1String("pinpoint")).toInt() == s.system->pinpoint();
    // Indexes 1, 2 and 3 are looked up as "1, 2, 3." in the first warning's text. The full stop
    // marks the end of the list, so "1, 2." is not found in a longer "1, 2, 3.".
    const bool sameLoads = ourWarnings.contains(overloaded.join(QStringLiteral(", ")) + QLatin1Char('.'));
    state.counters["numpy_us"] = peerUs;
    state.counters["ratio_to_numpy"] = oursUs / peerUs;
    state.counters["same_result"] = samePin && sameLoads ? 1 : 0;
}

BENCHMARK(BM_RiggingAfterAngleChange)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace QUORLIN_BENCH_FILE
} // namespace
