/*
 * Holds FIR coefficients together with their sampled response and makes such filters from several
 * sources. The constructor zero-pads the taps and transforms them once; lookups by frequency then
 * read the stored bins. fromSeries multiplies responses and transforms back to linear-phase taps,
 * while fromAutoEq inverts a measured magnitude and derives a minimum phase for it. Both hand
 * their taps on for a fresh analysis, so the stored response is that of the truncated, windowed
 * filter and not of the ideal one. The only state shared between calls is the debug flag and the
 * call counter, both atomic.
 */
#include "algo/arma/firfilter.h"

#include "algo/arma/armautils.h"
#include "algo/arma/fastfirfactory.h"
#include "algo/autoeqconfig.h"
#include "algo/fftbuffer.h"
#include "algo/spkwriter.h"
#include "algo/targetresponse.h"

#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace QelAlgo {

namespace {

// Numbers the calls of fromAutoEq, so that the intermediate curves of concurrent designs do not share file names.
std::atomic<int> debugCounter {0};
std::atomic<bool> debugFlag {false};

// One intermediate curve of fromAutoEq as a one-channel spectrum file, on a 48 kHz grid of its own length.
template<typename V> void dumpCurve(const char *prefix, int call, const V &curve)
{
    // Relaxed order is enough, because the flag publishes no other data; a thread that sees a
    // change late merely writes or omits a few files.
    if (!debugFlag.load(std::memory_order_relaxed))
        return;
    ComplexFloatVector values(static_cast<int>(curve.n_elem));
    for (arma::uword i = 0; i < curve.n_elem; ++i)
        values[int(i)] = std::complex<float>(curve[i]);
    SpkWriter writer(QString("%1%2.spk").arg(QLatin1String(prefix)).arg(call), SamplingMetaData(48000.0, curve.n_elem),
                     1);
    writer.write(values);
    if (!writer.close())
        qWarning() << "Could not write" << prefix << call;
}

} // namespace

FirFilter::FirFilter(const SamplingMetaData &grid, const arma::fvec &coeffs, const FftBuffer &fft,
                     std::int32_t delaySamples)
    : Filter(grid)
    , _amplitudeVec(static_cast<int>(grid.nSamples()))
    , _firCoeffs(coeffs)
    , _delaySamples(delaySamples)
{
    // The buffer is used during construction only and no reference to it is kept, so callers may
    // pass a local one. The delay is just recorded for delayIntroduced; it does not shift the
    // coefficients.
    computeAmplitudesFromCoeffs(fft);
}

void FirFilter::computeAmplitudesFromCoeffs(const FftBuffer &fft)
{
    // A buffer for another bin count would make the copy below overrun or underfill the vector, so
    // a mismatch ends the program.
    if (fft.nBins() != static_cast<std::uint64_t>(_amplitudeVec.size()))
        qFatal("FirFilter: check failed: amplitudes.size() == _amplitudeVec.size()");
    // Zero-padded to the transform length; taps beyond it stay in the coefficients but not in the response.
    arma::fvec padded(fft.nTimeSamples(), arma::fill::zeros);
    const arma::uword used = std::min<arma::uword>(padded.n_elem, _firCoeffs.n_elem);
    if (used > 0)
        padded.head(used) = _firCoeffs.head(used);
    const arma::cx_fvec response = fft.rfft(padded);
    std::copy(response.begin(), response.end(), _amplitudeVec.begin());
}

void FirFilter::warnOutOfRange(double omega) const
{
    qWarning().nospace() << "WARNING: requested filter frequency " << omega << " out of range.";
}

std::complex<double> FirFilter::valueAt(double omega) const
{
    const double index = std::round(omega / _meta.omegaStep);
    // Written as a negated range test so that a NaN frequency also lands here instead of reaching
    // the cast to int. An index of 2.4 reads bin 2, one of 2.5 reads bin 3.
    if (!(index >= 0.0 && index < double(_amplitudeVec.size()))) {
        warnOutOfRange(omega);
        return 0.0;
    }
    const std::complex<float> v = _amplitudeVec[int(index)];
    return {v.real(), v.imag()};
}

