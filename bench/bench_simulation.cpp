// The prediction engine's rebuild after one loudspeaker system was moved, as every mouse move of a drag in the top
// view causes it: main-thread CPU time from the change of "ls.pos_x" until audioSystemChanged, in a project of four
// line arrays of twelve three-way cabinets (three pistons behind crossover filters each) and two subwoofers. The
// rebuild reuses the radiators and their maximum gains kept from earlier builds. Its floor, measured in the same run,
// is the assembly step alone with every speaker ready (Simulation::assembleAudioSystem); the ratio of the two is
// reported. The first build of a fresh engine, which builds every radiator, is timed the same way for comparison.
#include "threadcputime.h"

#include "presetlogic/applicationrepository.h"
#include "support/woxarchivewriter.h"
#include "system/devicesmodel.h"
#include "system/loudspeakersystemobject.h"
#include "system/pendingresult.h"
#include "system/scenario.h"
#include "system/scenariodbmanager.h"
#include "system/simulation.h"
#include "system/speakerlibrarymodel.h"
#include "system/virtualmatrixobject.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QJsonArray>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int LineArrays = 4;
constexpr int Cabinets = 12;
constexpr int Subwoofers = 2;

using W = WoxArchiveWriter;

QJsonObject iir(const char *id, int type, double frequency)
{
    return QJsonObject {{"filter_id", id},   {"strategy", "iir"},        {"type", type},
                        {"freq", frequency}, {"char", "linkwitz-riley"}, {"order", 4}};
}

QJsonObject speakerSystem(const char *id, int category, const char *component, const char *frame = nullptr)
{
    QJsonObject s {{"name", id},
                   {"speaker_system_id", id},
                   {"manufacturer", "Bench"},
                   {"system_category", category},
                   {"component_ids", QJsonArray {component}}};
    if (frame) {
        s.insert("frame_ids", QJsonArray {frame});
        s.insert("n_max_components", 24);
    }
    return s;
}

// The library, the project and an engine that has built its first system, made once.
struct Setup
{
    Setup()
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("HOME", QFile::encodeName(home.path()));
        Scenario::setExcitationSpectraFolder(QStringLiteral(QUORLIN_EXCITATION_SPECTRA_DIR));
        const QDir folder(home.filePath(QStringLiteral("library/speaker_library")));
        QDir().mkpath(folder.path());

        W writer;
        writer.addCabinet();
        writer.addSpk("flat.spk", {W::constantChannel(1.0f, QelAlgo::SamplingMetaData())}, QelAlgo::SamplingMetaData());
        QJsonObject low = W::pistonElement("flat.spk", {"lp"}, 0.12);
        QJsonObject mid = W::pistonElement("flat.spk", {"bp"}, 0.08);
        mid.insert("position", QJsonArray {0.0, 0.0, -0.15});
        QJsonObject high = W::pistonElement("flat.spk", {"hp"}, 0.03);
        high.insert("position", QJsonArray {0.0, 0.0, -0.3});
        QJsonObject sub = W::pistonElement("flat.spk", {"sub"}, 0.2);
        const QJsonObject bandPass {{"filter_id", "bp"},
                                    {"strategy", "serial"},
                                    {"filters", QJsonArray {iir("bphp", 1, 300.0), iir("bplp", 0, 2500.0)}}};
        QJsonObject document = W::definition(
            "bench", {W::component("C3", {low, mid, high}, {"normal"}), W::component("SUB", {sub}, {"normal"}, true)},
            {iir("lp", 0, 300.0), bandPass, iir("hp", 1, 2500.0), iir("sub", 0, 100.0)}, {}, {W::frame("FR")},
            {speakerSystem("LA", 0, "C3", "FR"), speakerSystem("SUBS", 2, "SUB")});
        document.insert("vendor_id", 1);
        writer.setDocument(document);
        writer.write(folder.filePath(QStringLiteral("bench.wox")));

