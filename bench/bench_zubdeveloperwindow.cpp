// Opening the developer window cold on a 4-way preset: from the constructor and show() until the plot view reports every shown
// curve computed (curveComputationCompleted), beside the routing simulation alone computing the same curves in the
// same run (a fresh simulation on a copy of the working preset and the project's measurements, asked for the curves
// that the window showed and waited for until each is complete). Both sides start from a simulation that nobody has
// asked for a curve yet: the window gets a new preset manager each round, built untimed. Times are wall-clock times
// of the main thread's event loop, since the calculators step through it and the FIR designs run on the pool.
// The window makes the stored row its working preset as its project view is built, so its simulation designs that
// preset's FIRs before the curves; a second floor times the simulation alone doing the same from its construction on
// the preset (ratio_to_cold_simulation), beside the first one that starts from FIRs already designed.

#include "presetlogic/applicationrepository.h"
#include "support/environmentguard.h"

#include "computation/routingsimulation.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubpresethelper.h"
#include "zubdeveloper/project/dbmanager.h"
#include "zubdeveloper/project/defaultflatmeasurementlistmodel.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubdeveloper/window/plotgroup.h"
#include "zubdeveloper/window/zubdeveloperwindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {
namespace QUORLIN_BENCH_FILE {

constexpr int FourWayDeviceType = 136;
constexpr int Patience_ms = 120000;

// Runs the event loop until the condition holds; false after the patience ran out.
bool spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > Patience_ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Settles what a new preset manager starts on its own (FIR designs on the pool), so that each round starts alike.
void settle(RoutingSimulation *simulation)
{
    spinUntil([simulation] { return simulation->allFirsComplete(); });
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
}

// Runs the event loop until the simulation has completed each of the curves that it has.
bool waitForCurves(const RoutingSimulation &simulation, const QSet<FullCurveId> &ids)
{
    return spinUntil([&] {
        for (const FullCurveId &id : ids) {
            if (simulation.hasCurve(id) && !simulation.isComplete(id))
                return false;
        }
        return true;
    });
}

double magnitudeSum(const RoutingSimulation &simulation, const QSet<FullCurveId> &ids)
{
    double sum = 0.0;
    for (const FullCurveId &id : ids) {
        for (const CurveCalculator::ResultFormat format : simulation.resultFormats(id)) {
            if (format == CurveCalculator::RegularCurve) {
                for (const std::complex<float> value : simulation.getCurve(id).first)
                    sum += double(std::abs(value));
            } else if (format == CurveCalculator::IrregularCurve) {
                for (const std::complex<double> &value : simulation.getIrregularCurve(id).first)
                    sum += std::abs(value);
            }
        }
    }
    return sum;
}

void BM_OpenDeveloperWindowCold(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.warning=false"));
    QTemporaryDir home;
    const EnvironmentGuard homeGuard("HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
    ZUBDeviceConfigRepo *repo = &ApplicationRepository::repository();
    std::unique_ptr<DbManager> project = DbManager::makeProjectDbManager(repo);
    project->setDeviceTypeId(FourWayDeviceType);
    {
        // The type's default preset (four outputs, IIR crossovers) with a measurement on every output, stored in the
        // row that every new preset manager makes its working preset.
        PresetManager first(repo, project.get(), 16);
        first.tryRepairPresets();
        std::unique_ptr<DevicePreset> fourWay(first.workingPreset()->clone());
        for (int output = 0; output < nPresetOutputs(fourWay.get()); ++output) {
            const int id = project->measurementModel()->addMeasurement(
                QStringLiteral("way %1").arg(output + 1), DefaultFlatMeasurementListModel::flatCurve());
            fourWay->writeValue(outputAddress(output).child(TuvTags::MeasurementId), id);
        }
        project->presetListModel()->savePresetToRow(0, fourWay.get());
        settle(first.routingSimulation());
    }

    double oursUs = 0.0;
    double simulationUs = 0.0;
    double coldSimulationUs = 0.0;
    QSet<FullCurveId> shown;
    double oursSum = 0.0;
    double simulationSum = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto manager = std::make_unique<PresetManager>(repo, project.get(), 16);
        settle(manager->routingSimulation());
        state.ResumeTiming();

        QElapsedTimer opening;
        opening.start();
        auto window = std::make_unique<ZubDeveloperWindow>(repo, project.get(), manager.get(), nullptr, false);
        window->show();
        bool completed = window->plotGroup()->allCurvesComplete();
        const QMetaObject::Connection done = QObject::connect(
            window->plotGroup(), &PlotGroup::curveComputationCompleted, [&completed] { completed = true; });
        if (!spinUntil([&completed] { return completed; })) {
            state.SkipWithError("the curves were not completed");
            return;
        }
        oursUs += double(opening.nsecsElapsed()) / 1000.0;

        state.PauseTiming();
        QObject::disconnect(done);
        shown = window->plotGroup()->shownCurves();
        oursSum = magnitudeSum(*manager->routingSimulation(), shown);
        std::unique_ptr<DevicePreset> copy(manager->workingPreset()->clone());
        window.reset();
        manager.reset();
        RoutingSimulation alone(copy.get(), project->measurementModel());
        settle(&alone);
        QElapsedTimer computing;
        computing.start();
        for (const FullCurveId &id : shown) {
            if (alone.hasCurve(id))
                alone.recompute(id);
        }
        if (!waitForCurves(alone, shown)) {
            state.SkipWithError("the simulation did not complete the curves");
            return;
        }
        simulationUs += double(computing.nsecsElapsed()) / 1000.0;
        simulationSum = magnitudeSum(alone, shown);

        QElapsedTimer cold;
        cold.start();
        RoutingSimulation fresh(copy.get(), project->measurementModel());
        for (const FullCurveId &id : shown) {
            if (fresh.hasCurve(id))
                fresh.recompute(id);
        }
        if (!waitForCurves(fresh, shown)) {
            state.SkipWithError("the fresh simulation did not complete the curves");
            return;
        }
        coldSimulationUs += double(cold.nsecsElapsed()) / 1000.0;
        settle(&fresh);
        state.ResumeTiming();
    }
    const double rounds = double(state.iterations());
    state.counters["ours_us"] = oursUs / rounds;
    state.counters["simulation_us"] = simulationUs / rounds;
    state.counters["ratio_to_simulation"] = oursUs / simulationUs;
    state.counters["simulation_cold_us"] = coldSimulationUs / rounds;
    state.counters["ratio_to_cold_simulation"] = oursUs / coldSimulationUs;
    state.counters["target_ratio_to_cold_simulation"] = 2.0;
    state.counters["curves"] = double(shown.size());
    state.counters["magnitude_sum_rel_diff"]
        = simulationSum > 0.0 ? std::abs(oursSum - simulationSum) / simulationSum : 1.0;
    QThreadPool::globalInstance()->waitForDone();
}
BENCHMARK(BM_OpenDeveloperWindowCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

} // namespace QUORLIN_BENCH_FILE
} // namespace
