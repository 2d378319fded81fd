#pragma once

#include "comm/devicerequest.h"
#include "preset/presetinfolist.h"

#include <QByteArray>

class DevicePreset;

// Reads one stored preset (or the active one) from a device and turns its image into a preset through the
// device's binary converter. It finishes with the first answer.
class RetrievePresetRequest : public DeviceRequest
{
    Q_OBJECT

public:
    // Component 0xFE asks the whole device.
    RetrievePresetRequest(Device *device, PresetInfoList::Index idx, quint8 component);

    // Null until finished. The request owns it: a receiver that keeps it gives it a new parent in its finished()
    // handler, otherwise it goes with the request.
    DevicePreset *preset() const { return m_preset; }
    PresetInfoList::Index presetIdx() const { return m_idx; }
    quint8 component() const { return m_component; }

    // Writes the bytes to "preset_dump.bin" in the application's local data folder; errors are not reported.
    static void dumpBinary(const QByteArray &image);
    // When set, an image that cannot be imported is dumped for inspection. Nothing in the application sets it.
    static bool dumpBinaryIfBroken;

protected:
    QList<DeviceCommand> buildCommands(const AbstractDeviceCommandFactory *factory) const override;
    // The image is the data of the block transfer that answered.
    void processResponse(const AbstractHeaderPtr &header, const QByteArray &data) override;

private:
    PresetInfoList::Index m_idx;
    quint8 m_component;
    DevicePreset *m_preset = nullptr;
};
