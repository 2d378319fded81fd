/*
 * Checks how AudioSystem computes the sound field at a point from speakers, DSPs and the
 * connections between them. Each radiator of a speaker is one input; from there the system follows
 * the connections upstream, collects the filters on the way, multiplies them into that input's
 * field and sums over the inputs. Speakers then add by pressure up to a threshold frequency and by
 * power above it. Frequencies are angular throughout. Connections refer to ids instead of objects,
 * so several tests depend on ids that are unique yet survive copying.
 */
#include "algo/audiosystem.h"
#include "algo/bypassfilter.h"
#include "algo/compositeradiator.h"
#include "algo/excitationspectrum.h"
#include "algo/excitationspectrumfilter.h"
#include "algo/pistonradiator.h"
#include "algo/serialfilter.h"

#include "radiatortesthelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <thread>

using QelAlgo::AffineTransformation;
using QelAlgo::AudioSystem;
using QelAlgo::BypassFilter;
using QelAlgo::ComplexCurve;
using QelAlgo::ComplexFloatVector;
using QelAlgo::CompositeRadiator;
using QelAlgo::ExcitationSpectrum;
using QelAlgo::Filter;
using QelAlgo::PistonRadiator;
using QelAlgo::Point;
using QelAlgo::SamplingMetaData;
using QelAlgo::SerialFilter;
using RadiatorTestHelpers::bypass;

namespace {

// A speaker with a single radiator, hence just input 0. Each call constructs a new one with an id
// of its own.
AudioSystem::Speaker pistonSpeaker(double radius = 0.05)
{
    return AudioSystem::Speaker({std::make_shared<PistonRadiator>(radius)});
}

// The same value as the system's default coherentThreshold, 1570.796...
const double threshold = 2 * M_PI * 250;
const Point listener {4.0, 1.0, 0.5};

// Zero pressure must turn into minus infinity decibels, not NaN or some floor value. The input
// filter has to exist from the start, even though no signal has been set.
TEST(AudioSystem, DefaultsAndEmptySystemIsSilent)
{
    const AudioSystem system;
    EXPECT_DOUBLE_EQ(system.coherentThreshold, 1570.7963267948965);
    ASSERT_TRUE(system.inputSignalFilter);
    EXPECT_EQ(system.inputSignalFilter->samplingMetaData().nSamples(), 8193u);
    const std::vector<double> w {100.0, 1000.0, 10000.0};
    for (double p : system.absFieldAt(w, listener))
        EXPECT_EQ(p, 0.0);
    for (double l : system.dBVectorAt(w, listener))
        EXPECT_EQ(l, -std::numeric_limits<double>::infinity());
}

// Both speakers stand in the same place, so their pressures are equal. Coherent addition doubles
// the pressure, about 6.02 dB; addition by power doubles its square, about 3.01 dB.
TEST(AudioSystem, TwoEqualSpeakersAddByPressureBelowAndByPowerAboveTheThreshold)
{
    AudioSystem one;
    one.speakers.push_back(pistonSpeaker());
    AudioSystem two = one;
    two.speakers.push_back(pistonSpeaker());
    // The third value is the next double above the threshold, which shows that the switch happens
    // right after it.
    const std::vector<double> w {100.0, threshold, std::nextafter(threshold, 1e9), 5000.0};
    const std::vector<double> a = one.dBVectorAt(w, listener);
    const std::vector<double> b = two.dBVectorAt(w, listener);
    EXPECT_NEAR(b[0] - a[0], 20 * std::log10(2.0), 1e-9);
    EXPECT_NEAR(b[1] - a[1], 20 * std::log10(2.0), 1e-9); // exactly at the threshold: coherent
    EXPECT_NEAR(b[2] - a[2], 10 * std::log10(2.0), 1e-9);
    EXPECT_NEAR(b[3] - a[3], 10 * std::log10(2.0), 1e-9);
}

TEST(AudioSystem, SpeakerFieldIsItsPlacedRadiatorTimesFilterAndGains)
{
    auto piston = std::make_shared<PistonRadiator>(0.08);
    piston->transformation = AffineTransformation(0.0, 0.2, 0.0, {0.1, 0.0, 0.0});
    piston->setInternalFilter(bypass(0.5, 0.002));
    AudioSystem::Speaker speaker({piston});
    speaker.transformation = AffineTransformation(0.3, 0.0, 0.1);
    // This and the next call change just the position and the azimuth, so the tilt of 0.3 and the
    // roll of 0.1 set before must show up again in the expected placement.
    speaker.setPosition({1, 2, 0});
    speaker.setPhi(0.7);
    speaker.setNormalizeGain(-6.0);
    speaker.setAmplifierGain(20.0);
    // The setters take decibels and keep factors: -6 dB is about 0.501 and 20 dB is 10, together
    // about 5.01.
    const double gain = std::pow(10.0, -6.0 / 20) * 10.0;
    EXPECT_NEAR(speaker.normalizeGain * speaker.amplifierGain, gain, 1e-12);

    const std::vector<double> w {300.0, 3000.0};
    const AffineTransformation placement(0.3, 0.7, 0.1, {1, 2, 0});
    // The test moves the listener into the speaker's frame and leaves the piston's own placement
    // to responseVectorAt. The internal filter is not part of that response, so it is multiplied
    // in below.
    const auto expected = piston->responseVectorAt(w, placement.apply(listener));
    const auto field = speaker.fieldVectorAt(w, listener, 0);
    ASSERT_EQ(field.size(), 2u);
    for (std::size_t i = 0; i < w.size(); ++i) {
        // The filter's gain of 0.5 and its delay of 2 ms, the latter as a phase of -omega * 0.002.
        const std::complex<double> e = expected[i] * 0.5 * std::polar(1.0, -w[i] * 0.002) * gain;
        EXPECT_NEAR(std::abs(field[i] - e), 0.0, 1e-12 * std::abs(e));
    }
    // There is one radiator, so index 1 must throw instead of giving silence.
    EXPECT_THROW(speaker.fieldVectorAt(w, listener, 1), std::out_of_range);
}

// The azimuth is replaced, not increased: 0.1 becomes 1.1 and not 1.2.
TEST(AudioSystem, SetPhiKeepsTiltAndRoll)
{
    AudioSystem::Speaker speaker;
    speaker.transformation = AffineTransformation(0.4, 0.1, -0.3, {1, 1, 0});
    speaker.setPhi(1.1);
    const Point a = speaker.transformation.apply({2, -1, 3});
    const Point b = AffineTransformation(0.4, 1.1, -0.3, {1, 1, 0}).apply({2, -1, 3});
    EXPECT_DOUBLE_EQ(a.x, b.x);
    EXPECT_DOUBLE_EQ(a.y, b.y);
    EXPECT_DOUBLE_EQ(a.z, b.z);
}

// DSP B feeds DSP A's input 0, A's output 2 feeds the speaker's input 0.
struct Routed
{
    AudioSystem system;
    // Kept as members so that the tests can compare pointers and see which filter stands where in
    // a chain.
    std::shared_ptr<const Filter> aIn0 = bypass(2.0), aOut2 = bypass(3.0, 0.001), bIn0 = bypass(5.0),
                                  bOut0 = bypass(0.5, 0.0002);

