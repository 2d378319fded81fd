/*
 * Fetches an output's measured spectrum by id and writes the sound's travel time from loudspeaker
 * to microphone into the curve's sampling metadata. The complex values themselves stay as
 * measured, so users of the curve have to take the time offset into account for the phase.
 */
#include "measurementcurvecalculator.h"

#include "computation/measurementsource.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "tools/unitconverters.h"

namespace {

constexpr double SpeedOfSound = 343.57; // m/s at 20 °C

} // namespace

MeasurementCurveCalculator::MeasurementCurveCalculator(MeasurementSource *measurements, DevicePreset *preset,
                                                       const TreeItemAddress &measurementIdAddress,
                                                       const TreeItemAddress &micDistanceAddress)
    : CurveCalculatorBase(FullCurveId(Zub::Measurement, FullCurveId::Output, measurementIdAddress.parent().lastIndex()),
                          preset)
    , m_preset(preset)
    , m_measurementIdAddress(measurementIdAddress)
    , m_micDistanceAddress(micDistanceAddress)
    , m_measurements(measurements)
    , m_result(emptyCurve())
{
    watchedAddresses << measurementIdAddress << micDistanceAddress;
}

double MeasurementCurveCalculator::valueAt(const TreeItemAddress &address) const
{
    // m_preset is a QPointer and turns null once the preset is destroyed.
    if (!m_preset || !m_preset->hasAddress(address))
        return 0.0;
    return m_preset->itemForAddress(address)->data().toDouble();
}

void MeasurementCurveCalculator::actuallyCompute()
{
    const int id = int(valueAt(m_measurementIdAddress));
    QelAlgo::ComplexCurve curve = m_measurements ? m_measurements->curveForId(id) : emptyCurve();
    // Id 0 means no measurement, so its curve keeps the offset it came with.
    if (id != 0) {
        const double distance = valueAt(m_micDistanceAddress);
        // Metres divided by metres per second give seconds: 3.4357 m becomes 0.01 s, or 10 ms.
        const UnitConverters::DelayTime delay(distance / SpeedOfSound, 20.0, 48000.0);
        curve.second = QelAlgo::withOffset(delay, curve.second);
    }
    m_result = curve;
    notifyComputationFinished();
}
