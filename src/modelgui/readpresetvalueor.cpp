/*
 * Reads one preset value as an int, after making sure that it is there to be read.
 */
#include "modelgui/readpresetvalueor.h"

#include "preset/devicepreset.h"
#include "preset/treeitemaddress.h"

#include <QVariant>

int readPresetValueOr(const DevicePreset *preset, const TreeItemAddress &address, int defaultValue)
{
    if (!preset || address.isEmpty() || !preset->hasAddress(address))
        return defaultValue;
    const QVariant value = preset->readValue(address);
    if (value.type() == QVariant::Int)
        return value.toInt();
    // Text "12" gives 12; "abc" gives 0, not the default.
    bool converted = false;
    const int result = value.toInt(&converted);
    return converted ? result : 0;
}
