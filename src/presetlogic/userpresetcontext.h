#pragma once

#include "preset/presetcontext.h"

#include <QLatin1String>
#include <QVector>

#include <memory>

class DevicePreset;

// The context of a user preset: the base preset it is layered on, reachable under context[0]/base-preset[0] (the
// preset itself, as a DevicePreset pointer that the context keeps owning) and below that address (the base preset's
// own values); the base preset's input types (context[0]/input-types[0], a QVector<int>); and whether the device's
// amplifier stage is the user's (context[0]/user-amp[0]). Nothing reads while there is no base preset.
class UserPresetContext : public PresetContext
{
    Q_OBJECT

public:
    static constexpr QLatin1String InputTypes = QLatin1String("input-types", 11);
    static constexpr QLatin1String BasePreset = QLatin1String("base-preset", 11);
    static constexpr QLatin1String UserAmp = QLatin1String("user-amp", 8);

    explicit UserPresetContext(QObject *parent = nullptr);
    ~UserPresetContext() override;

    // context[0]/base-preset[0], and the address of any key.
    static TreeItemAddress basePresetAddress();
    static TreeItemAddress keyAddress(QLatin1String key);

    // Takes the preset, deletes the previous one, and announces context[0]/base-preset[0], on every call.
    void setBasePreset(std::unique_ptr<DevicePreset> preset);
    // Whether the device's type has no tabled amplifier data; announces context[0]/user-amp[0] only on a change.
    // Takes any device object with typeId(), so that this header needs no declaration of the device class (the
    // files that include it use the tag "device" unqualified).
    template<typename DeviceT> void setDevice(const DeviceT *device) { setDeviceTypeId(device->typeId()); }
    void setDeviceTypeId(int deviceTypeId);
    bool isUserAmp() const { return m_userAmp; }

    // None until a base preset is set.
    const DevicePreset *basePreset() const override { return m_basePreset.get(); }

    // Invalid for every address while there is no base preset, and for addresses the base preset lacks.
    QVariant readValue(const TreeItemAddress &address) const override;
    bool hasAddress(const TreeItemAddress &address) const override;

private:
    // Whether the address lies strictly below context[0]/base-preset[0], inside the base preset.
    static bool isBelowBasePreset(const TreeItemAddress &address);

    QVector<int> inputTypes() const;

    std::unique_ptr<DevicePreset> m_basePreset;
    bool m_userAmp = false;
};
