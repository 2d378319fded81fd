/*
 * Smooths, completes, measures and reshapes spectra, and builds tapering windows. Templates in the
 * unnamed namespace hold the algorithms shared by the single and double precision overloads, and
 * they sum in the precision of their input. The impulse measures first turn a half spectrum into
 * the squared impulse response, then take its centre or its first sample above a threshold. The
 * mixed-phase conversion lets the transition search choose the bin where it switches from the
 * given phase to a pure delay.
 */
#include "algo/arma/armautils.h"

#include "algo/fftbuffer.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace QelAlgo {

namespace {

// Running sums make the cost of a bin independent of its window's width. With s = 1 and
// octaveFraction = 1, r is 2 and bin 4 becomes the mean of the seven bins 2 to 8.
template<typename T> arma::Col<T> logSmoothT(const arma::Col<T> &v, double s, double octaveFraction)
{
    const arma::uword n = v.n_elem;
    arma::Col<T> out(n);
    if (n == 0)
        return out;
    const double r = std::pow(2.0, 1.0 / octaveFraction);
    arma::Col<T> prefix(n);
    T sum = 0;
    for (arma::uword k = 0; k < n; ++k) {
        sum += v[k];
        prefix[k] = sum;
    }
    const double last = double(n - 1);
    for (arma::uword i = 0; i < n; ++i) {
        const double f = double(i) * s;
        // Bounded in double before the conversion: a non-positive or non-finite spacing or fraction (a damaged
        // configuration) must neither make an index undefined nor reach outside the vector.
        double lo = std::round(f / r / s);
        double hi = std::round(r * f / s);
        // The negated comparisons also catch NaN, which fails every comparison. A spacing of 0
        // gives 0/0 for both limits, so each bin becomes the mean of the whole vector.
        if (!(lo >= 0.0))
            lo = 0.0;
        if (!(hi <= last))
            hi = last;
        // A negative fraction makes r less than 1 and exchanges the limits. The swap can bring an
        // unbounded lo into hi, hence the second bound below.
        if (lo > hi)
            std::swap(lo, hi);
        if (hi > last)
            hi = last;
        const auto lowBin = static_cast<arma::uword>(lo);
        const auto highBin = static_cast<arma::uword>(hi);
        const T windowSum = prefix[highBin] - (lowBin > 0 ? prefix[lowBin - 1] : T(0));
        out[i] = windowSum / T(highBin - lowBin + 1);
    }
    return out;
}

// For n = 5 the result has 8 bins: half[0] to half[3] unchanged, then half[4], half[3], half[2]
// and half[1] through mirror. The Nyquist bin passes through mirror too, while bin 0 is never
// repeated. One bin gives an empty result.
template<typename V, typename Mirror> V completeT(const V &half, Mirror mirror)
{
    const arma::uword n = half.n_elem;
    if (n == 0)
        throw std::logic_error("completeFrequencyVector: empty half spectrum");
    const arma::uword full = 2 * n - 2;
    V out(full);
    for (arma::uword k = 0; k + 1 < n; ++k)
        out[k] = half[k];
    for (arma::uword k = n - 1; k < full; ++k)
        out[k] = mirror(half[full - k]);
    return out;
}

// {0, 1, 3} gives 7 / 4 = 1.75. A distribution of zeros divides 0 by 0 and gives NaN, not an
// exception.
template<typename T> double centreOfDistributionT(const arma::Col<T> &x)
{
    if (x.n_elem == 0)
        throw std::logic_error("centreOfDistribution: empty distribution");
    T weighted = 0;
    T total = 0;
    for (arma::uword k = 0; k < x.n_elem; ++k) {
        weighted += T(k) * x[k];
        total += x[k];
    }
    return double(weighted / total);
}

// The squared impulse response of a half spectrum. The real part of the inverse transform of the completed
// spectrum is the inverse real transform of the half spectrum: the imaginary parts of its end bins drop out.
arma::vec impulseEnergy(const arma::cx_vec &half)
{
    const arma::vec x = arma::real(arma::ifft(completeFrequencyVector(half)));
    return arma::square(x);
}

arma::fvec impulseEnergy(const arma::cx_fvec &half)
{
    if (half.n_elem < 2) // a one-bin curve has an empty impulse response
        throw std::logic_error("curve of " + std::to_string(half.n_elem) + " bins has no impulse response");
    const FftBuffer fft(half.n_elem);
    const arma::fvec x = fft.irfft(half);
    return arma::square(x);
}

template<typename T> double impulseStartT(const arma::Col<T> &energy)
{
    const double threshold = double(energy.max()) / 1000.0;
    for (arma::uword m = 0; m < energy.n_elem; ++m) {
        // The comparison is strict, so a silent response, whose threshold is 0, finds no start and
        // yields the full length.
        if (double(energy[m]) > threshold)
            return double(m);
    }
    return double(energy.n_elem);
}

} // namespace

