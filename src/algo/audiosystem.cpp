/*
 * Computes the sound pressure that an installation produces at a point and turns it into levels.
 * For each speaker input, the routing map is walked upstream to collect the DSP filters, whose
 * responses multiply the field of the matching radiator. The inputs of one speaker are summed
 * first, then the speakers are combined per frequency, and the magnitude of the input signal is
 * applied last. The level functions build on that result. Speakers and DSPs draw ids from separate
 * counters, so equal ids can occur and only the speaker flag in the routing keys tells them apart.
 */
#include "algo/audiosystem.h"

#include "algo/excitationspectrumfilter.h"
#include "algo/radiator.h"
#include "algo/serialfilter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace QelAlgo {

namespace {
constexpr double ReferencePressure = 2e-5; // Pa, 0 dB
} // namespace

std::atomic<std::uint64_t> AudioSystem::Speaker::idCounter {0};
std::atomic<std::uint64_t> AudioSystem::DSP::idCounter {0};

AudioSystem::Speaker::Speaker(std::vector<std::shared_ptr<const Radiator>> radiators)
    : radiators(std::move(radiators))
    , id(idCounter.fetch_add(1))
{
}

std::vector<std::complex<double>> AudioSystem::Speaker::fieldVectorAt(const std::vector<double> &omegas, Point p,
                                                                      std::size_t e) const
{
    const Point local = transformation.apply(p);
    const Radiator &radiator = *radiators.at(e);
    std::vector<std::complex<double>> field = radiator.responseVectorAt(omegas, local);
    const Filter *filter = radiator.internalFilter().get();
    const double gain = normalizeGain * amplifierGain;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (filter)
            field[i] *= filter->valueAt(omegas[i]);
        field[i] *= gain;
    }
    return field;
}

void AudioSystem::Speaker::setNormalizeGain(double dB)
{
    // Amplitude decibels, hence the 20: 20 dB stores 10, -6 dB about 0.501.
    normalizeGain = std::pow(10.0, dB / 20.0);
}

void AudioSystem::Speaker::setAmplifierGain(double dB)
{
    amplifierGain = std::pow(10.0, dB / 20.0);
}

void AudioSystem::Speaker::setPosition(const Point &position)
{
    transformation.translation = position;
}

void AudioSystem::Speaker::setPhi(double phi)
{
    transformation.setAzimuth(phi);
}

AudioSystem::DSP::DSP()
    : id(idCounter.fetch_add(1))
{
}

AudioSystem::AudioSystem()
    : inputSignalFilter(std::make_shared<ExcitationSpectrumFilter>(SamplingMetaData()))
    , coherentThreshold(2 * M_PI * 250.0)
{
}

void AudioSystem::setInputSignal(const ExcitationSpectrum *spectrum, double level)
{
    // Changes the filter in place, so copies of this system that share it play the new signal too.
    inputSignalFilter->setExcitationSpectrum(spectrum, level);
}

void AudioSystem::collectChain(const Input &input, std::vector<const std::shared_ptr<const Filter> *> &chain) const
{
    Input current = input;
    // Without a cycle the walk enters every DSP at most once.
    std::size_t stepsLeft = dsps.size();
    for (;;) {
        const auto connection = connections.find(current);
        if (connection == connections.end())
            return;
        const Output &feeding = connection->second;
        const DSP *dsp = nullptr;
        for (const DSP &candidate : dsps) {
            if (candidate.id == feeding.ownerId) {
                dsp = &candidate;
                break;
            }
        }
        // An output whose DSP is not in the list ends the walk like an unconnected input; the
        // filters found so far still count.
        if (!dsp)
            return;
        // The test comes before the decrement, so exactly dsps.size() DSPs pass: with two DSPs, a
        // third hop throws instead of circling forever.
        if (stepsLeft-- == 0)
            throw std::runtime_error("AudioSystem: the routing feeds a DSP from its own output");
        // These point into the DSP's own vectors, so the collected chain is valid only while dsps
        // and its filter lists stay unmodified. The output filter comes first because the walk
        // runs against the signal.
        chain.push_back(&dsp->outputFilters.at(feeding.index));
        chain.push_back(&dsp->inputFilters.at(0));
        current = dsp->input(0);
    }
}

