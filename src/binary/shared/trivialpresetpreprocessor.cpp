/*
 * Supplies a preprocessor that yields no presets, whatever its arguments.
 */
#include "trivialpresetpreprocessor.h"

TrivialPresetPreprocessor::~TrivialPresetPreprocessor() = default;

QList<DevicePreset *> TrivialPresetPreprocessor::process(const DevicePreset *, const DeviceData &) const
{
    return {};
}
