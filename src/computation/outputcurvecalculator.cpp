/*
 * Turns an output's FIR source curve into its net response by changing the values in place. Mute
 * is tested before the FIR, so a muted output is silent even while no FIR filter exists. Otherwise
 * the rows, the FIR and then gain, delay and polarity act on the same leading range of bins.
 */
#include "outputcurvecalculator.h"

#include "algo/arma/firfilter.h"
#include "computation/curveoperations.h"
#include "computation/readboolordefault.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"

#include <cmath>

OutputCurveCalculator::OutputCurveCalculator(std::shared_ptr<CurveCalculator> firSource,
                                             std::shared_ptr<CurveCalculator> fir, DevicePreset *preset,
                                             const TreeItemAddress &outputAddress)
    : FilteredCurveCalculator(FullCurveId(Zub::Net, FullCurveId::Output, outputAddress.lastIndex()), preset, firSource)
    , m_fir(fir)
    , m_preset(preset)
    , m_outputAddress(outputAddress)
{
    watchedAddresses << outputAddress;
    addDependency(std::move(firSource));
    addDependency(std::move(fir));
}

void OutputCurveCalculator::applyFilters(QelAlgo::ComplexCurve &curve) const
{
    const TreeItem *output = itemIfPresent(m_preset, m_outputAddress);
    if (!output)
        return;
    if (readBoolOrDefault(m_preset, m_outputAddress.child(TuvTags::Mute), false)) {
        std::fill(curve.first.begin(), curve.first.end(), std::complex<float>());
        return;
    }
    const QelAlgo::FirFilter *fir = m_fir->firFilter();
    if (!fir)
        return;
    // The FIR has no response above its Nyquist frequency: those bins keep the source's values.
    QVector<double> frequencies = binFrequencies(curve.second);
    const double nyquist = fir->samplingMetaData().sampleRate / 2.0;
    int n = std::min(frequencies.size(), curve.first.size());
    for (int k = 0; k < n; ++k) {
        // Stopping at the first bin above the limit relies on ascending frequencies. At a rate of
        // 48000 Hz the limit is 24000 Hz, and a bin exactly there is still filtered.
        if (frequencies[k] > nyquist) {
            n = k;
            break;
        }
    }
    // The shortened list is what keeps the row filters and the gain step off the upper bins.
    frequencies.resize(n);
    applyItemFilters(curve.first, frequencies, childRows(output, TuvTags::Filter));
    // valueAt takes the angular frequency, hence 2 * pi * f; the product is formed in double and
    // rounded once.
    for (int k = 0; k < n; ++k)
        curve.first[k]
            = std::complex<float>(std::complex<double>(curve.first[k]) * fir->valueAt(2 * M_PI * frequencies[k]));
    applyGainDelayPolarity(curve.first, frequencies, output);
}