        library = std::make_unique<SpeakerLibraryModel>(QDir(home.filePath(QStringLiteral("library"))));
        manager = ScenarioDbManager::makeProjectDbManager(&ApplicationRepository::repository(), library.get());
        QSqlQuery q(manager->database());
        int id = 2;
        for (int a = 0; a < LineArrays; ++a, ++id) {
            q.exec(QStringLiteral("INSERT INTO device(id, category, name) VALUES(%1, 1, 'Array %1')").arg(id));
            q.exec(QStringLiteral("INSERT INTO device_loudspeaker_system VALUES(%1, 'LA', %2, %3, 9.0, %4, 0, NULL, "
                                  "NULL, NULL, 0)")
                       .arg(id)
                       .arg(a * 3.0)
                       .arg(a < 2 ? -6.0 : 6.0)
                       .arg(a * 10.0 - 15.0));
            for (int c = 0; c <= Cabinets; ++c) {
                q.exec(QStringLiteral("INSERT INTO line_array_component(device_id, component_type, mount_angle, gain, "
                                      "filter_setting) VALUES(%1, '%2', %3, 0, 0)")
                           .arg(id)
                           .arg(c == 0 ? "FR" : "C3")
                           .arg(c == 0 ? 0.0 : 1.0 + 0.5 * c));
                if (c > 0)
                    q.exec(QStringLiteral("INSERT INTO routing(out_device_id, out_port_id, in_device_id, in_port_id, "
                                          "connection_type) VALUES(1, 'vm.direct', %1, 'component.%2', 0)")
                               .arg(id)
                               .arg(c));
            }
        }
        for (int s = 0; s < Subwoofers; ++s, ++id) {
            q.exec(QStringLiteral("INSERT INTO device(id, category, name) VALUES(%1, 1, 'Sub %1')").arg(id));
            q.exec(QStringLiteral("INSERT INTO device_loudspeaker_system VALUES(%1, 'SUBS', 0, %2, 0.5, 0, 0, NULL, "
                                  "NULL, NULL, 0)")
                       .arg(id)
                       .arg(s == 0 ? -2.0 : 2.0));
            q.exec(QStringLiteral("INSERT INTO line_array_component(device_id, component_type, mount_angle, gain, "
                                  "filter_setting) VALUES(%1, 'SUB', 0, 0, 0)")
                       .arg(id));
            q.exec(QStringLiteral("INSERT INTO routing(out_device_id, out_port_id, in_device_id, in_port_id, "
                                  "connection_type) VALUES(1, 'vm.direct', %1, 'component.0', 0)")
                       .arg(id));
        }
        manager->reloadModels();
        moved = qobject_cast<LoudspeakerSystemObject *>(
            manager->devicesModel()->deviceObject(manager->devicesModel()->rowById(2)));
        engine = std::make_unique<Simulation>(manager.get());
        ok = library->rowCount() == 2 && moved && waitForBuild()
            && engine->currentSystem().first.speakers.size() == LineArrays + Subwoofers;
    }

    // Runs the event loop until the engine's build has been put in place; false when that takes ten seconds (a
    // cancelled build is never put in place).
    bool waitForBuild()
    {
        bool changed = false;
        const QMetaObject::Connection c
            = QObject::connect(engine.get(), &Simulation::audioSystemChanged, [&] { changed = true; });
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.start(10000);
        while (!changed && deadline.isActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QObject::disconnect(c);
        return changed;
    }

    QTemporaryDir home;
    std::unique_ptr<SpeakerLibraryModel> library;
    ScenarioDbManager::ScenarioDbPtr manager {nullptr, nullptr};
    LoudspeakerSystemObject *moved = nullptr;
    std::unique_ptr<Simulation> engine;
    bool ok = false;
};

Setup &setup()
{
    static Setup s;
    return s;
}

// Main-thread CPU of the assembly with every speaker ready, averaged over many calls, in ms.
double assemblyFloorMs(const Simulation &engine)
{
    Simulation::SpeakerFutures speakers;
    const Simulation::SpeakerHash &built = engine.currentSystem().second;
    for (auto it = built.constBegin(); it != built.constEnd(); ++it) {
        PendingResult<QelAlgo::AudioSystem::Speaker> ready;
        ready.complete(it.value());
        speakers.insert(it.key(), ready.future());
    }
    Simulation::DspHash dsps;
    const DevicesModel *devices = engine.project()->devicesModel();
    for (int row = 0; row < devices->rowCount(); ++row) {
        if (const auto *matrix = qobject_cast<const VirtualMatrixObject *>(devices->deviceObject(row)))
            dsps.insert(matrix, Simulation::buildVirtualMatrixDsp(matrix));
    }
    constexpr int Calls = 200;
    const double start = threadCpuMicroseconds();
    for (int i = 0; i < Calls; ++i) {
        const Simulation::ExtendedAudioSystem system = engine.assembleAudioSystem(speakers, dsps);
        benchmark::DoNotOptimize(system.first.connections.size());
    }
    return (threadCpuMicroseconds() - start) / Calls / 1000.0;
}

void BM_RebuildAfterMovingOneSystem(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.ok) {
        state.SkipWithError("the project could not be built");
        return;
    }
    double cpu = 0.0;
    for (auto _ : state) {
        // Back and forth, across the runs of this function too.
        const double x = s.moved->pos().x() == 0.0f ? 0.5 : 0.0;
        const double start = threadCpuMicroseconds();
        s.moved->set(QStringLiteral("ls.pos_x"), x);
        if (!s.waitForBuild()) {
            state.SkipWithError("the rebuild was cancelled");
            return;
        }
        cpu += threadCpuMicroseconds() - start;
    }
    const double oursMs = cpu / double(state.iterations()) / 1000.0;
    const double floorMs = assemblyFloorMs(*s.engine);
    state.counters["main_cpu_ms"] = oursMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio_to_floor"] = oursMs / floorMs;
}

void BM_FirstBuildOfAFreshEngine(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.ok) {
        state.SkipWithError("the project could not be built");
        return;
    }
    double cpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        s.engine.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        const double start = threadCpuMicroseconds();
        s.engine = std::make_unique<Simulation>(s.manager.get());
        if (!s.waitForBuild()) {
            state.SkipWithError("the build was cancelled");
            return;
        }
        cpu += threadCpuMicroseconds() - start;
    }
    state.counters["main_cpu_ms"] = cpu / double(state.iterations()) / 1000.0;
}

BENCHMARK(BM_RebuildAfterMovingOneSystem)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FirstBuildOfAFreshEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
