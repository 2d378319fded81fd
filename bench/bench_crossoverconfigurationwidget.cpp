// Replotting the target responses of the "Crossover" pane: six outputs with active FIR crossovers on the plots of
// eight inputs, beside the floor measured in the same run: the six outputs' crossover targets built and evaluated
// once each on the plots' 500 frequencies. The pane works over the working project database in a temporary data
// folder with the preset manager on it; both are timed on the thread's CPU time.

#include "presetlogic/applicationrepository.h"
#include "support/environmentguard.h"

#include "threadcputime.h"

#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubpresethelper.h"
#include "presetlogic/zubxoverlocks.h"
#include "zubdeveloper/project/dbmanager.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubdeveloper/window/crossoverconfigurationwidget.h"
#include "zubdeveloper/window/targetfrplot.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>

namespace {
namespace QUORLIN_BENCH_FILE {

using namespace TuvTags;

void BM_ReplotAllTargetResponses(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.warning=false"));
    QTemporaryDir home;
    const EnvironmentGuard homeGuard("HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
    std::unique_ptr<DbManager> project = DbManager::makeProjectDbManager(&ApplicationRepository::repository());
    project->setDeviceTypeId(136);
    PresetManager manager(&ApplicationRepository::repository(), project.get(), 16);
    DevicePreset *working = manager.workingPreset();
    Zub::setNRealOutputs(working, 6);
    working->setNChildren(deviceAddress(), QString(Input), 8);
    working->writeValue(deviceAddress().child(XoverType), 1);
    const int outputs = nPresetOutputs(working);
    for (int o = 0; o < outputs; ++o)
        working->writeValue(outputAddress(o).child(CrossoverFir).child(Active), true);

    CrossoverConfigurationWidget pane(&manager);
    pane.init();
    pane.resize(460, 900);
    pane.show();
    QApplication::processEvents();

    double floorUs = 0.0;
    double oursUs = 0.0;
    for (auto _ : state) {
        const double start = threadCpuMicroseconds();
        pane.replotAllTargetResponses();
        oursUs += threadCpuMicroseconds() - start;
        state.PauseTiming();
        const double floorStart = threadCpuMicroseconds();
        for (int o = 0; o < outputs; ++o)
            benchmark::DoNotOptimize(TargetFrPlot::levelsOf(Zub::buildChannelCrossoverTarget(working, o)));
        floorUs += threadCpuMicroseconds() - floorStart;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["outputs"] = outputs;
    state.counters["floor_us"] = floorUs / double(state.iterations());
    state.counters["ratio_to_floor"] = oursUs / floorUs;
    QThreadPool::globalInstance()->waitForDone();
}
BENCHMARK(BM_ReplotAllTargetResponses)->Unit(benchmark::kMicrosecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