void AudioSystem::recursivelyAddFiltersForInput(SerialFilter *chain, const Input &input) const
{
    std::vector<const std::shared_ptr<const Filter> *> found;
    // The walk finishes before anything is appended, so when it throws, the caller's chain is
    // unchanged.
    collectChain(input, found);
    for (const auto *filter : found)
        chain->filters.push_back(*filter);
}

std::unique_ptr<SerialFilter> AudioSystem::filterForInput(const Input &input) const
{
    auto chain = std::make_unique<SerialFilter>();
    recursivelyAddFiltersForInput(chain.get(), input);
    return chain;
}

std::vector<double> AudioSystem::absFieldAt(const std::vector<double> &omegas, const Point &p) const
{
    const std::size_t n = omegas.size();
    std::vector<std::complex<double>> coherentSum(n);
    std::vector<double> powerSum(n, 0.0);
    std::vector<std::complex<double>> speakerField(n);
    std::vector<const std::shared_ptr<const Filter> *> chain;

    for (const Speaker &speaker : speakers) {
        // The buffer is reused between speakers and must start from zero, or the previous
        // speaker's field would be counted again.
        std::fill(speakerField.begin(), speakerField.end(), std::complex<double>());
        // A speaker's own inputs always add as complex pressures.
        for (std::size_t e = 0; e < speaker.radiators.size(); ++e) {
            chain.clear();
            collectChain(speaker.input(e), chain);
            const std::vector<std::complex<double>> f = speaker.fieldVectorAt(omegas, p, e);
            for (std::size_t i = 0; i < n; ++i) {
                std::complex<double> k(1.0, 0.0);
                for (const auto *filter : chain)
                    k *= (*filter)->valueAt(omegas[i]);
                speakerField[i] += k * f[i];
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            // Both sums are kept at each frequency; which one counts is decided after the last
            // speaker.
            coherentSum[i] += speakerField[i];
            const double m = std::abs(speakerField[i]);
            powerSum[i] += m * m;
        }
    }

    std::vector<double> pressure(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Two speakers that each give 1 Pa in phase add to 2 Pa coherently, but to about 1.41 Pa
        // by power; in opposite phase they give 0 and again 1.41 Pa.
        const double magnitude = omegas[i] > coherentThreshold ? std::sqrt(powerSum[i]) : std::abs(coherentSum[i]);
        // The input signal is common to all speakers, so it factors out of either sum and only its
        // magnitude matters.
        pressure[i] = magnitude * std::abs(inputSignalFilter->valueAt(omegas[i]));
    }
    return pressure;
}

std::vector<double> AudioSystem::dBVectorAt(const std::vector<double> &omegas, const Point &p) const
{
    std::vector<double> levels = absFieldAt(omegas, p);
    for (double &v : levels)
        v = levelOf(v);
    return levels;
}

double AudioSystem::levelOf(double pressure)
{
    return 20.0 * std::log10(pressure / ReferencePressure);
}

double AudioSystem::dBAtFreqBand(const std::vector<double> &omegas, const Point &p) const
{
    return bandLevelOf(absFieldAt(omegas, p), omegas);
}

double AudioSystem::bandLevelOf(const std::vector<double> &a, const std::vector<double> &omegas) const
{
    double s = 0.0;
    // Trapezoids over the squared pressure, with their factor 0.5 left for the last line. Writing
    // i + 1 < size keeps an empty vector from wrapping around.
    for (std::size_t i = 0; i + 1 < a.size(); ++i)
        s += (a[i] * a[i] + a[i + 1] * a[i + 1]) * (omegas[i + 1] - omegas[i]);
    double width;
    // With a spectrum the integral is divided by one grid step, which adds up power per bin;
    // without one it is divided by the band, which gives the mean. For 1 Pa at both 100 and 200
    // rad/s, s is 200: the mean is 1, about 94 dB, while a step of 10 gives 10, about 104 dB.
    if (inputSignalFilter->spectrum())
        width = inputSignalFilter->samplingMetaData().omegaStep;
    else
        width = omegas.empty() ? 0.0 : omegas.back() - omegas.front();
    return levelOf(std::sqrt(s * (0.5 / width)));
}

} // namespace QelAlgo