std::complex<double> FirFilter::valueAtInterpolate(double omega) const
{
    const double x = omega / _meta.omegaStep;
    const double e = std::trunc(x);
    if (!(e >= 0.0 && e < double(_amplitudeVec.size()))) {
        warnOutOfRange(omega);
        return 0.0;
    }
    const int i = int(e);
    const std::complex<float> a = _amplitudeVec[i];
    // Exactly on a bin: its value, also where a zero neighbour would make the logarithmic blend undefined.
    if (x == e)
        return {a.real(), a.imag()};
    // Beyond the last bin the neighbour is the bin itself: with 5 bins, x = 4.3 blends bin 4 with
    // bin 4 and returns its value.
    const std::complex<float> b = _amplitudeVec[std::min(i + 1, _amplitudeVec.size() - 1)];

    // Blending logarithms makes the magnitude geometric: halfway between 1 and 4 it is 2, not 2.5.
    const float la = std::log(std::abs(a));
    const float pa = std::atan2(a.imag(), a.real());
    const float lb = std::log(std::abs(b));
    float pb = std::atan2(b.imag(), b.real());
    // Moves pb by one turn when the phases lie more than half a turn apart. With pa = 3.0 and pb =
    // -3.0 the difference is -6.0, so pb becomes about 3.28 and the midpoint 3.14; without this
    // the blend would pass through 0.
    if (pb - pa > float(M_PI))
        pb -= 6.2831855f;
    if (pb - pa < -float(M_PI))
        pb += 6.2831855f;
    const auto t = static_cast<float>(x - e);
    const float lm = lb * t + la * (1.0f - t);
    const float ph = pb * t + pa * (1.0f - t);
    const std::complex<float> v = std::exp(lm) * std::complex<float>(std::cos(ph), std::sin(ph));
    return {v.real(), v.imag()};
}

void FirFilter::setWindowCoeffs(const arma::fvec &windowCoeffs)
{
    if (windowCoeffs.n_elem != _firCoeffs.n_elem)
        throw std::invalid_argument("FirFilter: window of " + std::to_string(windowCoeffs.n_elem) + " values for "
                                    + std::to_string(_firCoeffs.n_elem) + " coefficients");
    _windowCoeffs = windowCoeffs;
}

double FirFilter::delayIntroduced() const
{
    // fromSeries hands half its tap count to the factory as the delay: 1024 taps at 48 kHz mean
    // 512 samples, about 10.7 ms. fromFirCoeffs and fromAutoEq record 0.
    return double(_delaySamples) / _meta.sampleRate;
}

float FirFilter::passbandGain() const
{
    // A linear factor, not dB, taken over the stored bins; a peak between two bins is not seen.
    // Without bins the result is 0.
    float gain = 0.0f;
    for (const std::complex<float> &v : _amplitudeVec)
        gain = std::max(gain, std::abs(v));
    return gain;
}

std::unique_ptr<FirFilter> FirFilter::fromFirCoeffs(const arma::fvec &coeffs, const SamplingMetaData &grid)
{
    const FftBuffer fft(grid.nSamples());
    return std::make_unique<FirFilter>(grid, coeffs, fft, 0);
}

std::unique_ptr<FirFilter> FirFilter::buildBypass(arma::uword nTaps, const SamplingMetaData &grid)
{
    if (nTaps == 0)
        throw std::out_of_range("FirFilter::buildBypass: a pass-through needs at least one tap");
    arma::fvec coeffs(nTaps, arma::fill::zeros);
    coeffs[0] = 1.0f;
    return fromFirCoeffs(coeffs, grid);
}

std::unique_ptr<FirFilter> FirFilter::fromFilter(const Filter &filter, arma::uword nTaps)
{
    return fromSeries({&filter}, nTaps, false);
}

std::unique_ptr<FirFilter> FirFilter::fromSeries(const std::vector<const Filter *> &filters, arma::uword nTaps,
                                                 bool invert)
{
    // Tested here as well as in the overload below, because front() is already needed to build the
    // factory.
    if (filters.empty())
        throw std::out_of_range("FirFilter::fromSeries: no filters");
    const FastFirFactory factory(filters.front()->samplingMetaData());
    return fromSeries(factory, filters, nTaps, invert);
}

