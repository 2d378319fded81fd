// The FIR design target of a middle channel evaluated over the 32769 bins of the design grid: Linkwitz-Riley
// 24 dB/Oct edges, five active EQs and overlap compensation on both sides. The peer is scipy's second-order sections
// with the compensation in numpy (bench/peers/crossovertarget.py, run once when python3 with scipy is on the path)
// on the same sections; its time per grid is reported beside ours with their ratio, and the difference of the two
// magnitude sums shows that both computed the same target.

#include "algo/biquadfilter.h"
#include "algo/iirfilter.h"
#include "algo/preset/channelcrossovertarget.h"
#include "algo/samplingmetadata.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include "pythonpeer.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cmath>
#include <vector>

namespace {
namespace QUORLIN_BENCH_FILE {

using namespace TuvTags;
using QelAlgo::BiquadFilter;
using QelAlgo::IirFilter;

// 2^15 + 1: the bins from 0 up to and including half the sampling rate for a transform of 65536
// samples.
constexpr std::uint64_t DesignBins = 32769;
// Both weights go to the target and to the peer's spec, so the two sides cannot drift apart.
constexpr double LowerWeight = 0.4;
constexpr double HigherWeight = 0.6;

// Names one EQ twice: type is the text stored in the preset, biquad the type from which the peer's
// section is designed. The two must mean the same filter. The struct also hides the tag Eq, hence
// TuvTags::Eq in setUp().
struct Eq
{
    const char *type;
    BiquadFilter::BiquadType biquad;
    double frequency, gain, quality;
};

struct Channel
{
    double highPass, lowPass; // Hz, both Linkwitz-Riley of order 4
    std::vector<Eq> eqs;
};

// The index is the output number. Neighbours share an edge (300 Hz, then 2500 Hz), and the middle
// entry is the channel that gets measured; the outer two matter only through the compensation.
const Channel Channels[] = {
    {35.0, 300.0, {{"Bell", BiquadFilter::Bell, 80.0, 4.0, 2.0}}},
    {300.0,
     2500.0,
     {{"Bell", BiquadFilter::Bell, 500.0, -3.0, 1.4},
      {"Bell", BiquadFilter::Bell, 1200.0, 2.0, 3.0},
      {"Low Shelf 12", BiquadFilter::LowShelf12, 400.0, 3.0, 0.7},
      {"High Shelf 6", BiquadFilter::HighShelf6, 2000.0, -2.0, 0.7},
      {"Allpass 12", BiquadFilter::Allpass12, 1800.0, 0.0, 0.9}}},
    {2500.0, 20000.0, {{"High Shelf 12", BiquadFilter::HighShelf12, 9000.0, -1.5, 0.7}}},
};

const PresetDescription &amplifier()
{
    // Set before the static below is first initialised, so that loading the description does not
    // print debug messages.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    // Static because the presets get a pointer to it, which must stay valid after this function
    // returns; it is also loaded only once.
    static const PresetDescription description(QStringLiteral(":/config"));
    return description;
}

TreeItemAddress crossover(int output)
{
    return TreeItemAddress {outputAddress(output), CrossoverFir};
}

// Writes Channels into the preset, the counterpart of channelChain() for the peer. A setting added
// to one has to be added to the other.
void setUp(DevicePreset &preset)
{
    // Comes first, since the loop uses the crossover items of outputs 0 to 2 without checking that
    // they exist.
    preset.setNOutputs(3);
    for (int o = 0; o < 3; ++o) {
        TreeItem *item = preset.itemForAddress(crossover(o));
        // The peer's chain has both edges for every channel, so the high pass must take part here
        // too.
        item->setChildDataFromVariant(LowPassOnly, false);
        const double frequencies[] = {Channels[o].highPass, Channels[o].lowPass};
        // Child 0 of each setting belongs to the high pass and child 1 to the low pass, as in the
        // frequencies array.
        for (int k = 0; k < 2; ++k) {
            item->child(Characteristic, k)->setDataFromVariant(QStringLiteral("Linkwitz-Riley"));
            // The order is stored as text here; appendEdge() passes the same 4 as a number.
            item->child(Order, k)->setDataFromVariant(QStringLiteral("4"));
            item->child(Frequency, k)->setDataFromVariant(frequencies[k]);
        }
        for (const Eq &e : Channels[o].eqs) {
            TreeItem *eq = item->createChild(TuvTags::Eq);
            eq->setChildDataFromVariant(Eqtype, QLatin1String(e.type));
            eq->setChildDataFromVariant(Frequency, e.frequency);
            eq->setChildDataFromVariant(Gain, e.gain);
            eq->setChildDataFromVariant(Quality, e.quality);
            eq->setChildDataFromVariant(Active, true);
        }
    }
}

// The target is that of output 1. Output 0 is compensated as its lower and output 2 as its higher
// neighbour, which matches the channel indices in the peer's spec.
QelAlgo::ChannelCrossoverTarget buildTarget(const DevicePreset &preset)
{
    QelAlgo::ChannelCrossoverTarget target(&preset, crossover(1));
    target.compensateLowerNeighbour(crossover(0), LowerWeight);
    target.compensateHigherNeighbour(crossover(2), HigherWeight);
    return target;
}

// The sections of a chain for the peer: [b0, b1, b2, a1, a2] each.
void appendSections(QJsonArray &chain, const std::vector<BiquadFilter::Coeffs> &sections)
{
    for (const BiquadFilter::Coeffs &c : sections)
        chain.append(QJsonArray {c.b0, c.b1, c.b2, c.a1, c.a2});
}

void appendEdge(QJsonArray &chain, double frequency, IirFilter::FilterType type)
{
    // Designed on the default sampling data, whose rate is also the "rate" sent to the peer.
    appendSections(chain, IirFilter(frequency, type, IirFilter::LinkwitzRiley, 4, QelAlgo::SamplingMetaData()).coeffs());
}

// High pass, low pass, then the EQs. The sections act in series, so their responses multiply and
// the order does not change the result beyond rounding.
QJsonArray channelChain(const Channel &c)
{
    QJsonArray chain;
    appendEdge(chain, c.highPass, IirFilter::HighPass);
    appendEdge(chain, c.lowPass, IirFilter::LowPass);
    // The braces wrap the single biquad in a list of one, the form appendSections() expects.
    for (const Eq &e : c.eqs)
        appendSections(chain, {BiquadFilter(e.frequency, e.biquad, e.quality, e.gain, QelAlgo::SamplingMetaData()).coeffs()});
    return chain;
}

// The edges of two adjacent channels taken as one band, without EQs: Channels[0] and Channels[1]
// give a high pass at 35 Hz and a low pass at 2500 Hz, leaving out the 300 Hz edge between them.
QJsonArray bandChain(const Channel &highPassOf, const Channel &lowPassOf)
{
    QJsonArray chain;
    appendEdge(chain, highPassOf.highPass, IirFilter::HighPass);
    appendEdge(chain, lowPassOf.lowPass, IirFilter::LowPass);
    return chain;
}

// The peer's "us" and "magnitude_sum"; empty without python3 and scipy or when the peer fails.
const QJsonObject &peerResult()
{
    // A static, so the Python process runs once even if the benchmark function is called again
    // with another iteration count.
    static const QJsonObject result = [] {
        const QJsonObject spec {{"rate", QelAlgo::SamplingMetaData::DefaultSampleRate},
                                {"bins", double(DesignBins)},
                                {"channel", channelChain(Channels[1])},
                                {"lower_neighbour", channelChain(Channels[0])},
                                {"lower_band", bandChain(Channels[0], Channels[1])},
                                {"higher_neighbour", channelChain(Channels[2])},
                                {"higher_band", bandChain(Channels[1], Channels[2])},
                                {"lower_weight", LowerWeight},
                                {"higher_weight", HigherWeight}};
        return runPythonPeer(QStringLiteral("crossovertarget.py"), 20, spec);
    }();
    return result;
}

void BM_CrossoverTargetOverDesignGrid(benchmark::State &state)
{
    DevicePreset preset(&amplifier());
    setUp(preset);
    const QelAlgo::ChannelCrossoverTarget target = buildTarget(preset);
    // The angular frequency between two neighbouring bins of the design grid.
    const double step = QelAlgo::SamplingMetaData(QelAlgo::SamplingMetaData::DefaultSampleRate, DesignBins).omegaStep;
    std::vector<std::complex<double>> values(DesignBins);
    // Called for its side effect: the peer's run happens now and is cached, so it does not fall
    // into the timed loop.
    peerResult();

    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        // Each frequency is the bin number times the step and not a running sum, so no rounding
        // error builds up over the 32769 bins. Building the target is not part of the time, only
        // evaluating it.
        for (std::uint64_t k = 0; k < DesignBins; ++k)
            values[k] = target.valueAt(double(k) * step);
        benchmark::DoNotOptimize(values.data());
    }
    const double oursUs = double(timer.nsecsElapsed()) / 1000.0 / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * std::int64_t(DesignBins));

    // An empty peer result yields -1 and ends the function here, after our own time and item count
    // are already recorded.
    const double peerUs = peerResult().value(QLatin1String("us")).toDouble(-1);
    if (peerUs <= 0)
        return;
    // values still holds the last round, which equals every other round because the target does
    // not change.
    double magnitudeSum = 0;
    for (const std::complex<double> &v : values)
        magnitudeSum += std::abs(v);
    state.counters["scipy_us"] = peerUs;
    // Below 1 means that our evaluation took less time than the peer's.
    state.counters["ratio_to_scipy"] = oursUs / peerUs;
    state.counters["magnitude_sum_rel_diff"]
        = std::abs(magnitudeSum - peerResult().value(QLatin1String("magnitude_sum")).toDouble()) / magnitudeSum;
}

BENCHMARK(BM_CrossoverTargetOverDesignGrid)->Unit(benchmark::kMillisecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
