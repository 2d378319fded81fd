/*
 * Compares ChannelCrossoverTarget with responses computed directly from IirFilter and
 * BiquadFilter. A Channel value describes one output and takes two routes: setUp writes it into a
 * DevicePreset, from which the target reads its settings, and channel, band and corrected compute
 * the expected response from the same value. The two meet in comparisons of valueAt at chosen
 * frequencies. Neighbours enter only through the compensate calls, the lower side being applied
 * before the higher one. Further tests cover unknown settings, missing addresses and the
 * independence of a target from its preset.
 */
#include "algo/preset/channelcrossovertarget.h"

#include "algo/biquadfilter.h"
#include "algo/iirfilter.h"
#include "algo/samplingmetadata.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace test_channelcrossovertarget {

namespace {

using namespace TuvTags;
using QelAlgo::BiquadFilter;
using QelAlgo::ChannelCrossoverTarget;
using QelAlgo::IirFilter;
using QelAlgo::SamplingMetaData;
using cd = std::complex<double>;

// Loaded on the first call and shared by the tests. The presets are built on a pointer to it, and
// as a function static it outlives them.
const PresetDescription &amplifier()
{
    static const PresetDescription description(QStringLiteral(":/config"));
    return description;
}

// An edge does not say whether it is a high-pass or a low-pass; its place in Channel decides that.
// The frequency is in Hz.
struct Edge
{
    double frequency;
    IirFilter::FilterChar characteristic;
    int order;
};

struct Eq
{
    BiquadFilter::BiquadType type;
    double frequency, gain, quality;
    bool active;
};

// With lowPassOnly set, the high-pass edge is still written to the preset but must not show in the
// response.
struct Channel
{
    Edge highPass;
    Edge lowPass;
    bool lowPassOnly;
    std::vector<Eq> eqs;
};

// Both tables are indexed by enum value in setUp, so their order has to follow
// IirFilter::FilterChar and BiquadFilter::BiquadType. A change in either enum would otherwise
// select the wrong setting.
const char *const CharacteristicNames[] = {"Critical", "Bessel", "Butterworth", "Linkwitz-Riley"};
const char *const EqTypeNames[] = {"Low Pass 6",   "Low Pass 12", "High Pass 6", "High Pass 12",
                                   "Bell",         "Low Shelf 6", "Low Shelf 12", "High Shelf 6",
                                   "High Shelf 12", "Allpass 6",  "Allpass 12"};

TreeItemAddress crossoverAddress(int output)
{
    return TreeItemAddress {outputAddress(output), CrossoverFir};
}

// The output must already exist, so setNOutputs comes first. EQ items are created anew on each
// call, so an output should be set up only once.
void setUp(DevicePreset &preset, int output, const Channel &c)
{
    TreeItem *item = preset.itemForAddress(crossoverAddress(output));
    item->setChildDataFromVariant(LowPassOnly, c.lowPassOnly);
    // The crossover item holds two children of each edge setting: index 0 belongs to the
    // high-pass, index 1 to the low-pass.
    const Edge edges[] = {c.highPass, c.lowPass};
    for (int k = 0; k < 2; ++k) {
        item->child(Characteristic, k)->setDataFromVariant(QLatin1String(CharacteristicNames[edges[k].characteristic]));
        item->child(Frequency, k)->setDataFromVariant(edges[k].frequency);
        // The order is passed as text, like the characteristic, and not as a number like the
        // frequency.
        item->child(Order, k)->setDataFromVariant(QString::number(edges[k].order));
    }
    for (const Eq &e : c.eqs) {
        TreeItem *eq = item->createChild(TuvTags::Eq);
        eq->setChildDataFromVariant(Eqtype, QLatin1String(EqTypeNames[e.type]));
        eq->setChildDataFromVariant(Frequency, e.frequency);
        eq->setChildDataFromVariant(Gain, e.gain);
        eq->setChildDataFromVariant(Quality, e.quality);
        eq->setChildDataFromVariant(Active, e.active);
    }
}

// The responses worked out from the separately tested filters.
cd iir(const Edge &e, IirFilter::FilterType type, double omega)
{
    return IirFilter(e.frequency, type, e.characteristic, e.order, SamplingMetaData()).valueAt(omega);
}

// The range two neighbours cover together: the high-pass of the lower one and the low-pass of the
// upper one, without the crossover between them and without EQs. For Below and Own this is 40 Hz
// to 2500 Hz. Passing the same channel twice gives that channel's own edges.
cd band(const Channel &highPassOf, const Channel &lowPassOf, double omega)
{
    cd v = iir(lowPassOf.lowPass, IirFilter::LowPass, omega);
    // The flag is taken from the channel that supplies the high-pass, so a low-pass-only lower
    // neighbour opens the band downwards.
    if (!highPassOf.lowPassOnly)
        v = iir(highPassOf.highPass, IirFilter::HighPass, omega) * v;
    return v;
}

cd channel(const Channel &c, double omega)
{
    cd v = band(c, c, omega);
    for (const Eq &e : c.eqs) {
        if (e.active)
            v *= BiquadFilter(e.frequency, e.type, e.quality, e.gain, SamplingMetaData()).valueAt(omega);
    }
    return v;
}

// Closes the gap between the band's magnitude and the sum of both channels' magnitudes, scaled by
// the weight, and keeps the phase of v. With |v| = 0.5, neighbour 0.5 and band 0.9, m is -0.1 at
// weight 1, leaving 0.4; at weight 0.5 it leaves 0.45. If m falls below -|v|, the result changes
// sign.
cd corrected(cd v, double neighbour, double bandMagnitude, double weight)
{
    const double m = (bandMagnitude - (std::abs(v) + neighbour)) * weight;
    // For v = 0 atan2 returns 0, so the correction then lies on the positive or negative real
    // axis.
    const double phi = std::atan2(v.imag(), v.real());
    return v + m * cd(std::cos(phi), std::sin(phi));
}

// These edges are the crossover points at 300 Hz and 2500 Hz. Own uses the same frequencies, so
// that it meets Below and Above there.
const Edge Lr24Low {300.0, IirFilter::LinkwitzRiley, 4};
const Edge Lr24High {2500.0, IirFilter::LinkwitzRiley, 4};
const Channel Below {{40.0, IirFilter::Butterworth, 2}, Lr24Low, false, {{BiquadFilter::Bell, 120.0, 3.0, 2.0, true}}};
const Channel BelowLowPassOnly {{40.0, IirFilter::Butterworth, 2}, Lr24Low, true, {}};
const Channel Above {Lr24High, {18000.0, IirFilter::Bessel, 3}, false, {{BiquadFilter::HighShelf12, 8000.0, -2.0, 0.7, true}}};
// The inactive low shelf has 6 dB of gain, so a target that ignored the active flag would miss the
// expected values clearly.
const std::vector<Eq> SomeEqs {{BiquadFilter::Bell, 1000.0, -4.0, 1.4, true},
                               {BiquadFilter::LowShelf12, 400.0, 6.0, 0.7, false},
                               {BiquadFilter::Allpass12, 1800.0, 0.0, 0.9, true}};

struct TargetCase
{
    const char *name;
    Channel own;
    // Points to a constant at namespace scope, so copies of the case stay valid.
    const Channel *lower; // none: no lower compensation
    double lowerWeight;
    double higherWeight; // negative: no higher compensation
};

// GoogleTest finds this through the argument's namespace and prints the case name in place of the
// raw bytes of the struct.
void PrintTo(const TargetCase &c, std::ostream *os)
{
    *os << c.name;
}

class ChannelCrossoverTargetCases : public testing::TestWithParam<TargetCase>
{
};

TEST_P(ChannelCrossoverTargetCases, FollowsTheChannelAndItsCompensatedNeighbours)
{
    const TargetCase &c = GetParam();
    DevicePreset preset(&amplifier());
    preset.setNOutputs(3);
    // The neighbours are set up even where a case does not compensate them, which shows that their
    // mere presence changes nothing.
    setUp(preset, 0, c.lower ? *c.lower : Below);
    setUp(preset, 1, c.own);
    setUp(preset, 2, Above);

    ChannelCrossoverTarget target(&preset, crossoverAddress(1));
    if (c.lower)
        target.compensateLowerNeighbour(crossoverAddress(0), c.lowerWeight);
    // Weight 0 still makes the call, unlike a negative weight. The case with both weights 0 thus
    // checks that a compensation of no strength leaves the response alone.
    if (c.higherWeight >= 0)
        target.compensateHigherNeighbour(crossoverAddress(2), c.higherWeight);

    // 300 Hz and 2500 Hz are the crossovers, where both neighbours contribute; the others lie
    // inside the bands or near their outer edges.
    for (const double hz : {20.0, 150.0, 300.0, 800.0, 2500.0, 5000.0, 16000.0}) {
        const double omega = 2 * M_PI * hz;
        cd expected = channel(c.own, omega);
        // The lower side first; the higher side starts from what it left.
        if (c.lower)
            expected = corrected(expected, std::abs(channel(*c.lower, omega)), std::abs(band(*c.lower, c.own, omega)),
                                 c.lowerWeight);
        if (c.higherWeight >= 0)
            expected = corrected(expected, std::abs(channel(Above, omega)), std::abs(band(c.own, Above, omega)),
                                 c.higherWeight);
        const cd got = target.valueAt(omega);
        // Relative for large values, absolute near zero, where the response is far down the slope
        // of a filter.
        const double tolerance = 1e-12 * (1.0 + std::abs(expected));
        EXPECT_NEAR(got.real(), expected.real(), tolerance) << c.name << " at " << hz << " Hz";
        EXPECT_NEAR(got.imag(), expected.imag(), tolerance) << c.name << " at " << hz << " Hz";
    }
}

// Defined after Lr24High and SomeEqs because these constants copy them, and namespace-scope
// objects in one source file are initialised in the order of their definitions.
const Channel Own {{300.0, IirFilter::LinkwitzRiley, 4}, Lr24High, false, {}};
const Channel OwnWithEqs {{300.0, IirFilter::LinkwitzRiley, 4}, Lr24High, false, SomeEqs};
const Channel OwnLowPassOnly {{300.0, IirFilter::LinkwitzRiley, 4}, Lr24High, true, {}};

// A null lower neighbour or a negative higher weight leaves that side out, so the first cases test
// the channel by itself before one side and then both are added.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelCrossoverTargetCases,
    testing::Values(TargetCase {"low-pass only", OwnLowPassOnly, nullptr, 0.0, -1.0},
                    TargetCase {"edges only", Own, nullptr, 0.0, -1.0},
                    TargetCase {"active and inactive EQs", OwnWithEqs, nullptr, 0.0, -1.0},
                    TargetCase {"weights 0", OwnWithEqs, &Below, 0.0, 0.0},
                    TargetCase {"lower weight 1", Own, &Below, 1.0, -1.0},
                    TargetCase {"higher weight 1", Own, nullptr, 0.0, 1.0},
                    TargetCase {"half on both sides", OwnWithEqs, &Below, 0.5, 0.5},
                    TargetCase {"full on both sides", OwnWithEqs, &Below, 1.0, 1.0},
                    TargetCase {"low-pass-only neighbour", Own, &BelowLowPassOnly, 1.0, -1.0},
                    TargetCase {"low-pass-only channel between", OwnLowPassOnly, &Below, 0.5, 1.0}));

