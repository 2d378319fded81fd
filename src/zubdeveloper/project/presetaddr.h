#pragma once

#include <QDebug>
#include <QMetaType>

class Device;

namespace Zub {

// Where a preset being edited comes from: a device's preset (device set) or the project's preset in a row.
struct PresetAddr
{
    Device *device = nullptr;
    int row = -1;

    bool isProjectPreset() const { return !device && row >= 0; }

    bool operator==(const PresetAddr &other) const { return device == other.device && row == other.row; }
    bool operator!=(const PresetAddr &other) const { return !(*this == other); }
};

// Logged as the pair it is: "QPair(0x0,3)".
inline QDebug operator<<(QDebug debug, const PresetAddr &address)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "QPair(" << static_cast<const void *>(address.device) << "," << address.row << ")";
    return debug;
}

} // namespace Zub

Q_DECLARE_METATYPE(Zub::PresetAddr)
