#pragma once

// Measurements for the calculator tests: spectrum files in a folder served as the project's measurement list.

#include "presetlogic/zubtestproject.h"

#include "algo/spkreader.h"
#include "algo/spkwriter.h"
#include "zubdeveloper/measurementlistmodel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

// Measurements kept as spectrum files in a folder, with the project's voltages and stored delays; id 0 is the
// flat measurement.
class SpkMeasurementList : public MeasurementListModel
{
public:
    SpkMeasurementList(const QString &folder, ZubTestProject &project)
        : m_folder(folder)
        , m_project(project)
    {
    }

    void add(int id, const QelAlgo::ComplexCurve &curve, double voltage, double delay_ms)
    {
        SpkWriter writer(path(id), curve.second, 1);
        writer.write(curve.first);
        ASSERT_TRUE(writer.close());
        m_project.measurements.insert(id, {delay_ms, voltage});
    }

    void setVoltage(int id, double voltage)
    {
        m_project.measurements[id].voltage = voltage;
        emit measurementVoltageChanged(id, voltage);
    }

    QelAlgo::ComplexCurve curveForId(int id) const override
    {
        if (id == 0)
            return {QelAlgo::ComplexFloatVector(int(QelAlgo::SamplingMetaData::DefaultNSamples), std::complex<float>(1.0f)),
                    QelAlgo::SamplingMetaData()};
        try {
            SpkReader reader(path(id));
            QelAlgo::ComplexCurve curve {reader.readNextChannel(), reader.meta()};
            curve.second.timeOffset_ms = m_project.measurementDelay(id);
            return curve;
        } catch (const SpkReadError &) {
            return MeasurementListModel::curveForId(id);
        }
    }

    double measurementVoltageForId(int id) const override { return m_project.measurementVoltage(id); }

private:
    QString path(int id) const { return m_folder + QStringLiteral("/%1.spk").arg(id); }

    QString m_folder;
    ZubTestProject &m_project;
};

// A measured response with some structure on a small grid.
inline QelAlgo::ComplexCurve someMeasurement(double rate = 48000.0, std::uint64_t bins = 1025)
{
    QelAlgo::ComplexCurve curve {QelAlgo::ComplexFloatVector(int(bins)), QelAlgo::SamplingMetaData(rate, bins)};
    for (int k = 0; k < curve.first.size(); ++k)
        curve.first[k] = std::polar(0.02f + 0.001f * float(k % 17), -0.01f * float(k));
    return curve;
}

