#include "algo/audiosystem.h"
#include "algo/biquadfilter.h"
#include "algo/bypassfilter.h"
#include "algo/compositeradiator.h"
#include "algo/excitationspectrum.h"
#include "algo/iirfilter.h"
#include "algo/measuredfilter.h"
#include "algo/pistonradiator.h"
#include "system/prediction/fieldevaluator.h"
#include "system/prediction/sharedfieldevaluator.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

namespace {

using namespace QelAlgo;

const ExcitationSpectrum &pinkish()
{
    static const ExcitationSpectrum spectrum = [] {
        const SamplingMetaData grid;
        ComplexFloatVector v(static_cast<int>(grid.nSamples()));
        for (int i = 0; i < v.size(); ++i)
            v[i] = std::polar(1.0f / std::sqrt(1.0f + float(i)), 0.2f * float(i));
        return ExcitationSpectrum(ComplexCurve(v, grid));
    }();
    return spectrum;
}

std::shared_ptr<const MeasuredFilter> measured(std::uint64_t bins)
{
    const SamplingMetaData grid(48000.0, bins);
    ComplexFloatVector v(static_cast<int>(grid.nSamples()));
    for (int i = 0; i < v.size(); ++i)
        v[i] = std::polar(1.0f + float(i % 7) / 5.0f, 0.1f * float(i));
    return std::make_shared<const MeasuredFilter>(ComplexCurve(v, grid));
}

// A radiator the evaluator does not take apart: a monopole.
class Monopole : public Radiator
{
public:
    std::unique_ptr<Radiator> clone() const override { return std::make_unique<Monopole>(*this); }
    ComplexFieldVector fieldVectorInMyCoords(const std::vector<double> &omegas, const Point &p) const override
    {
        const double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        ComplexFieldVector v;
        for (double w : omegas)
            v.push_back(std::polar(1.0 / r, -w * r / 343.0));
        return v;
    }
};

// Two speakers fed through a DSP chain, each a tilted group of pistons with their own filters, a measured response
// and gains at every level, one of them mirrored and with a piston of 0.3 m whose directivity at high frequencies
// lies beyond the table; coherent up to 1 kHz.
AudioSystem installation(bool withSpectrum, bool withMonopole = false)
{
    const SamplingMetaData grid;
    AudioSystem system;
    system.coherentThreshold = 2 * M_PI * 1000.0;
    AudioSystem::DSP dsp;
    dsp.inputFilters.push_back(std::make_shared<BypassFilter>());
    dsp.outputFilters.push_back(std::make_shared<BiquadFilter>(800.0, BiquadFilter::Bell, 2.0, -4.0, grid));
    dsp.outputFilters.push_back(
        std::make_shared<IirFilter>(90.0, IirFilter::HighPass, IirFilter::Butterworth, 2, grid));
    for (int s = 0; s < 2; ++s) {
        auto group = std::make_shared<CompositeRadiator>();
        for (int e = 0; e < 3; ++e) {
            auto piston = std::make_unique<PistonRadiator>(e == 2 && s == 1 ? 0.3 : 0.05 + 0.03 * e);
            piston->transformation = AffineTransformation(0.1 * e, -0.2 * e, 0.05, {0.0, 0.1 * e, -0.25 * e});
            if (e == 1)
                piston->setFrequencyResponse(measured(513));
            piston->setInternalFilter(
                std::make_shared<BiquadFilter>(300.0 * (e + 1), BiquadFilter::HighShelf12, 0.8, 2.0 * e - 1.0, grid));
            group->addRadiator(std::move(piston));
        }
        if (withMonopole && s == 1)
            group->addRadiator(std::make_unique<Monopole>());
        group->transformation = AffineTransformation(0.3, 0.2 * s, 0.0, {0.0, 0.0, 0.5}, s == 1);
        group->setNormalizeGain(-2.0);
        group->setAmplifierGain(5.0);
        group->setInternalFilter(
            std::make_shared<IirFilter>(2000.0, IirFilter::LowPass, IirFilter::LinkwitzRiley, 4, grid));
        AudioSystem::Speaker speaker({group});
        speaker.setPosition({0.0, 4.0 * s - 2.0, 6.0});
        speaker.setPhi(0.4 * s - 0.2);
        speaker.setNormalizeGain(1.5);
        speaker.setAmplifierGain(-3.0 * s);
        system.connections[speaker.input(0)] = dsp.output(0);
        system.speakers.push_back(speaker);
    }
    system.dsps.push_back(dsp);
    if (withSpectrum)
        system.setInputSignal(&pinkish(), 2.0);
    return system;
}

std::vector<double> omegasOf(const std::vector<double> &frequencies)
{
    std::vector<double> omegas;
    for (double f : frequencies)
        omegas.push_back(2 * M_PI * f);
    return omegas;
}

// Frequencies across the threshold and up to where the big piston leaves its table; a count that leaves a tail
// after the groups of four.
std::vector<double> frequencies()
{
    std::vector<double> f;
    for (int i = 0; i < 23; ++i)
        f.push_back(40.0 * std::pow(1.3, i));
    return f;
}

const Point Points[] = {
    {8.0, 1.0, 1.2}, {3.0, -6.0, 0.5}, {0.5, 0.0, 6.0}, {-4.0, 3.0, 9.0}, {30.0, 20.0, 1.2}, {0.0, 2.0, 6.0},
};

struct EvaluatorCase
{
    const char *name;
    bool spectrum;
    VectorUnit unit;
};

// The evaluator's field magnitudes at p against the audio system's own, within a relative tolerance.
void expectFieldAt(const FieldEvaluator &field, const AudioSystem &system, const std::vector<double> &omegas,
                   const Point &p, double relative)
{
    const std::vector<double> expected = system.absFieldAt(omegas, p);
    const std::vector<double> got = field.absFieldAt(p);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_GT(expected[i], 0.0);
        EXPECT_NEAR(got[i], expected[i], relative * expected[i]) << "frequency " << i;
    }
}

