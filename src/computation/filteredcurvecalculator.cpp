/*
 * Filters a copy of the input calculator's curve, either its stored result or one requested on
 * another grid.
 */
#include "filteredcurvecalculator.h"

FilteredCurveCalculator::FilteredCurveCalculator(FullCurveId id, DevicePreset *preset,
                                                 std::shared_ptr<CurveCalculator> input)
    : CurveCalculatorBase(id, preset)
    , m_input(std::move(input))
    , m_result(emptyCurve())
{
}

QelAlgo::ComplexCurve FilteredCurveCalculator::resultCustomCurve(const QelAlgo::SamplingMetaData &grid) const
{
    QelAlgo::ComplexCurve curve = m_input->resultCustomCurve(grid);
    applyFilters(curve);
    return curve;
}

void FilteredCurveCalculator::actuallyCompute()
{
    QelAlgo::ComplexCurve curve = m_input->result();
    applyFilters(curve);
    // Stored before the finish is reported, so that whoever reacts to it reads the new curve.
    m_result = curve;
    notifyComputationFinished();
}
