// Cloning and copying a whole amplifier preset of four outputs with 4096 FIR coefficients each, beside the bare
// deep copy of its device tree.

#include "preset/devicepreset.h"
#include "preset/floatvector.h"
#include "preset/presetdescription.h"
#include "preset/routingmatrix.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include <benchmark/benchmark.h>

#include <QLoggingCategory>

#include <cmath>
#include <memory>

namespace {

using namespace TuvTags;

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

} // namespace