class FieldEvaluatorTest : public ::testing::TestWithParam<EvaluatorCase>
{
protected:
    void SetUp() override
    {
        if (!hasVectorUnit(GetParam().unit))
            GTEST_SKIP() << "the processor has no such vector unit";
    }
};

TEST_P(FieldEvaluatorTest, GivesTheAudioSystemsFieldAndLevels)
{
    const AudioSystem system = installation(GetParam().spectrum);
    const std::vector<double> omegas = omegasOf(frequencies());
    const FieldEvaluator field(system, omegas, GetParam().unit);
    ASSERT_TRUE(field.usesSources());
    EXPECT_EQ(field.sources().size(), 6u);
    for (const Point &p : Points) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y << ", " << p.z);
        expectFieldAt(field, system, omegas, p, 1e-12);
        const double band = system.dBAtFreqBand(omegas, p);
        EXPECT_NEAR(field.dBAtFreqBand(p), band, 1e-12 * std::abs(band));
        const std::vector<double> levels = system.dBVectorAt(omegas, p);
        const std::vector<double> gotLevels = field.dBVectorAt(p);
        for (std::size_t i = 0; i < levels.size(); ++i)
            EXPECT_NEAR(gotLevels[i], levels[i], 1e-12 * std::abs(levels[i]));
    }
}