arma::vec logSmooth(const arma::vec &v, double binSpacing, double octaveFraction)
{
    return logSmoothT(v, binSpacing, octaveFraction);
}

arma::fvec logSmooth(const arma::fvec &v, double binSpacing, double octaveFraction)
{
    return logSmoothT(v, binSpacing, octaveFraction);
}

arma::cx_vec completeFrequencyVector(const arma::cx_vec &half)
{
    return completeT(half, [](const arma::cx_double &z) { return std::conj(z); });
}

arma::cx_fvec completeFrequencyVector(const arma::cx_fvec &half)
{
    return completeT(half, [](const arma::cx_float &z) { return std::conj(z); });
}

arma::vec completeFrequencyVector(const arma::vec &half)
{
    return completeT(half, [](double x) { return x; });
}

double curveOffset_samples(const arma::cx_vec &half)
{
    return centreOfDistribution(impulseEnergy(half));
}

double curveOffset_samples(const arma::cx_fvec &half)
{
    return centreOfDistribution(impulseEnergy(half));
}

double centreOfDistribution(const arma::vec &x)
{
    return centreOfDistributionT(x);
}

double centreOfDistribution(const arma::fvec &x)
{
    return centreOfDistributionT(x);
}

double curveImpulseStart_samples(const arma::cx_vec &half)
{
    return impulseStartT(impulseEnergy(half));
}

double curveImpulseStart_samples(const arma::cx_fvec &half)
{
    return impulseStartT(impulseEnergy(half));
}

arma::vec dBAmpl(const arma::vec &v)
{
    arma::vec out(v.n_elem);
    for (arma::uword k = 0; k < v.n_elem; ++k)
        out[k] = 20.0 * std::log10(v[k] < 0.0001 ? 0.0001 : v[k]); // NaN passes through
    return out;
}

arma::vec groupDelay(const arma::cx_vec &h, const SamplingMetaData &grid)
{
    // This equals grid.omegaStep up to rounding.
    const double step = (grid.omegaStep * 0.5 / M_PI) * 2.0 * M_PI;
    arma::vec g(h.n_elem);
    double previous = 0.0;
    for (arma::uword k = 0; k < h.n_elem; ++k) {
        const double phase = std::atan2(h[k].imag(), h[k].real());
        double d = phase;
        if (k > 0) {
            // Both phases lie within one turn, so a single correction brings the difference into
            // (-pi, pi]. From 3.0 to -3.0 the raw step of -6.0 becomes about 0.283.
            d = phase - previous;
            if (d > M_PI)
                d -= 2.0 * M_PI;
            else if (d <= -M_PI)
                d += 2.0 * M_PI;
        }
        g[k] = d / step;
        previous = phase;
    }
    return g;
}

arma::cx_vec resample(const ComplexFloatVector &curve, const SamplingMetaData &source, const SamplingMetaData &target)
{
    arma::cx_vec out(target.nSamples(), arma::fill::zeros);
    const double ratio = target.omegaStep / source.omegaStep;
    // The half bin keeps the rounded index inside the curve: with 4 values, p = 3.4 still reads
    // index 3, while 3.5 would round to 4. An empty curve gives -0.5, which no position passes.
    const double end = double(curve.size()) - 0.5;
    for (arma::uword i = 0; i < out.n_elem; ++i) {
        const double p = double(i) * ratio;
        // Also stops at a ratio that is not a number (a source grid without spacing) and at positions before the
        // curve (a source grid of negative step, from a damaged file).
        if (!(p >= 0.0 && p < end))
            break;
        const std::complex<float> v = curve[int(std::lround(p))];
        out[i] = {v.real(), v.imag()};
    }
    return out;
}

// For n = 9 and both ratios 0.5, the window is 0, 0.5, then 1 from index 2 to 6, then 0.5 and 0.
// Where large ratios make the tapers overlap, the falling one overwrites the rising one.
arma::fvec asymTukey(arma::uword n, float risingRatio, float fallingRatio)
{
    arma::fvec w(n, arma::fill::ones);
    const float c = float(n) - 1.0f;
    // A single value has no taper length to divide by; it stays 1.
    if (n < 2)
        return w;
    // The rounding steps between single and double precision are those of the designs the coefficients were
    // tuned with; keep them.
    const float e = risingRatio * c * 0.5f;
    for (arma::uword i = 0; i < n && float(i) < e; ++i) {
        const float x = float(i) / e - 1.0f;
        w[i] = float(1.0 + std::cos(M_PI * double(x))) * 0.5f;
    }
    // The falling formula divides by its ratio and needs this guard. A rising ratio of 0 needs
    // none, because its loop then never runs.
    if (fallingRatio > 0.0f) {
        const float start = std::ceil(float(1.0 - double(fallingRatio) / 2.0) * c);
        const float length = c * fallingRatio * 0.5f;
        for (arma::uword j = arma::uword(std::max(0.0f, start)); j < n; ++j) {
            const float x = float(j) / length;
            w[j] = float(1.0 + std::cos(M_PI * (double(x) - 2.0 / double(fallingRatio) + 1.0))) * 0.5f;
        }
    }
    return w;
}

