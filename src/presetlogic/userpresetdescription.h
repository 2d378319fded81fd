#pragma once

#include "preset/presetdescription.h"

#include <QString>

// The description of user presets (preset type 6501): the base rules plus what a user edit needs. A value written
// into an input also reaches the stereo-linked neighbour inputs; choosing a filter characteristic first brings the
// filter's order into the range that characteristic allows; inputs that are added start at -48 dB. No state of its
// own; one instance serves every user preset.
class UserPresetDescription : public PresetDescription
{
public:
    // The gain that inputs added by a resize start with, in dB.
    static constexpr double AddedInputGain = -48.0;

    explicit UserPresetDescription(const QString &path);
    ~UserPresetDescription() override;

    // True when any written item changed.
    bool writeValue(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value) const override;
    void resizeChildArray(DevicePreset *preset, const TreeItemAddress &address, const QString &tag,
                          int n) const override;

private:
    bool writeLinkedInputValue(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value) const;
    void fitOrderToCharacteristic(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value) const;
};