// Points asked for together are evaluated four at a time; each gets what it gets alone: a count that leaves a pass
// part empty, a point at a piston's very centre and one that is not a number among ordinary points.
TEST_P(FieldEvaluatorTest, ManyPointsAtOnceGiveEachPointsFieldAndLevels)
{
    const AudioSystem system = installation(GetParam().spectrum);
    const std::vector<double> omegas = omegasOf(frequencies());
    const std::size_t n = omegas.size();
    const FieldEvaluator field(system, omegas, GetParam().unit);
    std::vector<Point> points(std::begin(Points), std::end(Points));
    points.insert(points.begin() + 2, {0.0, -2.0, 6.5});
    points.insert(points.begin() + 5, {std::nan(""), 1.0, 1.0});
    points.push_back({12.0, -3.0, 0.0});
    ASSERT_EQ(points.size() % 4, 1u);
    std::vector<double> magnitudes(points.size() * n), levels(points.size() * n), bands(points.size());
    field.absFieldAt(points.data(), points.size(), magnitudes.data());
    field.dBVectorsAt(points.data(), points.size(), levels.data());
    field.dBAtFreqBand(points.data(), points.size(), bands.data());
    const auto near = [](double got, double expected) {
        return std::isnan(expected) ? std::isnan(got) : std::abs(got - expected) <= 1e-12 * std::abs(expected);
    };
    for (std::size_t p = 0; p < points.size(); ++p) {
        SCOPED_TRACE(testing::Message() << "point " << p);
        const std::vector<double> expected = system.absFieldAt(omegas, points[p]);
        const std::vector<double> expectedLevels = system.dBVectorAt(omegas, points[p]);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_PRED2(near, magnitudes[p * n + i], expected[i]) << "frequency " << i;
            EXPECT_PRED2(near, levels[p * n + i], expectedLevels[i]) << "frequency " << i;
        }
        EXPECT_PRED2(near, bands[p], system.dBAtFreqBand(omegas, points[p]));
    }
}

// Evenly spaced frequencies (bins of the grid, as the auto EQ asks for them) over several parts of the vector unit's
// work, from low to high: sine and cosine rotated from bin to bin stay with the audio system's.
TEST_P(FieldEvaluatorTest, EvenlySpacedFrequenciesGiveTheAudioSystemsField)
{
    const AudioSystem system = installation(GetParam().spectrum);
    std::vector<double> omegas;
    for (int k = 3; k < 8193; k += 57)
        omegas.push_back(double(k) * SamplingMetaData().omegaStep);
    ASSERT_GT(omegas.size(), 100u);
    const FieldEvaluator field(system, omegas, GetParam().unit);
    for (const Point &p : Points) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y << ", " << p.z);
        expectFieldAt(field, system, omegas, p, 1e-11);
    }
}

