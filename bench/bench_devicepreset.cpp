// Loading the amplifier description, building an empty amplifier preset and expanding a batch address over it,
// each beside a baseline that does the bare part of the same work.

#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QLoggingCategory>
#include <QXmlStreamReader>

#include <memory>

namespace {
namespace QUORLIN_BENCH_FILE {

using namespace TuvTags;
// Not the device class that other files of a group may declare.
using TuvTags::Device;

const QString kAmplifier = QStringLiteral(":/config");

// Loading logs the file it opens; one line per iteration would measure the console.
void quietDebug()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
}

const PresetDescription &amplifier()
{
    quietDebug();
    static const PresetDescription description(kAmplifier);
    return description;
}

void BM_LoadAmplifierDescription(benchmark::State &state)
{
    quietDebug();
    for (auto _ : state) {
        PresetDescription description(kAmplifier);
        benchmark::DoNotOptimize(description.rootTag());
    }
}
BENCHMARK(BM_LoadAmplifierDescription)->Unit(benchmark::kMicrosecond);

// Baseline: only the parser's pass over the same file.
void BM_LoadBaselineTokenizeOnly(benchmark::State &state)
{
    for (auto _ : state) {
        QFile file(kAmplifier);
        file.open(QIODevice::ReadOnly);
        QXmlStreamReader xml(&file);
        int tokens = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
}
BENCHMARK(BM_LoadBaselineTokenizeOnly)->Unit(benchmark::kMicrosecond);

void BM_EmptyAmplifierPresetWithFourOutputs(benchmark::State &state)
{
    const PresetDescription &description = amplifier();
    for (auto _ : state) {
        DevicePreset preset(&description);
        preset.setNOutputs(4);
        benchmark::DoNotOptimize(preset.rootItem());
    }
}
BENCHMARK(BM_EmptyAmplifierPresetWithFourOutputs)->Unit(benchmark::kMicrosecond);

std::unique_ptr<DevicePreset> presetWithEqs(int nEqs)
{
    auto preset = std::make_unique<DevicePreset>(&amplifier());
    preset->setNOutputs(4);
    for (int o = 0; o < 4; ++o)
        preset->setNChildren({Device, Output, o}, Eq, nEqs);
    return preset;
}

const TreeItemBatchAddress kEqGains {
    Device, Output, TreeItemBatchAddress::Wildcard(), Eq, TreeItemBatchAddress::Wildcard(), Gain};

// device/output[*]/eq[*]/gain over 4 outputs with state.range(0) EQs each.
void BM_ExpandOutputEqGains(benchmark::State &state)
{
    const std::unique_ptr<DevicePreset> preset = presetWithEqs(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(preset->compileAddrs(kEqGains));
    state.SetItemsProcessed(state.iterations() * 4 * state.range(0));
}
BENCHMARK(BM_ExpandOutputEqGains)->Arg(0)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_ExpandOutputEqGainsItemsOnly(benchmark::State &state)
{
    const std::unique_ptr<DevicePreset> preset = presetWithEqs(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(preset->itemsForAddress(kEqGains));
    state.SetItemsProcessed(state.iterations() * 4 * state.range(0));
}
BENCHMARK(BM_ExpandOutputEqGainsItemsOnly)->Arg(20)->Unit(benchmark::kMicrosecond);

// Baseline: the same items collected by hand-written loops over the tree.
void BM_ExpandBaselineNestedLoops(benchmark::State &state)
{
    const std::unique_ptr<DevicePreset> preset = presetWithEqs(int(state.range(0)));
    for (auto _ : state) {
        QList<TreeItem *> items;
        for (const TreeItem *output : preset->deviceItem()->childrenByXmlTag(Output)) {
            for (const TreeItem *eq : output->childrenByXmlTag(Eq))
                items.append(eq->childrenByXmlTag(Gain));
        }
        benchmark::DoNotOptimize(items);
    }
    state.SetItemsProcessed(state.iterations() * 4 * state.range(0));
}
BENCHMARK(BM_ExpandBaselineNestedLoops)->Arg(20)->Unit(benchmark::kMicrosecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
