/*
 * Extends a FIR calculator's response to the whole filter chain of one output fed by one input.
 * Both the stored and the custom-grid result take a copy of the FIR curve, apply the collected
 * rows and finish with gain and polarity. The stored result has no grid of its own: it uses the
 * frequencies that came with the FIR curve, so the FIR calculator is a dependency.
 */
#include "netfiltercurvecalculator.h"

#include "computation/curveoperations.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"

using namespace TuvTags;

NetFilterCurveCalculator::NetFilterCurveCalculator(std::shared_ptr<CurveCalculator> fir, DevicePreset *preset,
                                                   const TreeItemAddress &outputAddress,
                                                   const TreeItemAddress &inputAddress)
    : CurveCalculatorBase(FullCurveId(Zub::NetFilter, FullCurveId::Output, outputAddress.lastIndex()), preset)
    , m_fir(fir)
    , m_preset(preset)
    , m_outputAddress(outputAddress)
    , m_inputAddress(inputAddress)
{
    watchedAddresses << outputAddress << inputAddress;
    addDependency(std::move(fir));
}

QList<TreeItem *> NetFilterCurveCalculator::rows() const
{
    const TreeItem *output = itemIfPresent(m_preset, m_outputAddress);
    // Both addresses are looked up anew at each call, so the row pointers are not kept across
    // preset changes.
    return childRows(output, Filter) + childRows(output, Eq) + childRows(itemIfPresent(m_preset, m_inputAddress), Eq);
}

QelAlgo::ComplexCurve NetFilterCurveCalculator::resultCustomCurve(const QelAlgo::SamplingMetaData &grid) const
{
    QelAlgo::ComplexCurve curve = m_fir->resultCustomCurve(grid);
    applyItemFilters(curve.first, binFrequencies(curve.second), rows());
    if (const TreeItem *output = itemIfPresent(m_preset, m_outputAddress))
        applyGainAndPolarity(curve.first, output);
    return curve;
}

void NetFilterCurveCalculator::actuallyCompute()
{
    auto curve = m_fir->irregularResult();
    applyItemFilters(curve.first, curve.second, rows());
    // If the output item is gone, gain and polarity are left out.
    if (const TreeItem *output = itemIfPresent(m_preset, m_outputAddress))
        applyGainAndPolarity(curve.first, output);
    m_result = curve;
    notifyComputationFinished();
}
