#pragma once

// Amplifier presets (four real outputs) with a crossover lock layout, and the states of the crossover FIR editor's
// ruled widgets as read from the widgets themselves.

#include "editorwidgets/crossoverfireditor.h"
#include "modelgui/palette.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubtestproject.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QWidget>

#include <memory>

namespace CrossoverFixture {

// The crossover locks of a preset: none, one tying outputs 2 and 3, or the same outputs named twice.
enum class Locks { None, FrequencyLocked23, OrderLocked23, Output3InTwoLocks, Unmapped };

inline TreeItemAddress lockAddress(int lock, QLatin1String tag, int index = 0)
{
    return TreeItemAddress {deviceAddress(), TuvTags::XoverLock, lock, tag, index};
}

inline TreeItemAddress firAddress(int output, QLatin1String tag, int index = 0)
{
    return TreeItemAddress {outputAddress(output), TuvTags::CrossoverFir, tag, index};
}

inline void setLock(DevicePreset *preset, int lock, int lower, int upper, bool frequency, bool order,
                    bool characteristic)
{
    using ZubTestPresets::setDirect;
    setDirect(preset, lockAddress(lock, TuvTags::OutputMap, 0), lower);
    setDirect(preset, lockAddress(lock, TuvTags::OutputMap, 1), upper);
    setDirect(preset, lockAddress(lock, TuvTags::FrequencyLocked), frequency);
    setDirect(preset, lockAddress(lock, TuvTags::OrderLocked), order);
    setDirect(preset, lockAddress(lock, TuvTags::CharacteristicLocked), characteristic);
}

inline void setLocks(DevicePreset *preset, Locks locks)
{
    TreeItem *device = preset->itemForAddress(deviceAddress());
    const int count = locks == Locks::None ? 0 : locks == Locks::Output3InTwoLocks ? 2 : 1;
    device->resizeChildArray(TuvTags::XoverLock, count);
    switch (locks) {
    case Locks::None:
        break;
    case Locks::FrequencyLocked23:
        setLock(preset, 0, 2, 3, true, false, false);
        break;
    case Locks::OrderLocked23:
        setLock(preset, 0, 2, 3, false, true, false);
        break;
    case Locks::Output3InTwoLocks:
        // The first lock naming an output decides: here the free one.
        setLock(preset, 0, 0, 3, false, false, false);
        setLock(preset, 1, 2, 3, true, true, true);
        break;
    case Locks::Unmapped:
        setLock(preset, 0, -1, -1, true, true, true);
        break;
    }
}

inline void setXoverType(DevicePreset *preset, int type)
{
    preset->itemForAddress(deviceAddress().child(TuvTags::XoverType))->setDataFromBinaryImported(type);
}

// A four-output amplifier preset (type 6500 unless given) with every output's FIR settings and the device locks set
// directly, no rule running.
inline std::unique_ptr<DevicePreset> makePreset(int xoverType, bool active, bool lowPassOnly, bool equalize,
                                                Locks locks, int presetTypeId = 6500)
{
    Palette::initQelPalette();
    std::unique_ptr<DevicePreset> preset = ZubTestPresets::empty(presetTypeId);
    ZubTestPresets::setLayout(preset.get(), "rrrr");
    setXoverType(preset.get(), xoverType);
    ZubTestPresets::setDirect(preset.get(), deviceAddress().child(TuvTags::DelayLocked), true);
    ZubTestPresets::setDirect(preset.get(), deviceAddress().child(TuvTags::SplLocked), false);
    for (int output = 0; output < 4; ++output) {
        ZubTestPresets::setDirect(preset.get(), firAddress(output, TuvTags::Active), active);
        ZubTestPresets::setDirect(preset.get(), firAddress(output, TuvTags::LowPassOnly), lowPassOnly);
        ZubTestPresets::setDirect(preset.get(), firAddress(output, TuvTags::EqualizeMeasurement), equalize);
    }
    setLocks(preset.get(), locks);
    return preset;
}

template<typename Widget>
Widget *child(QWidget *parent, const char *name)
{
    auto *widget = parent->findChild<Widget *>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

inline QList<QPair<int, int>> lockPairsOf(const DevicePreset *preset)
{
    return ZubTestPresets::lockPairs(preset);
}

// The ruled widgets, in the order of the state texts below.
inline QList<QWidget *> ruledWidgets(QGroupBox *editor)
{
    QList<QWidget *> widgets {editor};
    for (const char *name :
         {"lowCutOffCheckBox", "lowCutOffFrequencyDoubleSpinBox", "lowCutOffCharacteristicComboBox",
          "lowCutOffOrderComboBox", "highCutOffFrequencyDoubleSpinBox", "highCutOffCharacteristicComboBox",
          "highCutOffOrderComboBox", "allowLatencyDoubleSpinBox", "targetSPLBox", "targetSPLLabel",
          "allowLatencyLabel", "equalizeMeasurementCheckBox", "irWindowingCheckBox", "equalizeMeasurementLabel",
          "irWindowingLabel", "smoothingBandwidthBox", "sourceCurveSmoothingBandwidthLabel"})
        widgets.append(editor->findChild<QWidget *>(QLatin1String(name)));
    return widgets;
}

// One letter per ruled widget, grouped as "group switch low×3 high×3 latency SPL custom×6 smoothing×2": h hidden,
// d shown disabled, e shown enabled; for the group box d and e mean without and with check box.
inline QString states(QGroupBox *editor)
{
    QString text;
    const QList<QWidget *> widgets = ruledWidgets(editor);
    for (int i = 0; i < widgets.size(); ++i) {
        QWidget *widget = widgets.at(i);
        const bool on = widget == editor ? editor->isCheckable() : widget->isEnabled();
        text += widget->isHidden() ? QLatin1Char('h') : on ? QLatin1Char('e') : QLatin1Char('d');
        if (i == 0 || i == 1 || i == 4 || i == 7 || i == 8 || i == 9 || i == 15)
            text += QLatin1Char(' ');
    }
    return text;
}

} // namespace CrossoverFixture
