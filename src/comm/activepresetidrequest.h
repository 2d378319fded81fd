#pragma once

#include "comm/devicerequest.h"
#include "preset/presetinfolist.h"

#include <optional>

// Reads which preset is active on a device, which base preset it refers to and whether it has been changed
// since it was recalled. It finishes with the first answer.
class ActivePresetIdRequest : public DeviceRequest
{
    Q_OBJECT

public:
    // The second-generation message, shared by the answer and the recall notification a device sends on its own:
    // byte 1 flags (bit 0 dirty, bit 1 user preset, bit 2 base preset given), byte 2 the active preset number,
    // byte 3 the base preset number (a factory preset). Byte 0 is not read.
    static constexpr int V2MessageSize = 4;
    // Bits of the flags byte.
    static constexpr quint8 DirtyFlag = 0x01;
    static constexpr quint8 UserPresetFlag = 0x02;
    static constexpr quint8 BasePresetGivenFlag = 0x04;
    struct V2State
    {
        PresetInfoList::Index active;
        // The active preset itself when no base preset is given.
        PresetInfoList::Index base;
        bool dirty = false;
    };
    // Nothing when the message is shorter than V2MessageSize.
    static std::optional<V2State> decodeV2Message(const QByteArray &msg);

    explicit ActivePresetIdRequest(Device *device);

    PresetInfoList::Index activePresetIdx() const { return m_activePresetIdx; }
    // The active preset itself when the device names no base preset.
    PresetInfoList::Index activeBasePresetIdx() const { return m_activeBasePresetIdx; }
    bool isDirty() const { return m_isDirty; }

protected:
    QList<DeviceCommand> buildCommands(const AbstractDeviceCommandFactory *factory) const override;
    // Second generation, the answer's message data: byte 1 flags (bit 0 dirty, bit 1 user preset, bit 2 base
    // preset given), byte 2 the active preset number, byte 3 the base preset number. First generation, the
    // answer value: byte 0 the active preset number, bit 0 of byte 1 dirty.
    void processResponse(const AbstractHeaderPtr &header, const QByteArray &data) override;

private:
    PresetInfoList::Index m_activePresetIdx;
    PresetInfoList::Index m_activeBasePresetIdx;
    bool m_isDirty = false;
};