    Routed()
    {
        AudioSystem::DSP a;
        a.inputFilters = {aIn0};
        // The gain of 100 on the two unused outputs makes a wrong output index stand out in the
        // result.
        a.outputFilters = {bypass(100.0), bypass(100.0), aOut2};
        AudioSystem::DSP b;
        b.inputFilters = {bIn0};
        b.outputFilters = {bOut0};
        system.speakers.push_back(pistonSpeaker());
        // A second radiator gives the speaker an input 1, which stays unconnected on purpose.
        system.speakers.back().radiators.push_back(std::make_shared<PistonRadiator>(0.1));
        // The key is the receiving input and the value the output that feeds it, so a walk starts
        // at the speaker and goes upstream.
        system.connections[system.speakers[0].input(0)] = a.output(2);
        system.connections[a.input(0)] = b.output(0);
        // The DSPs are copied in after the connections were made from the locals. That works
        // because a copy keeps its id.
        system.dsps = {a, b};
    }
};

// From the speaker the walk meets the output filter of A, then its input filter, then the same
// pair of B, which is the reverse of the signal's direction.
TEST(AudioSystem, ChainWalksUpstreamOutputThenInputFilter)
{
    const Routed r;
    const auto chain = r.system.filterForInput(r.system.speakers[0].input(0));
    ASSERT_EQ(chain->filters.size(), 4u);
    EXPECT_EQ(chain->filters[0], r.aOut2);
    EXPECT_EQ(chain->filters[1], r.aIn0);
    EXPECT_EQ(chain->filters[2], r.bOut0);
    EXPECT_EQ(chain->filters[3], r.bIn0);
    // The speaker's second input is not connected: no filters, the bare input signal.
    const auto bare = r.system.filterForInput(r.system.speakers[0].input(1));
    EXPECT_TRUE(bare->filters.empty());
}

// The gains multiply to 15 and the delays add up to 1.2 ms. The inputs of one speaker are summed
// as complex values before the magnitude is taken, even at 2000 and 9000, which lie above the
// threshold; power addition applies between speakers.
TEST(AudioSystem, FieldSumsEachInputThroughItsChain)
{
    const Routed r;
    const AudioSystem::Speaker &s = r.system.speakers[0];
    const std::vector<double> w {200.0, 2000.0, 9000.0};
    const auto f0 = s.fieldVectorAt(w, listener, 0);
    const auto f1 = s.fieldVectorAt(w, listener, 1);
    const std::vector<double> p = r.system.absFieldAt(w, listener);
    for (std::size_t i = 0; i < w.size(); ++i) {
        const std::complex<double> chain = 3.0 * 2.0 * 0.5 * 5.0 * std::polar(1.0, -w[i] * 0.0012);
        EXPECT_NEAR(p[i], std::abs(chain * f0[i] + f1[i]), 1e-12 * p[i]) << i;
    }
}

// The connection to B is still in the map, but its id no longer matches a DSP. That counts as the
// end of the chain, not as an error.
TEST(AudioSystem, ConnectionToAMissingDspEndsTheChain)
{
    Routed r;
    r.system.dsps.pop_back(); // B is gone: the walk stops at A's input
    const auto chain = r.system.filterForInput(r.system.speakers[0].input(0));
    ASSERT_EQ(chain->filters.size(), 2u);
    EXPECT_EQ(chain->filters[1], r.aIn0);
}

// Each block breaks a fresh Routed, so the faults do not add up. A DSP that exists but lacks the
// filter for the index throws, unlike a DSP that is absent.
TEST(AudioSystem, BrokenRoutingsThrow)
{
    {
        Routed r;
        r.system.dsps[0].outputFilters.resize(2); // output 2 does not exist
        EXPECT_THROW(r.system.absFieldAt({1000.0}, listener), std::out_of_range);
    }
    {
        Routed r;
        r.system.dsps[1].inputFilters.clear();
        EXPECT_THROW(r.system.absFieldAt({1000.0}, listener), std::out_of_range);
    }
    {
        // B's input fed by A's output: the walk would never end.
        Routed r;
        r.system.connections[r.system.dsps[1].input(0)] = r.system.dsps[0].output(0);
        // std::out_of_range is not a runtime_error, so this tells the loop apart from a bad index.
        EXPECT_THROW(r.system.absFieldAt({1000.0}, listener), std::runtime_error);
        SerialFilter chain;
        EXPECT_THROW(r.system.recursivelyAddFiltersForInput(&chain, r.system.speakers[0].input(0)), std::runtime_error);
    }
}

// True sorts before false here, the opposite of comparing plain bools; id and index decide only
// after that. The extra parentheses keep the commas inside the braces from splitting the macro's
// arguments.
TEST(AudioSystem, KeysOrderSpeakersFirstThenIdThenIndex)
{
    using Key = AudioSystem::Input;
    EXPECT_LT((Key {{true, 9, 9}}), (Key {{false, 0, 0}}));
    EXPECT_LT((Key {{false, 1, 9}}), (Key {{false, 2, 0}}));
    EXPECT_LT((Key {{false, 2, 0}}), (Key {{false, 2, 1}}));
    EXPECT_FALSE((Key {{false, 2, 1}}) < (Key {{false, 2, 1}}));
    EXPECT_EQ((Key {{true, 2, 1}}), (Key {{true, 2, 1}}));
    EXPECT_NE((Key {{true, 2, 1}}), (Key {{false, 2, 1}}));
}

// Ids have to differ even when speakers are created concurrently, since connections find their
// ends by id.
TEST(AudioSystem, IdsAreDistinctAcrossThreads)
{
    std::vector<std::uint64_t> ids(400);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&ids, t] {
            // Thread t writes just the slots from t * 100 to t * 100 + 99 of a vector that is
            // already full size, so no lock is needed.
            for (int i = 0; i < 100; ++i)
                ids[static_cast<std::size_t>(t * 100 + i)] = AudioSystem::Speaker().id;
        });
    // All threads must be joined before the ids are read, and before the vector of threads is
    // destroyed.
    for (auto &t : threads)
        t.join();
    // A set drops duplicates, so 400 entries mean 400 different ids.
    EXPECT_EQ(std::set<std::uint64_t>(ids.begin(), ids.end()).size(), 400u);
    const AudioSystem::DSP a, b;
    EXPECT_NE(a.id, b.id);
    const AudioSystem::DSP copy = a;
    EXPECT_EQ(copy.id, a.id);
}

