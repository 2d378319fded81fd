/*
 * Derives the preset count from the name list by default.
 */
#include "modelgui/abstractpresetlibrary.h"

AbstractPresetLibrary::~AbstractPresetLibrary() = default;

int AbstractPresetLibrary::nPresets() const
{
    return presetNames().size();
}
