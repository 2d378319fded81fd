#pragma once

#include <QString>

// Names device types for the preset library; the library's creator supplies it.
class DeviceNameRepo
{
public:
    virtual ~DeviceNameRepo();
    // nUnits is -1 when the preset does not say.
    virtual QString deviceName(int presetTypeId, int nUnits) const = 0;
};