// Without a spectrum the level is the mean of p^2 over the band, relative to the square of 2e-5
// Pa, which is the 4e-10 below.
TEST(AudioSystem, BandLevelWithoutSpectrumIsTheMeanSquarePressure)
{
    // A constant magnitude p over a band gives 20 log10(p / 20 uPa): a band so narrow that the field cannot change.
    AudioSystem system;
    system.speakers.push_back(pistonSpeaker());
    const double w0 = 2 * M_PI * 1000;
    const std::vector<double> single {w0};
    const double p = system.absFieldAt(single, listener)[0];
    const std::vector<double> band {w0, w0 + 1e-6};
    EXPECT_NEAR(system.dBAtFreqBand(band, listener), 20 * std::log10(p / 2e-5), 1e-6);

    // A varying field: the trapezoidal mean of p^2 over the band.
    const std::vector<double> wide {1000.0, 3000.0, 4000.0, 8000.0};
    const std::vector<double> a = system.absFieldAt(wide, listener);
    double s = 0.0;
    for (std::size_t i = 0; i + 1 < a.size(); ++i)
        s += 0.5 * (a[i] * a[i] + a[i + 1] * a[i + 1]) * (wide[i + 1] - wide[i]);
    EXPECT_NEAR(system.dBAtFreqBand(wide, listener), 10 * std::log10(s / 7000.0 / 4e-10), 1e-9);
    // A band of zero width has no mean: zero divided by zero gives NaN.
    EXPECT_TRUE(std::isnan(system.dBAtFreqBand({w0, w0}, listener)));
}

