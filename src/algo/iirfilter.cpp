#include "algo/iirfilter.h"

#include <cmath>

namespace QelAlgo {

namespace {

// (a, b) per section of the Bessel low pass normalised to -3 dB at the corner frequency, orders 1 to 10.
constexpr double BesselAB[IirFilter::MaxBesselOrder][5][2] = {
    {{1.0, 0}},
    {{1.3617, 0.618}},
    {{0.756, 0}, {0.9996, 0.4772}},
    {{1.3397, 0.4889}, {0.7743, 0.389}},
    {{0.6656, 0}, {1.1402, 0.4128}, {0.6216, 0.3245}},
    {{1.2217, 0.3887}, {0.9686, 0.3505}, {0.5131, 0.2756}},
    {{0.5937, 0}, {1.0944, 0.3395}, {0.8304, 0.3011}, {0.4332, 0.2381}},
    {{1.1112, 0.3162}, {0.9754, 0.2979}, {0.7202, 0.2621}, {0.3728, 0.2087}},
    {{0.5386, 0}, {1.0244, 0.2834}, {0.871, 0.2636}, {0.632, 0.2311}, {0.3257, 0.1854}},
    {{1.0215, 0.265}, {0.9393, 0.2549}, {0.7815, 0.2351}, {0.5604, 0.2059}, {0.2883, 0.1665}},
};

// No order selector offers more, and the speaker library refuses more in its definitions; a stored order far beyond
// (a damaged project) would allocate and evaluate millions of sections.
constexpr int MaxOrder = 24;

} // namespace

int IirFilter::runnableOrder(int order, int characteristic)
{
    if (characteristic == Bessel && order > MaxBesselOrder)
        return MaxBesselOrder;
    if (characteristic == LinkwitzRiley && order % 2 != 0)
        return order + 1;
    return order;
}

IirFilter::IirFilter(double frequency, FilterType type, FilterChar characteristic, int order,
                     const SamplingMetaData &meta)
    : Filter(meta)
{
    if (order <= 0)
        return;
    if (type != LowPass && type != HighPass)
        throw "Logical error: Unknown filter type!";
    if (order > MaxOrder)
        throw "Logical error: IIR filters are defined up to order 24 only!";

    const double fs = meta.sampleRate;
    const double theta = M_PI * frequency / fs;
    const double K = std::tan(theta);
    const int nSections = order / 2 + order % 2; // (order + 1) / 2 without overflow
    m_sections.reserve(static_cast<std::size_t>(nSections));
    for (int i = 0; i < nSections; ++i) {
        const auto [a, b] = calcAB(characteristic, order, i);
        const double g = (a > 0 && b > 0) ? std::sqrt(b) : a;
        const double thetaI = type == LowPass ? std::atan(K / g) : std::atan(K * g);
        // The section pre-warps its own frequency again; this lands it exactly on the prototype section's corner.
        const double sectionFrequency = fs * thetaI / M_PI;
        const bool secondOrder = b != 0;
        BiquadFilter::BiquadType sectionType;
        if (type == LowPass)
            sectionType = secondOrder ? BiquadFilter::LowPass12 : BiquadFilter::LowPass6;
        else
            sectionType = secondOrder ? BiquadFilter::HighPass12 : BiquadFilter::HighPass6;
        m_sections.push_back(
            std::make_unique<BiquadFilter>(sectionFrequency, sectionType, std::sqrt(b) / a, 0.0, meta));
    }
}

std::pair<double, double> IirFilter::calcAB(FilterChar characteristic, int order, int section)
{
    const int n = order;
    const int i = section;
    const bool odd = n % 2 != 0;
    switch (characteristic) {
    case Critical: {
        // n equal real poles that together meet -3 dB at the normalised frequency 1.
        const double c = std::sqrt(std::pow(2.0, 1.0 / n) - 1.0);
        if (odd && i == 0)
            return {c, 0.0};
        return {2 * c, c * c};
    }
    case Bessel:
        if (n > MaxBesselOrder)
            throw "Logical error: Bessel filters are defined up to order 10 only!";
        return {BesselAB[n - 1][i][0], BesselAB[n - 1][i][1]};
    case Butterworth:
        if (odd && i == 0)
            return {1.0, 0.0};
        if (odd)
            return {2 * std::cos(i * M_PI / n), 1.0};
        return {2 * std::cos((2.0 * i + 1) * M_PI / (2.0 * n)), 1.0};
    case LinkwitzRiley: {
        // The Butterworth filter of order n / 2, squared: its sections once, then once more.
        if (odd)
            throw "Logical error: Linkwitz-Riley filters need an even order!";
        const int m = n / 4;
        if (n % 4 == 2) {
            if (i == 0)
                return {2.0, 1.0};
            const int k = i + 1 > m + 1 ? i - m : i; // m + 1 == (n + 2) / 4
            return {2 * std::cos(2.0 * k * M_PI / n), 1.0};
        }
        const int k = i + 1 > m ? i - m : i;
        return {2 * std::cos((2.0 * k + 1) * M_PI / n), 1.0};
    }
    }
    throw "Logical error: Unknown filter type!";
}

std::complex<double> IirFilter::valueAt(double omega) const
{
    std::complex<double> result(1.0, 0.0);
    if (m_sections.empty())
        return result;
    // All sections live on the filter's grid, so they share z^-1 and z^-2; the product equals that of the
    // sections' own valueAt.
    const auto [z1, z2] = BiquadFilter::unitDelays(omega, _meta.sampleRate);
    for (const auto &section : m_sections)
        result *= BiquadFilter::transfer(section->coeffs(), z1, z2);
    return result;
}

ComplexFloatVector IirFilter::getVector() const
{
    const std::vector<BiquadFilter::Coeffs> sections = coeffs();
    return BiquadFilter::cascadeOnGrid(sections.data(), sections.size(), _meta);
}

std::vector<BiquadFilter::Coeffs> IirFilter::coeffs() const
{
    std::vector<BiquadFilter::Coeffs> result;
    result.reserve(m_sections.size());
    for (const auto &section : m_sections)
        result.push_back(section->coeffs());
    return result;
}

} // namespace QelAlgo
