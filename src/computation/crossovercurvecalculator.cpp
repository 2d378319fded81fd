/*
 * Computes an output's crossover curve by taking the FIR calculator's finished curve and applying
 * the output's filter rows to it, each time that curve or anything below the output changes.
 */
#include "crossovercurvecalculator.h"

#include "computation/curveoperations.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"

CrossoverCurveCalculator::CrossoverCurveCalculator(std::shared_ptr<CurveCalculator> fir, DevicePreset *preset,
                                                   const TreeItemAddress &outputAddress)
    : CurveCalculatorBase(FullCurveId(Zub::Crossover, FullCurveId::Output, outputAddress.lastIndex()), preset)
    , m_fir(fir)
    , m_preset(preset)
    , m_outputAddress(outputAddress)
{
    watchedAddresses << outputAddress;
    addDependency(std::move(fir));
}

void CrossoverCurveCalculator::actuallyCompute()
{
    const QList<TreeItem *> rows = childRows(itemIfPresent(m_preset, m_outputAddress), TuvTags::Filter);
    // A copy, so the filters are not applied to the FIR calculator's own result.
    auto curve = m_fir->irregularResult();
    applyItemFilters(curve.first, curve.second, rows);
    // Stored before the notification, which marks the calculator complete and its result readable.
    m_result = curve;
    notifyComputationFinished();
}
