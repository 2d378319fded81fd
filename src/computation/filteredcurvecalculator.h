#pragma once

#include "computation/curvecalculatorbase.h"

#include <memory>

// A sampled curve that is another calculator's curve with this calculator's filters applied, on the other's grid
// or on any requested one.
class FilteredCurveCalculator : public CurveCalculatorBase
{
    Q_OBJECT
public:
    FilteredCurveCalculator(FullCurveId id, DevicePreset *preset, std::shared_ptr<CurveCalculator> input);

    QList<ResultFormat> supportedResultFormats() const override { return {RegularCurve, CustomCurve}; }
    QelAlgo::ComplexCurve result() const override { return m_result; }
    // The input's curve on the grid, filtered; nothing is stored.
    QelAlgo::ComplexCurve resultCustomCurve(const QelAlgo::SamplingMetaData &grid) const override;

    // Changes the values in place; the grid stays.
    virtual void applyFilters(QelAlgo::ComplexCurve &curve) const = 0;

protected:
    void actuallyCompute() override;
    void resetResult() override { m_result = emptyCurve(); }

    std::shared_ptr<CurveCalculator> m_input;
    QelAlgo::ComplexCurve m_result;
};
