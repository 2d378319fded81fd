#pragma once

#include "computation/curvecalculatorbase.h"

#include <QPointer>

#include <memory>

class TreeItem;

// The complete filter of one output without measurement: its FIR curve (with the pre-FIR delay) times the output's
// "filter" and "eq" rows, the given input's "eq" rows and the output's gain and polarity. The output's delay and mute
// are not part of it.
class NetFilterCurveCalculator : public CurveCalculatorBase
{
    Q_OBJECT
public:
    NetFilterCurveCalculator(std::shared_ptr<CurveCalculator> fir, DevicePreset *preset,
                             const TreeItemAddress &outputAddress, const TreeItemAddress &inputAddress);

    QList<ResultFormat> supportedResultFormats() const override { return {IrregularCurve, CustomCurve}; }
    QelAlgo::ComplexCurve resultCustomCurve(const QelAlgo::SamplingMetaData &grid) const override;
    QPair<QVector<std::complex<double>>, QVector<double>> irregularResult() const override { return m_result; }

protected:
    void actuallyCompute() override;
    void resetResult() override { m_result = {}; }

private:
    QList<TreeItem *> rows() const;

    std::shared_ptr<CurveCalculator> m_fir;
    QPointer<DevicePreset> m_preset;
    TreeItemAddress m_outputAddress;
    TreeItemAddress m_inputAddress;
    QPair<QVector<std::complex<double>>, QVector<double>> m_result;
};
