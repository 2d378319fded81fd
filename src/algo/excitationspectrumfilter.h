#pragma once

#include "algo/filter.h"

#include <memory>

namespace QelAlgo {

class ExcitationSpectrum;

// Plays an excitation spectrum back at a level; without a spectrum it passes everything unchanged.
class ExcitationSpectrumFilter : public Filter
{
public:
    explicit ExcitationSpectrumFilter(const SamplingMetaData &grid);

    // Plays a copy of the spectrum, which shares its values: the audio systems this filter feeds are copied into
    // computations on the thread pool, which may outlive the catalogue the spectrum came from. The level is the RMS
    // value of the played-back signal: the scaled spectrum's bin energies sum to level^2 (for a spectrum on a grid of
    // this filter's bin count).
    void setExcitationSpectrum(const ExcitationSpectrum *spectrum, double level);

    // gain times the spectrum's nearest bin; 1 without a spectrum. std::out_of_range outside the spectrum.
    std::complex<double> valueAt(double omega) const override;

    // The spectrum's grid, or a grid of sample rate -1 that marks the absence of one.
    SamplingMetaData excitationMeta() const;

    // The filter's own copy; null without a spectrum.
    const ExcitationSpectrum *spectrum() const { return m_spectrum.get(); }
    double gain() const { return m_gain; }

private:
    std::shared_ptr<const ExcitationSpectrum> m_spectrum;
    double m_gain = 1.0;
};

} // namespace QelAlgo
