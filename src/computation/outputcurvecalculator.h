#pragma once

#include "computation/filteredcurvecalculator.h"

#include <QPointer>

#include <memory>

// The net response of one output: its FIR source curve (measurement, EQ rows, amplifier gain) times its active IIR
// filter rows, its FIR filter and its gain, delay and polarity; silence when the output is muted. Bins above half
// the FIR's sampling rate keep the FIR source's values.
class OutputCurveCalculator : public FilteredCurveCalculator
{
    Q_OBJECT
public:
    OutputCurveCalculator(std::shared_ptr<CurveCalculator> firSource, std::shared_ptr<CurveCalculator> fir,
                          DevicePreset *preset, const TreeItemAddress &outputAddress);

    // Changes the values in place; the grid stays. Without a FIR filter yet only mute applies.
    void applyFilters(QelAlgo::ComplexCurve &curve) const override;

private:
    std::shared_ptr<CurveCalculator> m_fir;
    QPointer<DevicePreset> m_preset;
    TreeItemAddress m_outputAddress;
};
