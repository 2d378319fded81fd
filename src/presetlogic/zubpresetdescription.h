#pragma once

#include "preset/presetdescription.h"

#include <QString>

// The description of the amplifier family's presets (factory amplifier presets, the DSP module's FIR export and the
// DOLK family), one instance per description file, shared by every preset of its types. It adds no state: the rules
// work on the preset they are given.
class ZubPresetDescription : public PresetDescription
{
public:
    // Stops the application, as its base does, when the file cannot be loaded.
    explicit ZubPresetDescription(const QString &resourcePath);
    ~ZubPresetDescription() override;

    bool writeValue(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value) const override;
    void resizeChildArray(DevicePreset *preset, const TreeItemAddress &address, const QString &tag,
                          int n) const override;
    QList<PresetErrorReport> buildErrorReports(const DevicePreset *preset) const override;
    QPair<double, double> recommendedRange(const DevicePreset *preset, const TreeItemAddress &address) const override;
    TreeItemBatchAddress affectedRanges(const TreeItemAddress &address) const override;
};
