#pragma once

#include "preset/presetcontext.h"

#include <QLatin1String>

#include <memory>

class DevicePreset;

// The context of a user preset: the base preset it is layered on, reachable under context[0]/base-preset[0] (the
// preset itself, as a DevicePreset pointer that the context keeps owning) and below that address (the base preset's
// own values).
class UserPresetContext : public PresetContext
{
    Q_OBJECT

public:
    static constexpr QLatin1String BasePreset = QLatin1String("base-preset", 11);

    explicit UserPresetContext(QObject *parent = nullptr);
    ~UserPresetContext() override;

    // context[0]/base-preset[0].
    static TreeItemAddress basePresetAddress();

    // Takes the preset, deletes the previous one, and announces context[0]/base-preset[0], on every call.
    void setBasePreset(std::unique_ptr<DevicePreset> preset);
    // None until a base preset is set.
    const DevicePreset *basePreset() const override { return m_basePreset.get(); }

    // Invalid for every address while there is no base preset, and for addresses the base preset lacks.
    QVariant readValue(const TreeItemAddress &address) const override;
    bool hasAddress(const TreeItemAddress &address) const override;

private:
    // Whether the address lies strictly below context[0]/base-preset[0], inside the base preset.
    static bool isBelowBasePreset(const TreeItemAddress &address);

    std::unique_ptr<DevicePreset> m_basePreset;
};
