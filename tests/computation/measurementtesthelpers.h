#pragma once

// Measurements for the calculator tests: spectrum files in a folder served as the project's measurement list.

#include "presetlogic/defaultpresets.h"
#include "presetlogic/zubtestproject.h"

#include "algo/spkreader.h"
#include "algo/spkwriter.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "zubdeveloper/project/measurementlistmodel.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cmath>
#include <complex>
#include <memory>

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


// A default preset in the test project's context with measurement 7 (8193 bins, taken at 0 dBu) on every output,
// each output's crossover active and designed at 128 taps; the global pool has two threads for the designs.
class DesignedPresetTest : public testing::Test
{
protected:
    void loadDesignedPreset(const char *name)
    {
        QStandardPaths::setTestModeEnabled(true);
        QThreadPool::globalInstance()->setMaxThreadCount(2);
        ASSERT_TRUE(folder.isValid());
        project.selectDevice(999);
        preset = DefaultPresets::read(DefaultPresets::resource(name));
        ASSERT_NE(preset, nullptr);
        preset->setContext(&project.context);
        measurements.add(7, someMeasurement(48000.0, 8193), 0.7746, 0.0);
        for (int o = 0; o < preset->nOutputs(); ++o) {
            TreeItem *output = preset->outputItem(o);
            output->setChildDataFromVariant(TuvTags::MeasurementId, 7);
            TreeItem *crossover = output->child(TuvTags::CrossoverFir, 0);
            crossover->setChildDataFromVariant(TuvTags::Active, true);
            crossover->setChildDataFromVariant(TuvTags::AlgorithmId, 0);
            crossover->setChildDataFromVariant(TuvTags::Taps, 128);
        }
    }

    // The 6-output preset with two inputs: input 0 "User1" feeds outputs 0 ("User1") and 1 ("UserSum"), input 1
    // "Aes1" feeds output 2 ("Aes1"); the other outputs are "Off".
    void routeTwoInputsToThreeOutputs()
    {
        preset->inputItem(0)->setChildDataFromVariant(TuvTags::Inputtype, QStringLiteral("User1"));
        preset->inputItem(1)->setChildDataFromVariant(TuvTags::Inputtype, QStringLiteral("Aes1"));
        const char *types[] = {"User1", "UserSum", "Aes1", "Off", "Off", "Off"};
        for (int o = 0; o < 6; ++o)
            preset->outputItem(o)->setChildDataFromVariant(TuvTags::Inputtype, QString::fromLatin1(types[o]));
    }

    QTemporaryDir folder;
    ZubTestProject project;
    SpkMeasurementList measurements {folder.path(), project};
    std::unique_ptr<DevicePreset> preset;
};