// At weight 1 the corrected magnitude is band minus neighbour, so adding the neighbour gives the
// band again. The frequencies surround the crossover at 300 Hz, where the band stays above the
// neighbour; a negative difference would lose its sign in std::abs.
TEST(ChannelCrossoverTarget, WeightOneMakesTheMagnitudesAddUpToTheBand)
{
    DevicePreset preset(&amplifier());
    preset.setNOutputs(3);
    setUp(preset, 0, Below);
    setUp(preset, 1, Own);
    setUp(preset, 2, Above);
    ChannelCrossoverTarget target(&preset, crossoverAddress(1));
    target.compensateLowerNeighbour(crossoverAddress(0), 1.0);
    for (const double hz : {200.0, 300.0, 450.0}) {
        const double omega = 2 * M_PI * hz;
        const double sum = std::abs(target.valueAt(omega)) + std::abs(channel(Below, omega));
        EXPECT_NEAR(sum, std::abs(band(Below, Own, omega)), 1e-9) << hz;
    }
}

TEST(ChannelCrossoverTarget, AnUnknownCharacteristicIsButterworthWithAWarning)
{
    DevicePreset preset(&amplifier());
    preset.setNOutputs(1);
    setUp(preset, 0, Own);
    LogCapture log;
    // Child 1 is the low-pass. Only four characteristics have names, so the imported integer 7
    // matches none of them.
    preset.itemForAddress(crossoverAddress(0))->child(Characteristic, 1)->setDataFromBinaryImported(7);
    // Drops whatever the import itself logged, so that the count below belongs to the target
    // alone.
    log.clear();

    const ChannelCrossoverTarget target(&preset, crossoverAddress(0));
    // The warning is expected once and before any call of valueAt, so the characteristic is read
    // and replaced during construction.
    EXPECT_EQ(log.count(QtWarningMsg), 1);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Unknown filter type encountered")));
    Channel butterworth = Own;
    butterworth.lowPass.characteristic = IirFilter::Butterworth;
    for (const double hz : {1000.0, 2500.0, 6000.0})
        EXPECT_EQ(target.valueAt(2 * M_PI * hz), channel(butterworth, 2 * M_PI * hz)) << hz;
}

