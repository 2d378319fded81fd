#pragma once

#include "algo/filter.h"

namespace QelAlgo {

class ExcitationSpectrum;

// Plays an excitation spectrum back at a level; without a spectrum it passes everything unchanged.
class ExcitationSpectrumFilter : public Filter
{
public:
    explicit ExcitationSpectrumFilter(const SamplingMetaData &grid);

    // The spectrum is not owned and must outlive the filter. The level is the RMS value of the played-back signal:
    // the scaled spectrum's bin energies sum to level^2 (for a spectrum on a grid of this filter's bin count).
    void setExcitationSpectrum(const ExcitationSpectrum *spectrum, double level);

    // gain times the spectrum's nearest bin; 1 without a spectrum. std::out_of_range outside the spectrum.
    std::complex<double> valueAt(double omega) const override;

    // The spectrum's grid, or a grid of sample rate -1 that marks the absence of one.
    SamplingMetaData excitationMeta() const;

    const ExcitationSpectrum *spectrum() const { return m_spectrum; }
    double gain() const { return m_gain; }

private:
    const ExcitationSpectrum *m_spectrum = nullptr;
    double m_gain = 1.0;
};

} // namespace QelAlgo