TEST(AudioSystem, InputSignalScalesTheFieldAndTheBandSumsItsLines)
{
    const SamplingMetaData grid;
    ComplexFloatVector v(static_cast<int>(grid.nSamples()));
    // The amplitude falls with the square root, so the power falls as 1 / (1 + i). The added one
    // avoids a division by zero in bin 0.
    for (int i = 0; i < v.size(); ++i)
        v[i] = {1.0f / std::sqrt(1.0f + static_cast<float>(i)), 0.0f};
    const ExcitationSpectrum pink(ComplexCurve(v, grid));

    AudioSystem plain;
    plain.speakers.push_back(pistonSpeaker());
    AudioSystem driven = plain;
    // A filter of its own for driven, so that setting the signal cannot reach one the copy may
    // hold in common with plain.
    driven.inputSignalFilter = std::make_shared<QelAlgo::ExcitationSpectrumFilter>(grid);
    driven.setInputSignal(&pink, 10.0);
    const double gain = driven.inputSignalFilter->gain();
    // The signal is scaled to a root energy of 10, whatever energy the spectrum had before.
    EXPECT_NEAR(gain, 10.0 * std::sqrt(1.0 / pink.energy()), 1e-12);

    std::vector<double> bins;
    // The frequencies fall exactly on lines of the grid, so the expected magnitude is v[k] itself,
    // without interpolation.
    for (int k = 340; k <= 345; ++k)
        bins.push_back(k * grid.omegaStep);
    const std::vector<double> a = plain.absFieldAt(bins, listener);
    const std::vector<double> b = driven.absFieldAt(bins, listener);
    // Gathers twice the trapezoidal integral; the factor 0.5 follows in the last line. The line
    // spacing cancels there, which leaves the sum of the squares with the two end lines, 340 and
    // 345, counted half.
    double s = 0.0;
    for (std::size_t i = 0; i < bins.size(); ++i) {
        EXPECT_NEAR(b[i], a[i] * gain * std::abs(v[340 + static_cast<int>(i)]), 1e-12 * b[i]);
        if (i + 1 < bins.size())
            s += (b[i] * b[i] + b[i + 1] * b[i + 1]) * grid.omegaStep;
    }
    // The integral divided by the line spacing: the power of the lines in the band.
    EXPECT_NEAR(driven.dBAtFreqBand(bins, listener), 10 * std::log10(s * 0.5 / grid.omegaStep / 4e-10), 1e-9);
}

// A composite counts as one radiator of the speaker, so its member's filter has to be applied
// inside it. The filter is set before addRadiator because the member's ownership moves away there.
// A gain of 4 must give four times the pressure of the bare piston.
TEST(AudioSystem, CompositeSpeakersAppliesTheirMembersFilters)
{
    auto composite = std::make_shared<CompositeRadiator>();
    auto member = std::make_unique<PistonRadiator>(0.05);
    member->setInternalFilter(bypass(4.0));
    composite->addRadiator(std::move(member));
    AudioSystem withFilter;
    withFilter.speakers.push_back(AudioSystem::Speaker({composite}));
    AudioSystem bare;
    bare.speakers.push_back(pistonSpeaker(0.05));
    const std::vector<double> w {500.0, 5000.0};
    const auto a = withFilter.absFieldAt(w, listener);
    const auto b = bare.absFieldAt(w, listener);
    for (std::size_t i = 0; i < w.size(); ++i)
        EXPECT_NEAR(a[i], 4.0 * b[i], 1e-12 * a[i]);
}

} // namespace