TEST(ChannelCrossoverTarget, AnAddressWithoutItemThrowsAndAFailedCompensationKeepsTheSide)
{
    DevicePreset preset(&amplifier());
    preset.setNOutputs(2);
    setUp(preset, 0, Below);
    setUp(preset, 1, Own);
    EXPECT_THROW(ChannelCrossoverTarget(&preset, crossoverAddress(5)), ChildNotFoundError);

    ChannelCrossoverTarget target(&preset, crossoverAddress(1));
    // A first successful compensation gives the failed one below something to overwrite.
    target.compensateLowerNeighbour(crossoverAddress(0), 1.0);
    const cd before = target.valueAt(2 * M_PI * 300.0);
    // Output 4 does not exist. The weight 0 differs from the 1 already set, so storing it before
    // the lookup throws would show in the value at the 300 Hz crossover.
    EXPECT_THROW(target.compensateLowerNeighbour(crossoverAddress(4), 0.0), ChildNotFoundError);
    EXPECT_EQ(target.valueAt(2 * M_PI * 300.0), before);
}

TEST(ChannelCrossoverTarget, ASnapshotOutlivesItsPresetAndServesWorkerThreads)
{
    // Held by pointer so that the preset can be destroyed in the middle of the test.
    auto preset = std::make_unique<DevicePreset>(&amplifier());
    preset->setNOutputs(3);
    setUp(*preset, 0, Below);
    setUp(*preset, 1, OwnWithEqs);
    setUp(*preset, 2, Above);
    ChannelCrossoverTarget target(preset.get(), crossoverAddress(1));
    target.compensateLowerNeighbour(crossoverAddress(0), 0.5);
    target.compensateHigherNeighbour(crossoverAddress(2), 0.5);

    std::vector<double> omegas;
    // Starts at omega 0, so the comparison includes the response at zero frequency.
    for (int k = 0; k < 2049; ++k)
        omegas.push_back(k * SamplingMetaData(48000, 2049).omegaStep);
    std::vector<cd> before;
    for (const double omega : omegas)
        before.push_back(target.valueAt(omega));

    // Later edits and the preset's end do not reach the snapshot.
    preset->itemForAddress(crossoverAddress(1))->child(Frequency, 1)->setDataFromVariant(5000.0);
    // From here on the target may rely only on what it took over from the preset earlier.
    preset.reset();
    const ChannelCrossoverTarget copy = target;
    // The lambda refers to copy and omegas without owning them, so both must live until the
    // workers are done. valueAt is called on a const object from two threads without a lock, so it
    // must not change shared state.
    auto evaluate = [&copy, &omegas] {
        std::vector<cd> values;
        for (const double omega : omegas)
            values.push_back(copy.valueAt(omega));
        return values;
    };
    QFuture<std::vector<cd>> first = QtConcurrent::run(evaluate);
    QFuture<std::vector<cd>> second = QtConcurrent::run(evaluate);
    // result() blocks until the worker has finished. The check is non-fatal, so a mismatch does
    // not leave the test while the second worker still reads the locals. Values are compared
    // exactly because the same computation is repeated.
    EXPECT_EQ(first.result(), before);
    EXPECT_EQ(second.result(), before);
    std::vector<cd> here;
    for (const double omega : omegas)
        here.push_back(target.valueAt(omega));
    EXPECT_EQ(here, before);
}

} // namespace

} // namespace test_channelcrossovertarget
