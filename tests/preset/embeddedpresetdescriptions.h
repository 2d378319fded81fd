#pragma once

// The embedded descriptions that tests build presets from, each loaded once per test program.

#include "preset/presetdescription.h"

#include <QString>

namespace EmbeddedPresetDescriptions {

inline const PresetDescription &amplifier()
{
    static const PresetDescription description(QStringLiteral(":/config"));
    return description;
}

inline const PresetDescription &userPreset()
{
    static const PresetDescription description(QStringLiteral(":/userconfig"));
    return description;
}

} // namespace EmbeddedPresetDescriptions
