/*
 * Scales a stored spectrum to a requested level. setExcitationSpectrum fixes the gain once, and
 * valueAt applies it to each looked-up bin.
 */
#include "algo/excitationspectrumfilter.h"

#include "algo/excitationspectrum.h"

#include <cmath>

namespace QelAlgo {

ExcitationSpectrumFilter::ExcitationSpectrumFilter(const SamplingMetaData &grid)
    : Filter(grid)
{
}

void ExcitationSpectrumFilter::setExcitationSpectrum(const ExcitationSpectrum *spectrum, double level)
{
    m_spectrum = spectrum ? std::make_shared<const ExcitationSpectrum>(*spectrum) : nullptr;
    if (!spectrum) {
        // Kept for gain() only: valueAt returns 1 without a spectrum, whatever the level.
        m_gain = level;
        return;
    }
    const double spectrumBins = static_cast<double>(spectrum->grid().nSamples());
    const double filterBins = static_cast<double>(_meta.nSamples());
    // With equal bin counts, energy 16 and level 2 give a gain of 0.5, and 0.25 * 16 is 2^2 again.
    // Four times as many spectrum bins double the gain.
    m_gain = level * std::sqrt(spectrumBins / (filterBins * spectrum->energy()));
}

std::complex<double> ExcitationSpectrumFilter::valueAt(double omega) const
{
    if (!m_spectrum)
        return {1.0, 0.0};
    return m_gain * m_spectrum->valueAt(omega);
}

SamplingMetaData ExcitationSpectrumFilter::excitationMeta() const
{
    if (m_spectrum)
        return m_spectrum->grid();
    // No spectrum: a negative rate (and with it a negative step) says so.
    return SamplingMetaData(-1.0, SamplingMetaData::DefaultNSamples);
}

} // namespace QelAlgo
