// An amplifier preset of four outputs with 4096 FIR coefficients each, EQs and crossover filters, turned into its
// device image and back, beside a bare copy of the same number of bytes; and one biquad response over the default
// grid, the unit of the filter sections the image writer designs.

#include "algo/biquadfilter.h"
#include "algo/samplingmetadata.h"
#include "binary/zubbin/presetbinaryfilemapper.h"
#include "preset/devicepreset.h"
#include "preset/floatvector.h"
#include "preset/presetdescription.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLoggingCategory>

#include <cmath>
#include <cstring>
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
    // Loading and writing log what they skip.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    static const PresetDescription description(QStringLiteral(":/config"));
    return description;
}

std::unique_ptr<DevicePreset> firPreset()
{
    auto preset = std::make_unique<DevicePreset>(&amplifier());
    preset->setPresetTypeId(6500);
    preset->setNOutputs(kOutputs);
    for (int o = 0; o < kOutputs; ++o) {
        FloatVector coefficients(kTaps);
        for (int i = 0; i < kTaps; ++i)
            coefficients[i] = float(std::sin(0.01 * (i + 1) * (o + 1)) / (i + 1));
        preset->writeValue({Device, Output, o, Fir}, QVariant::fromValue(coefficients));
        preset->setNChildren({Device, Output, o}, Eq, 10);
        preset->setNChildren({Device, Output, o}, Filter, 2);
        preset->writeValue({Device, Output, o, Filter, 0, Active}, true);
        preset->writeValue({Device, Output, o, Filter, 0, Characteristic}, QStringLiteral("Linkwitz-Riley"));
        preset->writeValue({Device, Output, o, Filter, 0, Order}, QStringLiteral("4"));
        preset->writeValue({Device, Output, o, Filter, 1, Active}, true);
        preset->writeValue({Device, Output, o, Filter, 1, Filtertype}, QStringLiteral("High Pass"));
    }
    return preset;
}

void BM_PresetToImage(benchmark::State &state)
{
    const std::unique_ptr<DevicePreset> preset = firPreset();
    const ZubBin::PresetBinaryFileMapper mapper(&amplifier());
    for (auto _ : state) {
        QByteArray image = mapper.presetToBinary(preset.get());
        benchmark::DoNotOptimize(image.data());
    }
    state.SetBytesProcessed(state.iterations() * mapper.presetToBinary(preset.get()).size());
}
BENCHMARK(BM_PresetToImage)->Unit(benchmark::kMicrosecond);

void BM_ImageToPreset(benchmark::State &state)
{
    const ZubBin::PresetBinaryFileMapper mapper(&amplifier());
    const QByteArray image = mapper.presetToBinary(firPreset().get());
    for (auto _ : state) {
        std::unique_ptr<DevicePreset> preset = mapper.binaryToPreset(image);
        benchmark::DoNotOptimize(preset->rootItem());
        state.PauseTiming();
        preset.reset();
        // The replaced EQ and filter items go through the event queue.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * image.size());
}
BENCHMARK(BM_ImageToPreset)->Unit(benchmark::kMicrosecond);

// The floor under both: copying the image's bytes once.
void BM_MemcpyImage(benchmark::State &state)
{
    const QByteArray image = ZubBin::PresetBinaryFileMapper(&amplifier()).presetToBinary(firPreset().get());
    QByteArray target(image.size(), '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), image.constData(), size_t(image.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * image.size());
}
BENCHMARK(BM_MemcpyImage)->Unit(benchmark::kMicrosecond);

void BM_BiquadResponseOnDefaultGrid(benchmark::State &state)
{
    const QelAlgo::BiquadFilter biquad(1000.0, QelAlgo::BiquadFilter::Bell, 1.41, -6.0, QelAlgo::SamplingMetaData());
    for (auto _ : state) {
        QelAlgo::ComplexFloatVector response = biquad.getVector();
        benchmark::DoNotOptimize(response.data());
    }
    state.SetItemsProcessed(state.iterations() * qint64(QelAlgo::SamplingMetaData::DefaultNSamples));
}
BENCHMARK(BM_BiquadResponseOnDefaultGrid)->Unit(benchmark::kMicrosecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
