#pragma once

#include "preset/devicedata.h"
#include "preset/firmwareversionnumber.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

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

    // A boot loader agrees with a required version when the first three parts are equal.
    static bool agreesUpToBuild(const FirmwareVersionNumber &a, const FirmwareVersionNumber &b)
    {
        return a.first() == b.first() && a.second() == b.second() && a.third() == b.third();
    }
    // True when required and current differ before the build number, or when one of the listed boot-loader
    // versions agrees with required and is newer than current.
    static bool bootloaderUpdateRequired(const QList<FirmwareVersionNumber> &listed,
                                         const FirmwareVersionNumber &required, const FirmwareVersionNumber &current)
    {
        if (!agreesUpToBuild(required, current))
            return true;
        for (const FirmwareVersionNumber &version : listed) {
            if (agreesUpToBuild(version, required) && version > current)
                return true;
        }
        return false;
    }
    // The newest listed version that agrees with required. An update is required when one of them is newer than the
    // current boot loader, so the file handed out must be that one: another, indexed later, could be older than the
    // current one and take the device back, at every update.
    static std::optional<FirmwareVersionNumber> newestBootloaderFor(const QList<FirmwareVersionNumber> &listed,
                                                                    const FirmwareVersionNumber &required)
    {
        std::optional<FirmwareVersionNumber> newest;
        for (const FirmwareVersionNumber &version : listed) {
            if (agreesUpToBuild(version, required) && (!newest || version > *newest))
                newest = version;
        }
        return newest;
    }
};

Q_DECLARE_INTERFACE(AbstractBootloaderRepository, "Quorlin.AbstractBootloaderRepository/1.0")