arma::fvec tukey(arma::uword n, float ratio)
{
    return asymTukey(n, ratio, ratio);
}

arma::fvec oneSidedTukey(arma::uword n, float ratio)
{
    if (n == 0)
        throw std::logic_error("oneSidedTukey: a window of no values has no half");
    // An even length puts the centre between two values, so the half need not begin at 1: n = 2
    // with ratio 1 gives 0.75 and 0.
    return tukey(2 * n, ratio).tail(n);
}

std::int32_t findTransitionIndex(const arma::vec &phase, const SamplingMetaData &grid, double threshold,
                                 int nTopBinsLeftOut)
{
    // Signed 64-bit arithmetic lets the result go negative when too many bins are left out or the
    // vector is empty; the check below relies on that.
    const auto length = static_cast<std::int64_t>(phase.n_elem) - nTopBinsLeftOut - 1;
    if (length < 0 || nTopBinsLeftOut < 0)
        throw std::logic_error("findTransitionIndex: " + std::to_string(phase.n_elem) + " bins, "
                               + std::to_string(nTopBinsLeftOut) + " left out");
    // The search runs downwards, so the first hit is the highest one; the returned k is the upper
    // bin of its pair.
    for (std::int64_t k = length; k >= 1; --k) {
        double d = phase[arma::uword(k - 1)] - phase[arma::uword(k)];
        // The difference is wrapped into (-3 pi / 2, pi / 2], so a fall in phase of more than a
        // quarter turn per bin counts as a rise. A threshold of pi / 2 / omegaStep or more is
        // therefore never exceeded, and the result is 0.
        if (d > M_PI / 2)
            d -= 2 * M_PI;
        else if (d <= -3 * M_PI / 2)
            d += 2 * M_PI;
        if (d / grid.omegaStep > threshold)
            return static_cast<std::int32_t>(k);
    }
    return 0;
}

arma::cx_vec mixedPhaseFilterFromMinimal(const arma::cx_vec &minimumPhase, const SamplingMetaData &grid, double delay)
{
    const arma::uword n = minimumPhase.n_elem;
    arma::vec phase(n);
    for (arma::uword k = 0; k < n; ++k)
        phase[k] = std::atan2(minimumPhase[k].imag(), minimumPhase[k].real());
    // The top 1 % of the bins is left out of the search.
    const auto t = arma::uword(findTransitionIndex(phase, grid, delay, int(grid.nSamples() / 100)));
    // The shift makes the two branches meet at bin t: phase[t] - shift is exactly -t * omegaStep *
    // delay. Being constant, it leaves the phase slope below t as it was. With t = 0 the whole
    // response becomes a pure delay.
    const double shift = double(t) * grid.omegaStep * delay + phase[t];

    arma::cx_vec out(n);
    for (arma::uword k = 0; k < n; ++k) {
        const double psi = (k < t) ? phase[k] - shift : -double(k) * grid.omegaStep * delay;
        const double magnitude = std::hypot(minimumPhase[k].real(), minimumPhase[k].imag());
        out[k] = {magnitude * std::cos(psi), magnitude * std::sin(psi)};
    }
    return out;
}

arma::cx_vec analyticSignal(const arma::vec &x)
{
    if (x.n_elem % 2 != 0)
        qFatal("analyticSignal: check failed: vec.n_elem %% 2 == 0");
    const arma::uword n = x.n_elem;
    arma::cx_vec spectrum = arma::fft(arma::cx_vec(x, arma::vec(n, arma::fill::zeros)));
    // Doubling the positive frequencies makes up for the negative ones cleared below, which keeps
    // the real part equal to x. Bins 0 and n / 2 have no separate mirror bin and stay as they are:
    // for n = 8, bins 1 to 3 double and 5 to 7 become 0.
    for (arma::uword k = 1; k < n / 2; ++k)
        spectrum[k] *= 2.0;
    for (arma::uword k = n / 2 + 1; k < n; ++k)
        spectrum[k] = 0.0;
    return arma::ifft(spectrum);
}

} // namespace QelAlgo
