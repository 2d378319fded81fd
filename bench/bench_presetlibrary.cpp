// The local preset library's rescan of 500 amplifier presets (index read, every file read into a preset, index
// written), beside the same 500 files read with PresetXmlReader::buildPreset alone in the same run. The baseline's
// CPU time per pass is reported as a counter with the ratio of the rescan to it; the target is a ratio of at most
// 1.2.

#include "benchlifetime.h"
#include "modelgui/devicenamerepo.h"
#include "modelgui/localpresetlibrary.h"
#include "preset/devicepreset.h"
#include "preset/presetxmlreader.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "threadcputime.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <memory>

namespace {
namespace QUORLIN_BENCH_FILE {

constexpr int PresetCount = 500;

class Names : public DeviceNameRepo
{
public:
    QString deviceName(int, int) const override { return QString(); }
};

const ZUBDeviceConfigRepo &repository()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    static const ZUBDeviceConfigRepo repo(QStringLiteral(":/config"), QStringLiteral(":/vk5config"),
                                          QStringLiteral(":/dolkconfig"), QStringLiteral(":/userconfig"),
                                          QStringLiteral(":/vmconfig"));
    return repo;
}

// A library folder of 500 presets with its index, made once.
struct Library
{
    Library()
    {
        std::unique_ptr<DevicePreset> preset(repository().createEmptyPreset(6500));
        LocalPresetLibrary library(&repository(), &names, dir.path());
        for (int i = 0; i < PresetCount; ++i) {
            preset->setName(QStringLiteral("Preset %1").arg(i));
            library.newPreset(preset.get());
        }
        for (int i = 0; i < PresetCount; ++i)
            files << library.presetFilePath(i);
    }
    QTemporaryDir dir;
    Names names;
    QStringList files;
};

Library &library()
{
    static Library &made = keptUntilBenchExit<Library>();
    return made;
}

double readAllFilesUs(const QStringList &files)
{
    const double start = threadCpuMicroseconds();
    QObject parent;
    for (const QString &path : files) {
        QFile file(path);
        benchmark::DoNotOptimize(PresetXmlReader::buildPreset(&file, &repository(), &parent));
    }
    return threadCpuMicroseconds() - start;
}

void BM_ReadPresetFiles(benchmark::State &state)
{
    const QStringList &files = library().files;
    double total = 0;
    for (auto _ : state)
        total += readAllFilesUs(files);
    state.counters["presets"] = PresetCount;
    state.counters["cpu_us_per_pass"] = total / double(state.iterations());
}

void BM_RescanLibrary(benchmark::State &state)
{
    Library &made = library();
    LocalPresetLibrary scanned(&repository(), &made.names, made.dir.path());
    double ours = 0;
    double baseline = 0;
    for (auto _ : state) {
        const double start = threadCpuMicroseconds();
        scanned.rescan();
        // The presets of the previous scan go with the event loop's deferred deletes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ours += threadCpuMicroseconds() - start;
        state.PauseTiming();
        baseline += readAllFilesUs(made.files);
        state.ResumeTiming();
    }
    if (scanned.nPresets() != PresetCount)
        state.SkipWithError("the rescan did not list every preset");
    state.counters["buildPreset_us"] = baseline / double(state.iterations());
    state.counters["ratio_to_buildPreset"] = ours / baseline;
}

BENCHMARK(BM_ReadPresetFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RescanLibrary)->Unit(benchmark::kMillisecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
