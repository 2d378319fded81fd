#include "algo/biquadfilter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace QelAlgo {

namespace {

// Analog prototype H(s) = (B2 s^2 + B1 s + B0) / (A2 s^2 + A1 s + A0), s normalised to the corner frequency.
struct Prototype
{
    double B2, B1, B0, A2, A1, A0;

    Prototype inverted() const { return {A2, A1, A0, B2, B1, B0}; }
};

bool isFirstOrder(BiquadFilter::BiquadType type)
{
    switch (type) {
    case BiquadFilter::LowPass6:
    case BiquadFilter::HighPass6:
    case BiquadFilter::LowShelf6:
    case BiquadFilter::HighShelf6:
    case BiquadFilter::Allpass6:
        return true;
    default:
        return false;
    }
}

// In radians of x = pi f / fs; small enough to leave every corner of the frequency range below 24 kHz unchanged.
constexpr double NyquistMargin = 1e-6;

bool hasGain(BiquadFilter::BiquadType type)
{
    return type >= BiquadFilter::Bell && type <= BiquadFilter::HighShelf12;
}

} // namespace

BiquadFilter::BiquadFilter(double frequency, BiquadType type, double quality, double gain_dB,
                           const SamplingMetaData &meta)
    : Filter(meta)
    , m_coeffs(calculateCoeffs(type, frequency, gain_dB, quality, meta.sampleRate))
    , m_frequency(frequency)
    , m_type(type)
    , m_quality(quality)
    , m_gain(gain_dB)
{
}

BiquadFilter::Coeffs BiquadFilter::calculateCoeffs(BiquadType type, double frequency, double gain_dB, double quality,
                                                   double sampleRate)
{
    // The bilinear design has no corner at or above the Nyquist frequency (tan(x) is infinite or negative there), yet
    // the top of the frequency range is the Nyquist frequency at 48 kHz: such a corner sits just below it, where the
    // response is finite on every bin.
    const double x = std::min(M_PI * frequency / sampleRate, M_PI_2 - NyquistMargin);
    const double c = std::cos(x);
    const double K = std::sin(x) / c;
    const double A = std::pow(10.0, std::fabs(gain_dB) / 20.0);
    const double sqrtA = std::sqrt(A);
    const double Q = quality;

    if (type < LowPass6 || type > Allpass12)
        throw "Illegal Biquad Type";

    // Boost rows; a cut is the exact inverse of the boost of the same magnitude.
    Prototype p {};
    switch (type) {
    case LowPass6:
        p = {0, 0, 1, 0, 1, 1};
        break;
    case LowPass12:
        p = {0, 0, 1, 1, 1 / Q, 1};
        break;
    case HighPass6:
        p = {0, 1, 0, 0, 1, 1};
        break;
    case HighPass12:
        p = {1, 0, 0, 1, 1 / Q, 1};
        break;
    case Bell:
        // Dividing Q by cos(x) widens bells towards the Nyquist frequency.
        p = {1, A / (Q * c), 1, 1, 1 / (Q * c), 1};
        break;
    case LowShelf6:
        p = {0, 1, A, 0, 1, 1};
        break;
    case LowShelf12:
        p = {1, sqrtA / Q, A, 1, 1 / Q, 1};
        break;
    case HighShelf6:
        p = {0, A, 1, 0, 1, 1};
        break;
    case HighShelf12:
        p = {A, sqrtA / Q, 1, 1, 1 / Q, 1};
        break;
    case Allpass6:
        p = {0, -1, 1, 0, 1, 1};
        break;
    case Allpass12:
        p = {1, -1 / Q, 1, 1, 1 / Q, 1};
        break;
    }
    if (hasGain(type) && gain_dB < 0)
        p = p.inverted();

    const double KK = K * K;
    const double N = p.A2 + p.A1 * K + p.A0 * KK;
    Coeffs r;
    r.b0 = (p.B2 + p.B1 * K + p.B0 * KK) / N;
    r.b1 = 2 * (p.B0 * KK - p.B2) / N;
    r.b2 = (p.B2 - p.B1 * K + p.B0 * KK) / N;
    r.a1 = 2 * (p.A0 * KK - p.A2) / N;
    r.a2 = (p.A2 - p.A1 * K + p.A0 * KK) / N;

    if (isFirstOrder(type)) {
        // With A2 = B2 = 0 the second-order formulas give b2 and a2 the first-order b1 and a1.
        r.a1 = r.a2;
        r.b1 = r.b2;
        r.a2 = 0;
        r.b2 = 0;
    }

    if (hasGain(type) && std::fabs(gain_dB) < 0.01) {
        // The pass-through keeps b0 slightly above 1.
        r = {0, 0, 1.000000238, 0, 0};
    }
    return r;
}

std::complex<double> BiquadFilter::valueAt(double omega) const
{
    const auto [z1, z2] = unitDelays(omega, _meta.sampleRate);
    return transfer(m_coeffs, z1, z2);
}

ComplexFloatVector BiquadFilter::getVector() const
{
    return cascadeOnGrid(&m_coeffs, 1, _meta);
}

