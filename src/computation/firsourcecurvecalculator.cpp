/*
 * Multiplies a measured response, bin by bin, with an output's EQ rows and a gain, to give the
 * curve a FIR design starts from. Two paths share the steps applyFilters and applyExtGain:
 * actuallyCompute works on the measurement's own grid and keeps the product in m_result, while
 * resultCustomCurve resamples onto the caller's grid and stores nothing. Both read what the
 * measurement calculator holds at that moment, which is why it is registered as a dependency. A
 * new voltage invalidates the result if it belongs to the output's own measurement.
 */
#include "firsourcecurvecalculator.h"

#include "algo/arma/armautils.h"
#include "computation/curveoperations.h"
#include "computation/measurementsource.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubpresetcontext.h"
#include "presetlogic/zubpresethelper.h"

#include <QDebug>

#include <cmath>

namespace {

constexpr double ZeroDbu_V = 0.7746;

} // namespace

FirSourceCurveCalculator::FirSourceCurveCalculator(std::shared_ptr<CurveCalculator> measurement, DevicePreset *preset,
                                                   const TreeItemAddress &outputAddress,
                                                   const MeasurementSource *measurements)
    : CurveCalculatorBase(FullCurveId(Zub::PreFir, FullCurveId::Output, outputAddress.lastIndex()), preset)
    , m_measurement(measurement)
    , m_preset(preset)
    , m_outputAddress(outputAddress)
    , m_result(emptyCurve())
{
    // The amplifier's gains enter the curve: another device type or bridging mode for the project changes it.
    watchedAddresses << outputAddress << ZubPresetContext::keyAddress(ZubPresetContext::Characteristic);
    // The initializer list has already copied the pointer into m_measurement, so moving the
    // parameter away here leaves the member intact.
    addDependency(std::move(measurement));
    if (measurements)
        measurements->onMeasurementVoltageChanged(this, [this](int id) { onMeasurementVoltageChanged(id); });
}

int FirSourceCurveCalculator::measurementId() const
{
    const TreeItemAddress address = m_outputAddress.child(TuvTags::MeasurementId);
    // A missing item reads as 0, which makes applyExtGain leave out the voltage scaling.
    return m_preset->hasAddress(address) ? m_preset->readValue(address).toInt() : 0;
}

void FirSourceCurveCalculator::onMeasurementVoltageChanged(int id)
{
    if (measurementId() == id)
        invalidateResult();
}

void FirSourceCurveCalculator::applyFilters(QelAlgo::ComplexCurve &curve) const
{
    const QList<TreeItem *> rows = m_preset->itemsForAddress(
        TreeItemBatchAddress {m_outputAddress, TuvTags::Eq, TreeItemBatchAddress::Wildcard {}});
    applyItemFilters(curve.first, binFrequencies(curve.second), rows);
}

void FirSourceCurveCalculator::applyExtGain(QelAlgo::ComplexCurve &curve) const
{
    // Decibels become an amplitude factor: -6 dB gives 10^(-0.3), about 0.501.
    float g = float(std::pow(10.0, Zub::totalGain_dB(m_preset, m_outputAddress) / 20.0));
    const int measurement = measurementId();
    if (measurement != 0) {
        const TreeItemAddress address {contextAddress(), ZubPresetContext::MeasurementVoltage, measurement};
        const double voltage = m_preset->hasAddress(address) ? m_preset->readValue(address).toDouble() : 0.0;
        // A curve divided by no voltage would be infinite and wreck the FIR design after it.
        if (voltage > 0.0 && std::isfinite(voltage))
            g = float(double(g) * (ZeroDbu_V / voltage));
        else
            qWarning().noquote() << "Measurement" << measurement << "has no usable voltage (" << voltage
                                 << "V); its curve for" << id().toString() << "is not scaled to 0 dBu";
    }
    for (std::complex<float> &v : curve.first)
        v *= g;
}

QelAlgo::ComplexCurve FirSourceCurveCalculator::resultCustomCurve(const QelAlgo::SamplingMetaData &grid) const
{
    const QelAlgo::ComplexCurve measured = m_measurement->result();
    const arma::cx_vec values = QelAlgo::resample(measured.first, measured.second, grid);
    QelAlgo::ComplexCurve curve {QelAlgo::ComplexFloatVector(int(values.n_elem)), grid};
    // The curve carries the grid's time offset: the measurement's own (the sound's way to the microphone) goes into
    // its phase, as the plots and the sum of the outputs take it.
    const double shift_s = (measured.second.timeOffset_ms - grid.timeOffset_ms) / 1000.0;
    const QVector<double> frequencies = binFrequencies(grid);
    for (int k = 0; k < curve.first.size(); ++k) {
        std::complex<double> v = values[arma::uword(k)];
        // A shift of 1 ms turns a 250 Hz bin by 2 * pi * 250 * 0.001, a quarter turn. Equal
        // offsets need no rotation, and bins past the end of the frequency list keep their phase.
        if (shift_s != 0.0 && std::isfinite(shift_s) && k < frequencies.size())
            v *= std::polar(1.0, 2 * M_PI * frequencies[k] * shift_s);
        curve.first[k] = std::complex<float>(v);
    }
    applyFilters(curve);
    applyExtGain(curve);
    return curve;
}

void FirSourceCurveCalculator::actuallyCompute()
{
    QelAlgo::ComplexCurve curve = m_measurement->result();
    applyFilters(curve);
    applyExtGain(curve);
    // Stored before the notification, so that a listener calling result() gets the new curve.
    m_result = curve;
    notifyComputationFinished();
}
