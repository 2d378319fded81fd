#pragma once

// A configuration pane of the developer window over the real working project database with the preset manager and
// the embedded descriptions, built and initialised as the window does.

#include "zubdeveloper/project/presetmanagerfixture.h"

#include "algo/samplingmetadata.h"
#include "presetlogic/zubpresethelper.h"
#include "zubdeveloper/window/abstractconfigurationwidget.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>

// Output 0 of the preset user-controllable, under the custom crossover type that lets its IIRs be configurable, with n
// items of the list (EQs or IIR filters) whose flags follow the output's configurability.
inline void makeOutputUserControllable(DevicePreset *preset, const QString &list, int n, bool configurable)
{
    preset->writeValue(deviceAddress().child(TuvTags::XoverType), 4);
    preset->writeValue(outputAddress(0).child(TuvTags::IsSpecial), true);
    preset->setNChildren(outputAddress(0), list, n);
    preset->writeValue(outputAddress(0).child(TuvTags::IirsConfigurable), configurable);
    ASSERT_TRUE(preset->errorReports().isEmpty());
}

// A copy between two presets whose output 0 is user-controllable, configurable or not.
struct ConfigurabilityCopyCase
{
    const char *name;
    bool sourceConfigurable;
    bool targetConfigurable;
};

template<typename Pane> class ConfigurationPaneTest : public PresetManagerFixture
{
protected:
    void TearDown() override
    {
        pane.reset();
        PresetManagerFixture::TearDown();
    }

    // A new project switched to the device type, its working preset of the type's description.
    void startAs(int deviceType)
    {
        startEmpty();
        manager->setCurrentDeviceTypeId(deviceType);
        ASSERT_EQ(manager->currentDeviceTypeId(), deviceType);
    }

    // Exactly n real outputs and no virtual ones.
    static void setRealOutputs(DevicePreset *preset, int n)
    {
        for (int k = 0; k < 6 && Zub::nVirtualOutputsAbove(preset) > 0; ++k)
            Zub::removeVirtualOutputAbove(preset);
        for (int k = 0; k < 6 && Zub::nVirtualOutputsBelow(preset) > 0; ++k)
            Zub::removeVirtualOutputBelow(preset);
        preset->setNOutputs(n);
        ASSERT_EQ(Zub::nRealOutputs(preset), n);
        ASSERT_EQ(nPresetOutputs(preset), n);
    }

    static void setInputs(DevicePreset *preset, int n)
    {
        preset->setNChildren(deviceAddress(), QString(TuvTags::Input), n);
        ASSERT_EQ(nPresetInputs(preset), n);
    }

    // A flat measurement on the default grid; its id.
    int addFlatMeasurement(const QString &name)
    {
        constexpr int bins = 8193;
        const QelAlgo::ComplexCurve flat {QelAlgo::ComplexFloatVector(bins, 1.0f),
                                          QelAlgo::SamplingMetaData(48000.0, bins)};
        const int id = measurements()->addMeasurement(name, flat);
        EXPECT_GT(id, 0);
        return id;
    }

    static TreeItemAddress inputAddress(int input) { return deviceAddress().child(TuvTags::Input, input); }

    void showPane()
    {
        pane = std::make_unique<Pane>(manager.get());
        pane->init();
        pane->resize(460, 900);
        pane->show();
    }

    static QStringList tabTexts(const QTabWidget *tabs)
    {
        QStringList texts;
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
        return texts;
    }

    // The copy menu as the user opens it.
    QList<QAction *> copyActions() const
    {
        emit pane->copyMenu()->aboutToShow();
        return pane->copyMenu()->actions();
    }

    QAction *copyAction(const QString &name) const
    {
        for (QAction *action : copyActions()) {
            if (action->text() == name)
                return action;
        }
        return nullptr;
    }

    // Copies the pane's settings into the row through its copy menu, then reads the row back.
    std::unique_ptr<DevicePreset> copyInto(int row)
    {
        QAction *action = copyAction(presets()->presetName(row));
        EXPECT_NE(action, nullptr);
        if (!action)
            return nullptr;
        EXPECT_TRUE(action->isEnabled());
        action->trigger();
        return presets()->preset(row, false);
    }

    std::unique_ptr<Pane> pane;
};