namespace {

// Bins are worked in chunks that stay in the first-level cache. Within a chunk, z^-1 at bin k0 + j is that of k0
// times that of j, both from the library's cosine and sine: two roundings away from valueAt's, for 1 + 256 / 256
// calls of the trigonometry per bin (about a quarter of the time otherwise) and no error that grows along the grid.
constexpr std::size_t Chunk = 256;

struct ChunkState
{
    double c1[Chunk], s1[Chunk], c2[Chunk], s2[Chunk];
    double numRe[Chunk], numIm[Chunk], denRe[Chunk], denIm[Chunk];
};

// Loops of plain arithmetic over the chunk, written so that the compiler runs them on vector registers.
// Not under ThreadSanitizer: the clones' resolver runs while the program is loaded, before the sanitizer's runtime is
// up, and crashes every program at its start.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void cascadeChunk(ChunkState &st, std::size_t n, double anchorRe, double anchorIm, const double *stepRe,
                  const double *stepIm, const BiquadFilter::Coeffs *sections, std::size_t nSections,
                  std::complex<float> *out)
{
    for (std::size_t j = 0; j < n; ++j) {
        const double re = anchorRe * stepRe[j] - anchorIm * stepIm[j];
        const double im = anchorRe * stepIm[j] + anchorIm * stepRe[j];
        st.c1[j] = re;
        st.s1[j] = im;
        st.c2[j] = re * re - im * im;
        st.s2[j] = 2.0 * re * im;
        st.numRe[j] = 1.0;
        st.numIm[j] = 0.0;
        st.denRe[j] = 1.0;
        st.denIm[j] = 0.0;
    }
    for (std::size_t i = 0; i < nSections; ++i) {
        const BiquadFilter::Coeffs c = sections[i];
        for (std::size_t j = 0; j < n; ++j) {
            const double nRe = c.b0 + c.b1 * st.c1[j] + c.b2 * st.c2[j];
            const double nIm = c.b1 * st.s1[j] + c.b2 * st.s2[j];
            const double dRe = 1.0 + c.a1 * st.c1[j] + c.a2 * st.c2[j];
            const double dIm = c.a1 * st.s1[j] + c.a2 * st.s2[j];
            const double pRe = st.numRe[j] * nRe - st.numIm[j] * nIm;
            const double pIm = st.numRe[j] * nIm + st.numIm[j] * nRe;
            const double qRe = st.denRe[j] * dRe - st.denIm[j] * dIm;
            const double qIm = st.denRe[j] * dIm + st.denIm[j] * dRe;
            st.numRe[j] = pRe;
            st.numIm[j] = pIm;
            st.denRe[j] = qRe;
            st.denIm[j] = qIm;
        }
    }
    auto *outFloats = reinterpret_cast<float *>(out);
    for (std::size_t j = 0; j < n; ++j) {
        const double norm = st.denRe[j] * st.denRe[j] + st.denIm[j] * st.denIm[j];
        const double re = (st.numRe[j] * st.denRe[j] + st.numIm[j] * st.denIm[j]) / norm;
        const double im = (st.numIm[j] * st.denRe[j] - st.numRe[j] * st.denIm[j]) / norm;
        outFloats[2 * j] = static_cast<float>(re);
        outFloats[2 * j + 1] = static_cast<float>(im);
    }
}

} // namespace

ComplexFloatVector BiquadFilter::cascadeOnGrid(const Coeffs *sections, std::size_t nSections,
                                               const SamplingMetaData &grid)
{
    const std::uint64_t n = grid.nSamples();
    // QVector counts in int; no grid the system makes comes near that.
    if (n > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        throw std::length_error("cascadeOnGrid: grid has too many bins");
    ComplexFloatVector result(static_cast<int>(n));
    if (n == 0)
        return result;

    const double fs = grid.sampleRate;
    double stepRe[Chunk];
    double stepIm[Chunk];
    for (std::size_t j = 0; j < Chunk; ++j) {
        const double w = static_cast<double>(j) * grid.omegaStep / fs;
        stepRe[j] = std::cos(-w);
        stepIm[j] = std::sin(-w);
    }
    ChunkState state;
    for (std::uint64_t k0 = 0; k0 < n; k0 += Chunk) {
        const double w = static_cast<double>(k0) * grid.omegaStep / fs;
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(Chunk, n - k0));
        cascadeChunk(state, count, std::cos(-w), std::sin(-w), stepRe, stepIm, sections, nSections, result.data() + k0);
    }
    return result;
}

std::pair<std::complex<double>, std::complex<double>> BiquadFilter::unitDelays(double omega, double sampleRate)
{
    const double w = omega / sampleRate;
    return {{std::cos(-w), std::sin(-w)}, {std::cos(-2 * w), std::sin(-2 * w)}};
}

std::complex<double> BiquadFilter::transfer(const Coeffs &c, const std::complex<double> &z1,
                                            const std::complex<double> &z2)
{
    const std::complex<double> num = c.b0 + c.b1 * z1 + c.b2 * z2;
    const std::complex<double> den = 1.0 + c.a1 * z1 + c.a2 * z2;
    return num / den;
}

} // namespace QelAlgo
