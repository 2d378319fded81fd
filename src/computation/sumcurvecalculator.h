#pragma once

#include "computation/curvecalculatorbase.h"

#include <memory>

// What an input radiates before its own processing: the sum of the net responses of the outputs it feeds, each
// interpolated onto the requested grid and turned by its time offset. It watches no preset; its summands
// invalidate it.
class SumCurveCalculator : public CurveCalculatorBase
{
    Q_OBJECT
public:
    SumCurveCalculator(const QList<std::shared_ptr<CurveCalculator>> &summands, int inputIndex);

    QList<ResultFormat> supportedResultFormats() const override { return {RegularCurve, CustomCurve}; }
    QelAlgo::ComplexCurve result() const override { return m_result; }
    // The summands' stored curves interpolated linearly; a bin outside a summand's grid gets nothing from it, and
    // bin 0 none at all.
    QelAlgo::ComplexCurve resultCustomCurve(const QelAlgo::SamplingMetaData &grid) const override;

protected:
    void actuallyCompute() override;
    void resetResult() override { m_result = {{}, QelAlgo::SamplingMetaData()}; }

private:
    QList<std::shared_ptr<CurveCalculator>> m_summands;
    QelAlgo::ComplexCurve m_result;
};
