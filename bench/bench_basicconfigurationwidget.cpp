// Making another row the working preset while the "Speakers" pane is shown: from the selection until the pane has
// reloaded and laid itself out (all on this thread; painting is left to the untimed event loop), beside the floor
// measured in the same run: the same preset copied into a preset alone (DevicePreset::copyStateFrom). The project is
// the working project database in a temporary data folder, with the preset manager on it and a measurement on every
// output. Both are timed on the thread's CPU time; the FIR designs that a new working preset starts run on the pool
// and are waited for untimed. A third figure shows what no pane can go below: the copy into a preset that a routing
// simulation follows, as the working preset's does. The three take turns at coming first after the event loop, so
// that none is always timed on a source preset the caches have lost or always on a warm one.

#include "presetlogic/applicationrepository.h"
#include "support/environmentguard.h"

#include "threadcputime.h"

#include "algo/samplingmetadata.h"
#include "computation/routingsimulation.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubpresethelper.h"
#include "zubdeveloper/project/dbmanager.h"
#include "zubdeveloper/project/defaultflatmeasurementlistmodel.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubdeveloper/window/basicconfigurationwidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cmath>
#include <memory>

namespace {
namespace QUORLIN_BENCH_FILE {

// A unit impulse after the delay, on the default grid.
QelAlgo::ComplexCurve impulse(double delay_ms)
{
    constexpr int bins = 8193;
    const double delaySamples = std::round(delay_ms * 48.0);
    QelAlgo::ComplexFloatVector values(bins);
    for (int k = 0; k < bins; ++k)
        values[k] = std::polar(1.0f, float(-2.0 * M_PI * k * delaySamples / double(2 * (bins - 1))));
    return {values, QelAlgo::SamplingMetaData(48000.0, bins)};
}

void BM_SelectPresetWithSpeakersPane(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.warning=false"));
    QTemporaryDir home;
    const EnvironmentGuard homeGuard("HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
    std::unique_ptr<DbManager> project = DbManager::makeProjectDbManager(&ApplicationRepository::repository());
    project->setDeviceTypeId(136);
    PresetManager manager(&ApplicationRepository::repository(), project.get(), 16);
    DevicePreset *working = manager.workingPreset();
    Zub::setNRealOutputs(working, 4);
    PresetListSqlModel *presets = project->presetListModel();
    // Two rows that differ in their measurements, distance and EQs, so that every selection changes the pane.
    for (int k = 0; k < 2; ++k) {
        std::unique_ptr<DevicePreset> preset(working->clone());
        for (int output = 0; output < nPresetOutputs(preset.get()); ++output) {
            const int id = project->measurementModel()->addMeasurement(QStringLiteral("m%1.%2").arg(k).arg(output),
                                                                       impulse(3.0 + k + 0.5 * output));
            preset->writeValue(outputAddress(output).child(TuvTags::MeasurementId), id);
            preset->setNChildren(outputAddress(output), TuvTags::Eq, 4 + k);
        }
        preset->writeValue(deviceAddress().child(TuvTags::MeasurementMicDistance), 1.0 + k);
        const QString name = QStringLiteral("Preset %1").arg(k);
        preset->setName(name);
        presets->addNewRow();
        presets->savePresetToNewRow(name, preset.get());
    }
    BasicConfigurationWidget pane(&manager, project->projectSettings());
    pane.init();
    pane.resize(460, 900);
    pane.show();
    QApplication::processEvents();
    std::unique_ptr<DevicePreset> alone(working->clone());
    std::unique_ptr<DevicePreset> simulated(working->clone());
    RoutingSimulation simulation(simulated.get(), project->measurementModel());

    double floorUs = 0.0;
    double routedUs = 0.0;
    double oursUs = 0.0;
    int row = 1;
    const auto timed = [](double &sum, const auto &work) {
        const double start = threadCpuMicroseconds();
        work();
        sum += threadCpuMicroseconds() - start;
    };
    int first = 0;
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            switch ((first + k) % 3) {
            case 0:
                timed(oursUs, [&] {
                    manager.setWorkingPresetAddr(Zub::PresetAddr {nullptr, row});
                    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                });
                break;
            case 1:
                state.PauseTiming();
                timed(floorUs, [&] { alone->copyStateFrom(*presets->presetRef(row)); });
                state.ResumeTiming();
                break;
            default:
                state.PauseTiming();
                timed(routedUs, [&] { simulated->copyStateFrom(*presets->presetRef(row)); });
                state.ResumeTiming();
            }
        }
        state.PauseTiming();
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
        row = row == 1 ? 2 : 1;
        first = (first + 1) % 3;
        state.ResumeTiming();
    }
    state.counters["floor_us"] = floorUs / double(state.iterations());
    state.counters["ratio_to_floor"] = oursUs / floorUs;
    state.counters["target_ratio"] = 3.0;
    state.counters["routed_ratio_to_floor"] = routedUs / floorUs;
    QThreadPool::globalInstance()->waitForDone();
}
BENCHMARK(BM_SelectPresetWithSpeakersPane)->Unit(benchmark::kMicrosecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
