#pragma once

#include "computation/curvecalculatorbase.h"

#include <memory>

class MeasurementSource;

// The curve that enters an output's FIR filter: the output's measurement times its active EQ rows and the gain of
// the output path, the measurement scaled from the voltage it was taken at to 0.7746 V. Every value change below
// the output invalidates it, and so does a new voltage of the output's own measurement.
class FirSourceCurveCalculator : public CurveCalculatorBase
{
    Q_OBJECT
public:
    FirSourceCurveCalculator(std::shared_ptr<CurveCalculator> measurement, DevicePreset *preset,
                             const TreeItemAddress &outputAddress, const MeasurementSource *measurements);

    QList<ResultFormat> supportedResultFormats() const override { return {RegularCurve, CustomCurve}; }
    QelAlgo::ComplexCurve result() const override { return m_result; }
    // The measurement resampled onto the grid (its time offset included) with the same rows and gain.
    QelAlgo::ComplexCurve resultCustomCurve(const QelAlgo::SamplingMetaData &grid) const override;

    // Change the values of a curve in place; its grid stays.
    void applyFilters(QelAlgo::ComplexCurve &curve) const;
    void applyExtGain(QelAlgo::ComplexCurve &curve) const;

protected:
    void actuallyCompute() override;
    void resetResult() override { m_result = emptyCurve(); }

private:
    void onMeasurementVoltageChanged(int id);
    // 0 when the output has none.
    int measurementId() const;

    std::shared_ptr<CurveCalculator> m_measurement;
    DevicePreset *m_preset;
    TreeItemAddress m_outputAddress;
    QelAlgo::ComplexCurve m_result;
};
