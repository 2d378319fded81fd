// The flash image of a full 16 MBit flash (124 presets of the two-way amplifier default) assembled by the
// application, beside the S-record tool alone on the same preset files with the same arguments in the same run.
// The tool runs as a process of its own, started the same way on both sides, so both are timed on the wall clock,
// its start included.

#include "presetlogic/defaultpresets.h"

#include "binary/shared/binaryconverter.h"
#include "tools/toolprocess.h"
#include "zubdeveloper/project/flashimagebuilder.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {
namespace QUORLIN_BENCH_FILE {

constexpr int kFlashMbit = 16;
constexpr int kDeviceType = 132;

struct BenchFlash
{
    BenchFlash()
    {
        tool = QStandardPaths::findExecutable(QLatin1String(FlashImageBuilder::ToolName));
        for (int i = 0; i < FlashImageBuilder::presetCapacity(kFlashMbit); ++i) {
            presets.push_back(DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-zub-2way.xml"))));
            presets.back()->setName(QStringLiteral("Preset %1").arg(i));
        }
        // A loader of 4 KiB, and the preset images as the application writes them.
        QProcess loader;
        loader.setWorkingDirectory(folder.path());
        loader.start(tool, {QStringLiteral("-generate"), QStringLiteral("0"), QStringLiteral("0x1000"),
                            QStringLiteral("-repeat-string"), QStringLiteral("loader"), QStringLiteral("-o"),
                            QLatin1String("zub_v1.0.ldr"), QStringLiteral("-intel")});
        loader.waitForFinished(60000);
        const BinaryConverter converter(&ApplicationRepository::repository());
        for (size_t i = 0; i < presets.size(); ++i) {
            const QString path = folder.filePath(QStringLiteral("%1.preset").arg(i));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(converter.convertPresetToBinary(presets[i].get()));
            presetFiles << path;
        }
        locator.setApplicationFolder(folder.path());
    }

    QList<const DevicePreset *> presetList() const
    {
        QList<const DevicePreset *> list;
        for (const auto &preset : presets)
            list << preset.get();
        return list;
    }

    // Milliseconds the tool alone takes, started the way the application starts it; -1 on failure.
    double runTool() const
    {
        QElapsedTimer timer;
        timer.start();
        const ToolProcess::Result run = ToolProcess::run(
            tool,
            FlashImageBuilder::arguments(QStringLiteral("zub_v1.0.ldr"), presetFiles,
                                         quint32(kFlashMbit) * FlashImageBuilder::BytesPerMbit,
                                         folder.filePath(QStringLiteral("tool.flash"))),
            folder.path(), 60000);
        if (!run.finished || run.exitCode != 0)
            return -1.0;
        return double(timer.nsecsElapsed()) / 1e6;
    }

    QTemporaryDir folder;
    QString tool;
    std::vector<std::unique_ptr<DevicePreset>> presets;
    QStringList presetFiles;
    ToolLocator locator;
};

void BM_FlashImage124Presets(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    BenchFlash bench;
    if (bench.tool.isEmpty()) {
        state.SkipWithError("no srec_cat");
        return;
    }
    FlashImageBuilder builder(&ApplicationRepository::repository());
    builder.setToolLocator(bench.locator);
    const QList<const DevicePreset *> presets = bench.presetList();
    const QString output = bench.folder.filePath(QStringLiteral("ours.flash"));
    double oursMs = 0.0;
    double toolMs = 0.0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!builder.build(presets, kDeviceType, kFlashMbit, output)) {
            state.SkipWithError(qPrintable(builder.errorString()));
            return;
        }
        oursMs += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        const double theirs = bench.runTool();
        if (theirs < 0) {
            state.SkipWithError("srec_cat failed");
            return;
        }
        toolMs += theirs;
        state.ResumeTiming();
    }
    state.counters["srec_cat_ms"] = toolMs / double(state.iterations());
    state.counters["ratio_to_srec_cat"] = oursMs / toolMs;
}
BENCHMARK(BM_FlashImage124Presets)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace QUORLIN_BENCH_FILE
} // namespace
