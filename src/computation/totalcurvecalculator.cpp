/*
 * Applies an input's own EQ, gain, delay and polarity to its sum curve. The sum is a dependency
 * and the input's address is watched, as both determine the result.
 */
#include "totalcurvecalculator.h"

#include "computation/curveoperations.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"

TotalCurveCalculator::TotalCurveCalculator(std::shared_ptr<CurveCalculator> sum, DevicePreset *preset,
                                           const TreeItemAddress &inputAddress)
    : FilteredCurveCalculator(FullCurveId(Zub::Net, FullCurveId::Input, inputAddress.lastIndex()), preset, sum)
    , m_preset(preset)
    , m_inputAddress(inputAddress)
{
    watchedAddresses << inputAddress;
    addDependency(std::move(sum));
}

void TotalCurveCalculator::applyFilters(QelAlgo::ComplexCurve &curve) const
{
    const TreeItem *input = itemIfPresent(m_preset, m_inputAddress);
    if (!input)
        return;
    // Taken from the curve's own grid, so that each value is filtered at the frequency of its bin.
    const QVector<double> frequencies = binFrequencies(curve.second);
    applyItemFilters(curve.first, frequencies, childRows(input, TuvTags::Eq));
    applyGainDelayPolarity(curve.first, frequencies, input);
}
