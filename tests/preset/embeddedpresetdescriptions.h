/*
 * Each accessor constructs its description from a resource path on the first call and returns a
 * reference to that same object on later calls. The functions are inline, so all sources of one
 * test program that include this header share the objects, and an unused description is not
 * constructed.
 */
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

inline const PresetDescription &dspModuleFir()
{
    static const PresetDescription description(QStringLiteral(":/vk5config"));
    return description;
}

inline const PresetDescription &dolk()
{
    static const PresetDescription description(QStringLiteral(":/dolkconfig"));
    return description;
}

inline const PresetDescription &virtualMatrix()
{
    static const PresetDescription description(QStringLiteral(":/vmconfig"));
    return description;
}

} // namespace EmbeddedPresetDescriptions
