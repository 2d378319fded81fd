#pragma once

#include "binary/shared/abstractpresetpreprocessor.h"

// For devices that take their presets as they are.
class TrivialPresetPreprocessor : public AbstractPresetPreprocessor
{
public:
    ~TrivialPresetPreprocessor() override;

    // Always empty; the preset is not changed.
    QList<DevicePreset *> process(const DevicePreset *preset, const DeviceData &deviceData) const override;
};