std::unique_ptr<FirFilter> FirFilter::fromSeries(const FastFirFactory &factory,
                                                 const std::vector<const Filter *> &filters, arma::uword nTaps,
                                                 bool invert)
{
    if (filters.empty())
        throw std::out_of_range("FirFilter::fromSeries: no filters");
    const SamplingMetaData &meta = filters.front()->samplingMetaData();
    const std::uint64_t n = meta.nSamples();
    // The check covers the bin count; that the filters share the factory's sampling rate is up to
    // the caller.
    if (factory.fftBuffer().nBins() != n)
        qFatal("FirFilter::fromSeries: check failed: factory grid matches meta.nSamples()");
    if (nTaps > factory.fftBuffer().nTimeSamples())
        throw std::length_error("FirFilter::fromSeries: " + std::to_string(nTaps) + " taps, more than "
                                + std::to_string(factory.fftBuffer().nTimeSamples()) + " samples");

    // Filters in series multiply their responses, so starting from ones leaves a single filter's
    // response unchanged.
    arma::cx_fvec product(n, arma::fill::ones);
    for (const Filter *filter : filters) {
        const ComplexFloatVector filt = filter->getVector();
        if (static_cast<std::uint64_t>(filt.size()) != meta.nSamples())
            qFatal("FirFilter::fromSeries: check failed: filt.size() == meta.nSamples()");
        for (arma::uword k = 0; k < n; ++k)
            product[k] *= filt[int(k)];
    }
    // The impulse response of the Hermitian completion (the inverse real transform), time 0 moved to the middle
    // of the taps.
    arma::fvec x = factory.fftBuffer().irfft(product);
    const arma::uword half = nTaps / 2;
    // The shift is circular. Samples before time 0 sit at the end of x, and with 1024 taps x[0]
    // moves to index 512 and the last sample to 511. Without it, head would cut off the half of
    // the symmetric response that precedes the peak.
    if (half != 0)
        x = arma::shift(x, static_cast<arma::sword>(half));
    arma::fvec coeffs = x.head(nTaps) % tukey(nTaps, 0.5f);
    if (invert)
        coeffs = -coeffs;
    return factory.build(coeffs, static_cast<std::int32_t>(half));
}

void FirFilter::setDebugFlag(bool flag)
{
    debugFlag.store(flag);
}

// The curve is brought to the FIR's bandwidth, smoothed, limited, inverted and shaped by the
// target, all as magnitudes. Its logarithm then yields the phase, and the inverse transform the
// taps. The order matters: the limits refer to the level taken before smoothing, and they have to
// be applied before the division.
std::unique_ptr<FirFilter> FirFilter::fromAutoEq(const std::vector<float> &curve, const SamplingMetaData &curveGrid,
                                                 const AutoEqConfig &autoEqConfig, arma::uword filterLen,
                                                 const SamplingMetaData &firGrid)
{
    const std::uint64_t nc = curveGrid.nSamples();
    if (curve.size() != nc)
        throw std::invalid_argument("FirFilter::fromAutoEq: check failed: curveMeta.nSamples() == curve.size()");
    if (!(filterLen < curveGrid.nSamplesTimeDomain()))
        throw std::invalid_argument("FirFilter::fromAutoEq: check failed: filterLen < curveMeta.nSamplesTimeDomain()");
    // Counted whether or not the debug flag is set; calls rejected by the two checks above take no
    // number.
    const int call = ++debugCounter;
    const double binHz = curveGrid.omegaStep * 0.5 / M_PI;

    // The curve keeps its bin width and ends at the Nyquist frequency of the FIR's grid.
    const double bins = std::round(double(nc - 1) * firGrid.sampleRate / curveGrid.sampleRate);
    // The upper bound keeps the lengths within the int sizes used by the dumps. A 96 kHz curve of
    // 1001 bins gives 500 here for a 48 kHz FIR, and so 501 values.
    if (!(bins >= 1.0 && bins <= double(std::numeric_limits<int>::max())))
        throw std::invalid_argument("FirFilter::fromAutoEq: no curve on the FIR's grid");
    const auto m = static_cast<arma::uword>(bins);
    arma::vec a(m + 1, arma::fill::zeros);
    // Bins beyond the measured curve stay 0, and values that are not finite count as 0 too, since
    // one of them would spread through the smoothing.
    for (arma::uword i = 0; i < std::min<arma::uword>(m + 1, nc); ++i)
        a[i] = std::isfinite(curve[i]) ? std::abs(double(curve[i])) : 0.0;
    dumpCurve("00-original-", call, a);

    const double mean = autoEqReferenceLevel(a, binHz);
    // Without level there is nothing to refer the correction to; it would end as a filter of not-a-numbers.
    if (!(mean > 0.0 && std::isfinite(mean)))
        throw std::invalid_argument("FirFilter::fromAutoEq: the curve has no level between 750 and 1500 Hz");
    a = logSmooth(a, binHz, autoEqConfig.logSmoothBwOctFraction);
    dumpCurve("00a-smoothed-", call, a);

    const double g = std::pow(10.0, autoEqConfig.maxBoostDb / 20.0);
    // With maxBoostDb = 6, g is about 2, and a mean of 1 limits the curve to 0.5 to 2. The inverse
    // then has the same range, and empty bins no longer lead to a division by zero. maxBoostDb
    // must not be negative, or the two bounds would swap.
    a = arma::clamp(a, mean / g, mean * g);
    dumpCurve("01-clipped-", call, a);
    a = 1.0 / a;
    dumpCurve("02-inverted-", call, a);

    const TargetResponse target(autoEqConfig, SamplingMetaData());
    // The spacing is still that of curveGrid, because the resizing above changed the number of
    // bins and not their width.
    for (arma::uword i = 0; i < a.n_elem; ++i)
        a[i] *= target.valueAt(double(i) * curveGrid.omegaStep);
    dumpCurve("03-bandpassfiltered-", call, a);

    arma::vec b = completeFrequencyVector(a);
    dumpCurve("04-with_negative_frequencies-", call, b);
    b = arma::log(b);
    dumpCurve("05-logarithmized-", call, b);
    // A target of 0 has become minus infinity in the logarithm and would ruin the transform. The
    // median stays finite while fewer than half of the values are infinite, and the limits of 10
    // either way correspond to about 87 dB.
    const double md = arma::median(b);
    b = arma::clamp(b, md - 10.0, md + 10.0);
    dumpCurve("06-clipped-", call, b);

    // The minimum-phase spectrum: the log magnitude with its Hilbert transform as phase.
    arma::cx_vec z = arma::conj(analyticSignal(b));
    dumpCurve("07-analytic_signal-", call, z);
    // Undoes the logarithm: the real part becomes the magnitude again, the imaginary part the
    // phase.
    z = arma::exp(z);
    dumpCurve("08-exped-", call, z);

    // The minimum-phase response has its energy at the start, so the window tapers one side only;
    // a fade-in would remove the main peak. For the same reason the delay recorded below is 0.
    const arma::fvec coeffs = coeffsFromSpectrum(z, curveGrid, oneSidedTukey(filterLen, 0.5f), {750.0, 1500.0});
    const FftBuffer fft(firGrid.nSamples());
    return std::make_unique<FirFilter>(firGrid, coeffs, fft, 0);
}

