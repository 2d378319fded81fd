#pragma once

#include "preset/devicedata.h"
#include "preset/firmwareversionnumber.h"

#include <QObject>
#include <QString>

// Where the firmware uploader finds boot-loader files: whether a component must get a new boot loader before a
// firmware that needs boot-loader version `required`, and which file holds it.
class AbstractBootloaderRepository
{
public:
    virtual bool blUpdateRequired(const DeviceData &deviceData, const FirmwareVersionNumber &required,
                                  const FirmwareVersionNumber &current) const = 0;
    // Empty when no file fits.
    virtual QString blFilename(const DeviceData &deviceData, const FirmwareVersionNumber &required) const = 0;

protected:
    // Implementations are owned as what they are, never through this interface.
    ~AbstractBootloaderRepository() = default;
};

Q_DECLARE_INTERFACE(AbstractBootloaderRepository, "Quorlin.AbstractBootloaderRepository/1.0")
