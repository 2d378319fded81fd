#pragma once

#include "comm/devicerequest.h"
#include "preset/presetinfolist.h"

// Reads the presets stored on every component of a device, one answer per component.
class RetrievePresetListRequest : public DeviceRequest
{
    Q_OBJECT

public:
    explicit RetrievePresetListRequest(Device *device);

    // The components answered so far; complete when finished() is emitted.
    const PresetInfoList &presetInfoList() const { return m_presetInfoList; }

protected:
    QList<DeviceCommand> buildCommands(const AbstractDeviceCommandFactory *factory) const override;
    // Second generation: bytes 0..3 a header of which byte 2 is the device-wide value (0xFF for none), then the
    // 26-byte records; first generation: records from byte 0. A trailing partial record is ignored.
    void processResponse(const AbstractHeaderPtr &header, const QByteArray &data) override;

private:
    PresetInfoList m_presetInfoList;
    int m_nReceived = 0;
};
