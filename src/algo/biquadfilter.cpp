#include "algo/biquadfilter.h"

#include <cmath>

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
    const double x = M_PI * frequency / sampleRate;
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
