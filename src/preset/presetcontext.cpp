/*
 * Supplies the constructor and a basePreset that subclasses may override.
 */
#include "presetcontext.h"

PresetContext::PresetContext(QObject *parent)
    : QObject(parent)
{
}

const DevicePreset *PresetContext::basePreset() const
{
    return nullptr;
}
