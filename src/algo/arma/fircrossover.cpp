/*
 * Designs the FIR of one output channel in the frequency domain. buildCrossover samples the target
 * on the fixed design grid, has crossoverSpectra divide it by a smoothed model of the measured
 * loudspeaker, and turns the quotient into windowed taps. An optional optimiser then corrects the
 * taps against the same two spectra. The response of the finished taps is computed on the caller's
 * grid, so the design resolution does not depend on that grid.
 */
#include "algo/arma/fircrossover.h"

#include "algo/arma/armautils.h"
#include "algo/arma/firfilter.h"
#include "algo/arma/firquality.h"
#include "algo/crossoverconfig.h"
#include "algo/crossovertarget.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace QelAlgo {

namespace {

constexpr std::uint64_t DesignBins = 8193;
// The design level is in pascals: 0 dB SPL is 20 uPa.
constexpr double ReferencePressure = 2e-5;
// The low-pass-only threshold lies this far below the one-octave smoothed maximum (about 10 dB).
constexpr double LowPassOnlyDivisor = 3.1627767086029053;
// Nothing of the smoothed measurement stays more than 40 dB below its maximum.
constexpr double MeasurementFloorRatio = 100.0;

// A channel without high-pass keeps its low-frequency roll-off: every bin below the first one above the threshold
// gets the threshold.
void flattenBelowPassband(arma::vec &mag, double binSpacing)
{
    const double threshold = logSmooth(mag, binSpacing, 1.0).max() / LowPassOnlyDivisor;
    // Bin 0 is overwritten even when it is loud. If no bin exceeds the threshold, the whole vector
    // becomes flat.
    arma::uword first = 1;
    while (first < mag.n_elem && !(float(mag[first]) > threshold))
        ++first;
    first = std::min(first, mag.n_elem);
    for (arma::uword k = 0; k < first; ++k)
        mag[k] = threshold;
}

} // namespace

SamplingMetaData crossoverDesignGrid(const SamplingMetaData &firGrid)
{
    return SamplingMetaData(firGrid.sampleRate, DesignBins);
}

arma::cx_vec sampleTarget(const CrossoverTarget &target, const SamplingMetaData &grid)
{
    arma::cx_vec out(grid.nSamples());
    for (arma::uword k = 0; k < out.n_elem; ++k)
        out[k] = target.valueAt(double(k) * grid.omegaStep);
    return out;
}

CrossoverSpectra crossoverSpectra(const ComplexFloatVector &measurement, const SamplingMetaData &measurementGrid,
                                  const CrossoverConfig &config, const CrossoverTarget &target,
                                  const SamplingMetaData &designGrid)
{
    const bool equalise = config.equalizeMeasurement && !measurement.isEmpty();
    CrossoverSpectra s;
    s.firTarget = mixedPhaseFilterFromMinimal(sampleTarget(target, designGrid), designGrid, config.targetDelay);
    s.measurementModel.ones(designGrid.nSamples());
    // The level is skipped here too: targetSpl has no effect without equalising.
    if (!equalise)
        return s;

    const double binSpacing = designGrid.omegaStep * 0.5 / M_PI;
    // A targetSpl of 80 gives 10000, which times the reference pressure puts the target at 0.2 Pa.
    const double gain = std::pow(10.0, config.targetSpl / 20.0);
    const arma::cx_vec r = resample(measurement, measurementGrid, designGrid);
    s.offset_samples = curveOffset_samples(r);
    arma::vec mag = arma::abs(r);
    if (config.lowPassOnly)
        flattenBelowPassband(mag, binSpacing);
    // Smoothing follows the flattening so that it also rounds the step left there, and precedes
    // the floor, which refers to the smoothed maximum.
    mag = logSmooth(mag, binSpacing, config.smoothingOctFraction);
    const double floor = mag.max() / MeasurementFloorRatio;
    // Dividing by a silent measurement would fill the filter with infinities.
    if (!(floor > 0.0))
        throw std::invalid_argument("FIR crossover: the measurement has no level on the design grid");
    for (arma::uword k = 0; k < mag.n_elem; ++k) {
        // With a maximum of 1.0 the floor is 0.01, so a deep notch cannot demand unlimited gain
        // from the division below.
        const double m = std::max(mag[k], floor);
        const double a = std::abs(r[k]);
        // r / a carries the measured phase and m the new magnitude. A bin without level has no
        // phase and would give 0 / 0, so it gets a real value.
        s.measurementModel[k] = a > 0.0 ? m * r[k] / a : std::complex<double>(m, 0.0);
    }
    s.firTarget *= gain * ReferencePressure;
    s.firTarget /= s.measurementModel;
    return s;
}

std::unique_ptr<FirFilter> FirFilter::buildCrossover(const ComplexFloatVector &measurement,
                                                     const SamplingMetaData &measurementGrid,
                                                     const CrossoverConfig &config, const CrossoverTarget &target,
                                                     const SamplingMetaData &firGrid)
{
    const SamplingMetaData grid = crossoverDesignGrid(firGrid);
    // Has to precede the cast below, which would turn -1 into a huge count and report it as too
    // many taps.
    if (config.taps < 0)
        throw std::invalid_argument("FIR crossover: negative number of taps " + std::to_string(config.taps));
    if (std::uint64_t(config.taps) > grid.nSamplesTimeDomain())
        throw std::length_error("FIR crossover: " + std::to_string(config.taps) + " taps, more than "
                                + std::to_string(grid.nSamplesTimeDomain()) + " samples");

    const CrossoverSpectra s = crossoverSpectra(measurement, measurementGrid, config, target, grid);
    const auto taps = arma::uword(config.taps);
    // The peak is expected at the target delay less the measurement's own offset: 10 ms at 48 kHz
    // are 480 samples, and an offset of 100 leaves 380.
    const arma::fvec window = config.irWindowing
        ? smartWindow(config.taps, firGrid.sampleRate * config.targetDelay - s.offset_samples)
        : arma::fvec(taps, arma::fill::ones);
    // The negative band switches the normalisation off, which would otherwise undo the absolute
    // level set by targetSpl.
    arma::fvec coeffs = coeffsFromSpectrum(completeFrequencyVector(s.firTarget), grid, window, {-1.0, -1.0});
    // One value that is no number in the measurement or the target spreads through the transforms into every tap.
    if (!coeffs.is_finite())
        throw std::invalid_argument("FIR crossover: the measurement or the target holds values that are not numbers");
    if (config.useOptimizer)
        coeffs = computeOptimizedCoeffs(coeffs, window, grid, s.firTarget, s.measurementModel, config.targetDelay);

    auto filter = fromFirCoeffs(coeffs, firGrid);
    filter->setWindowCoeffs(window);
    return filter;
}

} // namespace QelAlgo
