#pragma once

// The preset manager on the real working project database (in the test's own home) with the real routing
// simulation, measured flat: FIR designs run on the global thread pool.

#include "zubdeveloper/project/projectdbfixture.h"

#include "computation/routingsimulation.h"
#include "preset/devicepreset.h"
#include "preset/presetxmlwriter.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "support/eventloop.h"
#include "support/heldpool.h"
#include "zubdeveloper/project/defaultflatmeasurementlistmodel.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"
#include "zubdeveloper/project/presetmanager.h"

#include <QThreadPool>

class PresetManagerFixture : public ProjectDbTest
{
public:
    static constexpr int Patience = TestSupport::WillHappenMs;
    static constexpr int AmplifierType = 136;

    void SetUp() override
    {
        ProjectDbTest::SetUp();
        if (HasFatalFailure())
            return;
        QThreadPool::globalInstance()->setMaxThreadCount(2);
    }

    void TearDown() override
    {
        manager.reset();
        QThreadPool::globalInstance()->waitForDone();
        project.reset();
    }

    // The working project, new and of the device type, with its manager: one "<Unnamed Preset>" row.
    void startEmpty(int deviceType = AmplifierType)
    {
        project = openWorking();
        project->setDeviceTypeId(deviceType);
        manager = std::make_unique<PresetManager>(&ApplicationRepository::repository(), project.get(), 16);
    }

    // startEmpty with two more rows, "A" and "B", copies of the working preset named after their rows.
    void startWithRows()
    {
        startEmpty();
        addRow(QStringLiteral("A"));
        addRow(QStringLiteral("B"));
    }

    void addRow(const QString &name)
    {
        std::unique_ptr<DevicePreset> copy(manager->workingPreset()->clone());
        copy->setName(name);
        presets()->addNewRow();
        ASSERT_TRUE(presets()->savePresetToNewRow(name, copy.get()));
    }

    PresetListSqlModel *presets() const { return project->presetListModel(); }
    DefaultFlatMeasurementListModel *measurements() const { return project->measurementModel(); }
    DevicePreset *working() const { return manager->workingPreset(); }
    RoutingSimulation *simulation() const { return manager->routingSimulation(); }

    // Selects a row from a clean working preset.
    void select(int row)
    {
        manager->setWorkingPresetAddr(Zub::PresetAddr {nullptr, row}, false);
        ASSERT_EQ(manager->workingPresetAddr().row, row);
    }

    bool firsComplete() { return TestSupport::waitUntil([&] { return simulation()->allFirsComplete(); }, Patience); }

    // An edit that has output 0's FIR designed anew, at a small size that alternates so that every call is a change.
    void redesign()
    {
        TreeItem *crossover = working()->itemForAddress(outputAddress(0).child(TuvTags::CrossoverFir));
        crossover->setChildDataFromVariant(TuvTags::AlgorithmId, 0);
        crossover->setChildDataFromVariant(TuvTags::Active, true);
        m_taps = m_taps == 128 ? 256 : 128;
        crossover->setChildDataFromVariant(TuvTags::Taps, m_taps);
    }

    // redesign() from complete curves: the design is still running when it returns.
    void startDesign()
    {
        ASSERT_TRUE(firsComplete());
        redesign();
        ASSERT_FALSE(simulation()->allFirsComplete());
    }

    static TreeItemAddress gain(int output) { return outputAddress(output).child(TuvTags::Gain); }
    static TreeItemAddress firAlgorithm(int output)
    {
        return outputAddress(output).child(TuvTags::CrossoverFir).child(TuvTags::AlgorithmId);
    }
    static TreeItemAddress firCoefficients(int output) { return outputAddress(output).child(TuvTags::Fir); }
    static TreeItemAddress measurementId(int output) { return outputAddress(output).child(TuvTags::MeasurementId); }

    // The presets as the working project file holds them, read through a connection of their own.
    std::unique_ptr<DbManager> fileView() const { return openReadonly(workingFile()); }
    static QByteArray xmlOf(const DevicePreset *preset) { return PresetXmlWriter::presetToXml(preset); }

    std::unique_ptr<DbManager> project;
    std::unique_ptr<PresetManager> manager;

private:
    int m_taps = 128;
};
