#pragma once

#include "computation/curvecalculatorbase.h"

#include <QPointer>

class MeasurementSource;

// The measured response of the loudspeaker on one output: the project's measurement under the output's
// "measurement-id", its time offset set to the sound's travel time over the preset's microphone distance. The root
// of the output's chain; it has no dependencies, and changes inside the measurement list do not reach it.
class MeasurementCurveCalculator : public CurveCalculatorBase
{
    Q_OBJECT
public:
    // The items are looked up at every computation, so the preset may lose them meanwhile: a missing item reads as
    // measurement id 0 or distance 0.
    MeasurementCurveCalculator(MeasurementSource *measurements, DevicePreset *preset,
                               const TreeItemAddress &measurementIdAddress, const TreeItemAddress &micDistanceAddress);

    QList<ResultFormat> supportedResultFormats() const override { return {RegularCurve}; }
    QelAlgo::ComplexCurve result() const override { return m_result; }

protected:
    void actuallyCompute() override;
    void resetResult() override { m_result = emptyCurve(); }

private:
    double valueAt(const TreeItemAddress &address) const;

    QPointer<DevicePreset> m_preset;
    TreeItemAddress m_measurementIdAddress;
    TreeItemAddress m_micDistanceAddress;
    MeasurementSource *m_measurements;
    QelAlgo::ComplexCurve m_result;
};