arma::fvec smartWindow(int n, double peakPosition)
{
    if (n < 0)
        throw std::invalid_argument("smartWindow: negative length");
    // The peak's place as a fraction of the length. For n = 1000 and a peak at 250 the tapers are
    // 0.125 and 0.375 of the window; a peak before the start is clamped to 0 and 0.5.
    const double r = peakPosition / double(n);
    const double left = std::min(std::max(r, 0.0), 1.0) * 0.5;
    const double right = std::min(std::max(1.0 - r, 0.0), 1.0) * 0.5;
    return asymTukey(arma::uword(n), float(left), float(right));
}

arma::fvec coeffsFromSpectrum(const arma::cx_vec &spectrum, const SamplingMetaData &grid, const arma::fvec &window,
                              std::pair<double, double> band)
{
    if (window.n_elem > spectrum.n_elem)
        throw std::length_error("coeffsFromSpectrum: window of " + std::to_string(window.n_elem)
                                + " values for a spectrum of " + std::to_string(spectrum.n_elem));
    // Stays 1 without a band, so that the taps keep the absolute level of the spectrum.
    double d = 1.0;
    if (band.first > 0.0) {
        const double df = grid.omegaStep * 0.5 / M_PI;
        const double i0 = std::trunc(band.first / df);
        const double i1 = std::trunc(band.second / df);
        if (!(i0 >= 0.0 && i1 <= double(spectrum.n_elem)))
            throw std::out_of_range("coeffsFromSpectrum: band beyond the spectrum");
        double sum = 0.0;
        // The upper bin is excluded, matching the divisor below. With bins 7 Hz wide, 750 to 1500
        // Hz covers bins 107 to 213, which are 107 values.
        for (auto i = arma::uword(i0); double(i) < i1; ++i)
            sum += std::abs(spectrum[i]);
        d = sum / (i1 - i0);
    }
    const arma::cx_vec y = arma::ifft(spectrum);
    arma::fvec out(window.n_elem);
    // The inverse transform is as long as the spectrum, so the length check above keeps y[i] in
    // range. The spectrum has to include its negative frequencies; for a symmetric one the
    // imaginary part dropped here is rounding error.
    for (arma::uword i = 0; i < out.n_elem; ++i)
        out[i] = window[i] * float(y[i].real() / d);
    return out;
}

} // namespace QelAlgo
