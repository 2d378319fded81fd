#pragma once

#include "computation/filteredcurvecalculator.h"

#include <QPointer>

#include <memory>

// What the whole system radiates for one input: its sum curve times the input's active EQ rows, gain, delay and
// polarity. The input's mute is not applied.
class TotalCurveCalculator : public FilteredCurveCalculator
{
    Q_OBJECT
public:
    TotalCurveCalculator(std::shared_ptr<CurveCalculator> sum, DevicePreset *preset,
                         const TreeItemAddress &inputAddress);

    // Changes the values in place; the grid stays. A missing input item changes nothing.
    void applyFilters(QelAlgo::ComplexCurve &curve) const override;

private:
    QPointer<DevicePreset> m_preset;
    TreeItemAddress m_inputAddress;
};
