#include "zubpresetdescription.h"

// The amplifier family's own rules (dependent values, locks, error kinds beyond kind 0, recommended ranges) are not
// built yet: until they are, each hook applies the base rule, so the family's presets behave like plain presets.

ZubPresetDescription::ZubPresetDescription(const QString &resourcePath)
    : PresetDescription(resourcePath)
{
}

ZubPresetDescription::~ZubPresetDescription() = default;

bool ZubPresetDescription::writeValue(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value) const
{
    return PresetDescription::writeValue(preset, address, value);
}

void ZubPresetDescription::resizeChildArray(DevicePreset *preset, const TreeItemAddress &address, const QString &tag,
                                            int n) const
{
    PresetDescription::resizeChildArray(preset, address, tag, n);
}

QList<PresetErrorReport> ZubPresetDescription::buildErrorReports(const DevicePreset *preset) const
{
    return PresetDescription::buildErrorReports(preset);
}

QPair<double, double> ZubPresetDescription::recommendedRange(const DevicePreset *preset,
                                                             const TreeItemAddress &address) const
{
    return PresetDescription::recommendedRange(preset, address);
}

TreeItemBatchAddress ZubPresetDescription::affectedRanges(const TreeItemAddress &address) const
{
    return PresetDescription::affectedRanges(address);
}
