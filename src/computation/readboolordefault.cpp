/*
 * Reads a preset value as a boolean, keeping an absent item apart from an unconvertible one.
 */
#include "computation/readboolordefault.h"

#include "preset/devicepreset.h"
#include "preset/treeitemaddress.h"

bool readBoolOrDefault(const DevicePreset *preset, const TreeItemAddress &address, const bool &defaultValue)
{
    if (!preset || address.isEmpty() || !preset->hasAddress(address))
        return defaultValue;
    QVariant value = preset->readValue(address);
    if (value.type() == QVariant::Bool)
        return value.toBool();
    // A failed conversion ends in false here, not in defaultValue.
    return value.convert(QMetaType::Bool) && value.toBool();
}
