#pragma once

#include "algo/filter.h"

#include <cstddef>
#include <utility>

namespace QelAlgo {

// One digital first- or second-order section, designed from an analog prototype by the bilinear transform with
// the corner or centre frequency pre-warped.
class BiquadFilter : public Filter
{
public:
    // The numbers are the "eqtype" values of presets.
    enum BiquadType : int {
        LowPass6 = 0,
        LowPass12 = 1,
        HighPass6 = 2,
        HighPass12 = 3,
        Bell = 4,
        LowShelf6 = 5,
        LowShelf12 = 6,
        HighShelf6 = 7,
        HighShelf12 = 8,
        Allpass6 = 9,
        Allpass12 = 10,
    };

    // H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2); first-order sections have a2 = b2 = 0.
    struct Coeffs
    {
        double a1;
        double a2;
        double b0;
        double b1;
        double b2;
    };

    // Throws the text "Illegal Biquad Type" for a type outside 0 to 10. No other parameter is range-checked.
    BiquadFilter(double frequency, BiquadType type, double quality, double gain_dB, const SamplingMetaData &meta);

    static Coeffs calculateCoeffs(BiquadType type, double frequency, double gain_dB, double quality, double sampleRate);

    std::complex<double> valueAt(double omega) const override;
    ComplexFloatVector getVector() const override;

    // The response of a cascade of sections at every bin of the grid: valueAt's products, in one pass over the bins
    // with each bin's powers of z computed once for all sections. No sections give 1 everywhere.
    static ComplexFloatVector cascadeOnGrid(const Coeffs *sections, std::size_t nSections,
                                            const SamplingMetaData &grid);

    // The powers z^-1 and z^-2 on the unit circle at angular frequency omega and the given sample rate.
    static std::pair<std::complex<double>, std::complex<double>> unitDelays(double omega, double sampleRate);
    // The transfer function of a record at given z^-1 and z^-2; cascades share the powers between sections.
    static std::complex<double> transfer(const Coeffs &c, const std::complex<double> &z1,
                                         const std::complex<double> &z2);

    const Coeffs &coeffs() const { return m_coeffs; }
    double frequency() const { return m_frequency; }
    BiquadType type() const { return m_type; }
    double quality() const { return m_quality; }
    double gain() const { return m_gain; }

private:
    Coeffs m_coeffs;
    double m_frequency;
    BiquadType m_type;
    double m_quality;
    double m_gain;
};

} // namespace QelAlgo
