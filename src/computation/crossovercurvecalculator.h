#pragma once

#include "computation/curvecalculatorbase.h"

#include <QPointer>

#include <memory>

// The crossover response of one output: its FIR filter with the pre-FIR delay times its active IIR filter rows, on
// the FIR calculator's frequency grid. The output's EQ rows, gain, delay, polarity and mute are not part of it.
class CrossoverCurveCalculator : public CurveCalculatorBase
{
    Q_OBJECT
public:
    CrossoverCurveCalculator(std::shared_ptr<CurveCalculator> fir, DevicePreset *preset,
                             const TreeItemAddress &outputAddress);

    QList<ResultFormat> supportedResultFormats() const override { return {IrregularCurve}; }
    QPair<QVector<std::complex<double>>, QVector<double>> irregularResult() const override { return m_result; }

protected:
    void actuallyCompute() override;
    void resetResult() override { m_result = {}; }

private:
    std::shared_ptr<CurveCalculator> m_fir;
    QPointer<DevicePreset> m_preset;
    TreeItemAddress m_outputAddress;
    QPair<QVector<std::complex<double>>, QVector<double>> m_result;
};
