#pragma once

#include "computation/curvecalculatorbase.h"

#include <QPointer>

class TreeItem;

// The product of a selection of an input's or output's filter rows, without measurement: for Iir every "eq" row
// then every "filter" row, for MasterEq the "eq" rows that are not user-controllable ("is-special" false), for any
// other kind (RoomEq) those that are.
class IirCurveCalculator : public CurveCalculatorBase
{
    Q_OBJECT
public:
    IirCurveCalculator(const QVector<double> &grid, DevicePreset *preset, const TreeItemAddress &address,
                       Zub::CurvesId kind);

    QList<ResultFormat> supportedResultFormats() const override { return {IrregularCurve, CustomCurve}; }
    QelAlgo::ComplexCurve resultCustomCurve(const QelAlgo::SamplingMetaData &grid) const override;
    QPair<QVector<std::complex<double>>, QVector<double>> irregularResult() const override { return m_result; }

protected:
    void actuallyCompute() override;
    void resetResult() override { m_result = {}; }

private:
    QList<TreeItem *> selectedRows() const;

    QPointer<DevicePreset> m_preset;
    TreeItemAddress m_address;
    QVector<double> m_grid;
    QPair<QVector<std::complex<double>>, QVector<double>> m_result;
};
