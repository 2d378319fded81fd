#pragma once

#include "binary/shared/abstractpresetpreprocessor.h"

#include <QList>

class DeviceConfigRepo;
class DeviceData;
class DevicePreset;

namespace Ryn {

// Adapts a Ryn preset to the device that receives it: reverses its outputs when the device asks for it (generic flag
// 0), and splits it into one preset of 8 outputs per component when the device has several.
class PresetPreprocessor : public AbstractPresetPreprocessor
{
public:
    static constexpr int OutputsPerComponent = 8;

    // The repository is not owned.
    explicit PresetPreprocessor(const DeviceConfigRepo *repo);
    ~PresetPreprocessor() override;

    // New presets owned by the caller; empty when neither step applies. The given preset is never changed. When a
    // step fails, the presets made so far are deleted before the exception leaves.
    QList<DevicePreset *> process(const DevicePreset *preset, const DeviceData &deviceData) const override;

    // Reverses the preset's outputs in place; they end up after the device's other children.
    static void flipOutputs(DevicePreset *preset);
    // One new preset per component: component p gets outputs 8p to 8p + 7, renumbered 1 to 8, and muted default
    // outputs where the preset has no more. Empty for n of 0 or less.
    QList<DevicePreset *> split(const DevicePreset *preset, int n) const;

private:
    const DeviceConfigRepo *m_repo;
};

} // namespace Ryn