// A broadband map's frequencies, 1/24 octave apart from 20 Hz: more of them than one pass of the evaluator takes, an
// odd number in the last pass, and no even spacing to rotate over. Where the pistons nearly cancel at high frequencies
// the order of the sums shows at about 1e-12 of the result; a frequency or piston mixed up is off by far more.
TEST_P(FieldEvaluatorTest, UnevenlySpacedFrequenciesOverSeveralPassesGiveTheAudioSystemsField)
{
    const AudioSystem system = installation(GetParam().spectrum);
    std::vector<double> f;
    for (int i = 0; i < 241; ++i)
        f.push_back(20.0 * std::pow(2.0, i / 24.0));
    const std::vector<double> omegas = omegasOf(f);
    const FieldEvaluator field(system, omegas, GetParam().unit);
    for (const Point &p : Points) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y << ", " << p.z);
        expectFieldAt(field, system, omegas, p, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Installations, FieldEvaluatorTest,
                         ::testing::ValuesIn(std::vector<EvaluatorCase> {
                             {"avx512_pink_noise", true, VectorUnit::Avx512},
                             {"avx512_no_spectrum", false, VectorUnit::Avx512},
                             {"avx2_pink_noise", true, VectorUnit::Avx2},
                             {"avx2_no_spectrum", false, VectorUnit::Avx2},
                             {"one_at_a_time_pink_noise", true, VectorUnit::None},
                         }),
                         [](const testing::TestParamInfo<EvaluatorCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(FieldEvaluator, AnotherKindOfRadiatorIsLeftToTheAudioSystem)
{
    const AudioSystem system = installation(true, true);
    const std::vector<double> omegas = omegasOf(frequencies());
    const FieldEvaluator field(system, omegas);
    EXPECT_FALSE(field.usesSources());
    EXPECT_TRUE(field.sources().empty());
    for (const Point &p : Points)
        EXPECT_EQ(field.dBAtFreqBand(p), system.dBAtFreqBand(omegas, p));
}

TEST(FieldEvaluator, SilenceAndASingleFrequencyStayInfiniteOrNotANumber)
{
    const double inf = std::numeric_limits<double>::infinity();
    const Point p {5.0, 1.0, 1.2};
    // No speakers: minus infinity everywhere.
    const FieldEvaluator silent(AudioSystem(), omegasOf({900.0, 1000.0, 1100.0}));
    EXPECT_EQ(silent.dBAtFreqBand(p), -inf);
    EXPECT_EQ(silent.dBVectorAt(p), std::vector<double>(3, -inf));
    // One frequency: 0 * (0.5 / 0) without a spectrum, the grid step divides with one.
    EXPECT_TRUE(std::isnan(FieldEvaluator(installation(false), omegasOf({1000.0})).dBAtFreqBand(p)));
    EXPECT_EQ(FieldEvaluator(installation(true), omegasOf({1000.0})).dBAtFreqBand(p), -inf);
    // A point at a piston's very centre: that piston is silent there, as in the audio system.
    const AudioSystem system = installation(true);
    const Point centre {0.0, -2.0, 6.5};
    const std::vector<double> omegas = omegasOf(frequencies());
    const std::vector<double> expected = system.absFieldAt(omegas, centre);
    const std::vector<double> got = FieldEvaluator(system, omegas).absFieldAt(centre);
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-12 * expected[i]);
    EXPECT_TRUE(std::isnan(FieldEvaluator(system, omegas).dBAtFreqBand({std::nan(""), 0.0, 0.0})));
}

// The angular frequencies of the first bins of the default grid.
std::vector<double> gridOmegas(std::size_t bins)
{
    std::vector<double> omegas(bins);
    for (std::size_t k = 0; k < bins; ++k)
        omegas[k] = double(k) * SamplingMetaData().omegaStep;
    return omegas;
}

// Threads that ask at once build it together, in parts of its frequencies; each gets the one evaluator once it is
// complete, the same as one built at once.
TEST(SharedFieldEvaluator, ThreadsThatAskAtOnceGetTheWholeEvaluator)
{
    const AudioSystem system = installation(true);
    const std::vector<double> omegas = gridOmegas(SamplingMetaData().nSamples());
    ASSERT_GT(omegas.size(), 8 * SharedFieldEvaluator::PartSize);
    const FieldEvaluator atOnce(system, omegas);
    const SharedFieldEvaluator shared(system, omegas);
    constexpr int Threads = 8;
    std::vector<const FieldEvaluator *> got(Threads, nullptr);
    std::atomic<int> starting {Threads};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            // All ask together.
            --starting;
            while (starting.load() > 0)
                std::this_thread::yield();
            got[std::size_t(t)] = &shared.get();
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (const FieldEvaluator *evaluator : got)
        EXPECT_EQ(evaluator, got.front());
    for (const Point &p : Points)
        EXPECT_EQ(got.front()->absFieldAt(p), atOnce.absFieldAt(p));
}

// A frequency beyond the input signal's spectrum in a later part: no caller gets a half-built evaluator.
TEST(SharedFieldEvaluator, AFrequencyThatCannotBeEvaluatedFailsEveryCaller)
{
    const AudioSystem system = installation(true);
    std::vector<double> omegas = gridOmegas(3 * SharedFieldEvaluator::PartSize);
    omegas[2 * SharedFieldEvaluator::PartSize + 10] = 2 * M_PI * 30000.0;
    const SharedFieldEvaluator shared(system, omegas);
    EXPECT_THROW(shared.get(), std::out_of_range);
    EXPECT_THROW(shared.get(), std::out_of_range);
}

} // namespace
