// Cloning and copying a whole amplifier preset of four outputs with 4096 FIR coefficients each, beside the bare
// deep copy of its device tree. Layering a user preset on a six-output base preset of 20 EQs per channel (what each
// resync and each recall of a user preset pays), beside the clone of that base preset in the same run.

#include "preset/devicepreset.h"
#include "preset/floatvector.h"
#include "preset/presetdescription.h"
#include "preset/routingmatrix.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "presetlogic/zubuserpreset.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QLoggingCategory>

#include <cmath>
#include <memory>

namespace {
namespace QUORLIN_BENCH_FILE {

using namespace TuvTags;
// Not the device class that other files of a group may declare.
using TuvTags::Device;

constexpr int kOutputs = 4;
constexpr int kTaps = 4096;

const PresetDescription &amplifier()
{
    // Loading logs the file it opens.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    static const PresetDescription description(QStringLiteral(":/config"));
    return description;
}

std::unique_ptr<DevicePreset> firPreset()
{
    auto preset = std::make_unique<DevicePreset>(&amplifier());
    preset->setNOutputs(kOutputs);
    for (int o = 0; o < kOutputs; ++o) {
        FloatVector coefficients(kTaps);
        for (int i = 0; i < kTaps; ++i)
            coefficients[i] = float(std::sin(0.01 * (i + 1) * (o + 1)) / (i + 1));
        preset->writeValue({Device, Output, o, Fir}, QVariant::fromValue(coefficients));
        preset->writeValue({Device, Output, o, CrossoverFir, Active}, true);
        preset->writeValue({Device, Output, o, CrossoverFir, Taps}, kTaps);
        preset->setNChildren({Device, Output, o}, Eq, 10);
        preset->routingMatrix()->setData(0, o, -1.0 * o, 0.0, true, false);
    }
    return preset;
}

void BM_ClonePreset(benchmark::State &state)
{
    const std::unique_ptr<DevicePreset> source = firPreset();
    for (auto _ : state) {
        std::unique_ptr<DevicePreset> clone(source->clone());
        benchmark::DoNotOptimize(clone->rootItem());
    }
}
BENCHMARK(BM_ClonePreset)->Unit(benchmark::kMicrosecond);

void BM_CopyStateFrom(benchmark::State &state)
{
    const std::unique_ptr<DevicePreset> source = firPreset();
    DevicePreset target(&amplifier());
    for (auto _ : state) {
        target.copyStateFrom(*source);
        benchmark::DoNotOptimize(target.rootItem());
    }
}
BENCHMARK(BM_CopyStateFrom)->Unit(benchmark::kMicrosecond);

// Baseline: only the deep copy of the device tree, without building, repairing or connecting a preset.
void BM_CloneBaselineDeviceTreeOnly(benchmark::State &state)
{
    const std::unique_ptr<DevicePreset> source = firPreset();
    for (auto _ : state) {
        std::unique_ptr<TreeItem> device(source->deviceItem()->clone());
        benchmark::DoNotOptimize(device.get());
    }
}
BENCHMARK(BM_CloneBaselineDeviceTreeOnly)->Unit(benchmark::kMicrosecond);

const ZUBDeviceConfigRepo &repository()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    static const ZUBDeviceConfigRepo repo(QStringLiteral(":/config"), QStringLiteral(":/vk5config"),
                                          QStringLiteral(":/dolkconfig"), QStringLiteral(":/userconfig"),
                                          QStringLiteral(":/vmconfig"));
    return repo;
}

// Six outputs and two inputs of 20 EQs each, every other EQ the user's; the outputs user controllable with
// configurable limiters.
std::unique_ptr<DevicePreset> basePreset()
{
    std::unique_ptr<DevicePreset> preset(repository().createEmptyPreset(6500));
    preset->setName(QStringLiteral("Base"));
    TreeItem *device = preset->deviceItem();
    device->resizeChildArray(Output, 6);
    for (TreeItem *channel : device->childrenByXmlTag(Input) + device->childrenByXmlTag(Output)) {
        channel->resizeChildArray(Eq, 20);
        for (int j = 0; j < 20; ++j)
            channel->child(Eq, j)->setChildDataFromVariant(IsSpecial, j % 2 == 0);
        if (channel->xmlTag() == Output) {
            channel->setChildDataFromVariant(IsSpecial, true);
            channel->setChildDataFromVariant(LimiterConfigurable, true);
        }
    }
    return preset;
}

double microsecondsPerClone(const DevicePreset &preset)
{
    constexpr int rounds = 50;
    QElapsedTimer timer;
    timer.start();
    for (int k = 0; k < rounds; ++k) {
        std::unique_ptr<DevicePreset> clone(preset.clone());
        benchmark::DoNotOptimize(clone->rootItem());
    }
    return double(timer.nsecsElapsed()) / 1000.0 / rounds;
}

// Adapting, restoring and applying a user preset, timed against cloning its base preset (target: at most 5x).
void BM_UserPresetOnBase(benchmark::State &state)
{
    const std::unique_ptr<DevicePreset> base = basePreset();
    std::unique_ptr<DevicePreset> user(repository().createEmptyPreset(6501));
    const double cloneUs = microsecondsPerClone(*base);
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        Zub::adaptStructureToBasePreset(user.get(), base.get());
        Zub::restoreDefaultValues(user.get(), base.get());
        Zub::applyToBasePreset(user.get(), base.get());
        benchmark::DoNotOptimize(user->rootItem());
    }
    const double oursUs = double(timer.nsecsElapsed()) / 1000.0 / double(state.iterations());
    state.counters["clone_us"] = cloneUs;
    state.counters["ratio_to_clone"] = oursUs / cloneUs;
}
BENCHMARK(BM_UserPresetOnBase)->Unit(benchmark::kMicrosecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
