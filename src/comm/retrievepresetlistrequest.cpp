/*
 * Gathers the preset lists of a device's components into one PresetInfoList, adding each answer as
 * a component and finishing once every command sent has been answered.
 */
#include "comm/retrievepresetlistrequest.h"

#include "comm/base/abstractdevicecommandfactory.h"
#include "preset/tpresetinfo.h"

#include <QDebug>

namespace {
constexpr int V2HeaderSize = 4;
constexpr int V2ValueByte = 2;
constexpr int V1Value = -2;
} // namespace

RetrievePresetListRequest::RetrievePresetListRequest(Device *device)
    : DeviceRequest(device)
{
}

QList<DeviceCommand> RetrievePresetListRequest::buildCommands(const AbstractDeviceCommandFactory *factory) const
{
    return factory->retrievePresetListCmds();
}

void RetrievePresetListRequest::processResponse(const AbstractHeaderPtr &header, const QByteArray &data)
{
    int value = V1Value;
    int recordsOffset = 0;
    if (header->protocolVersion() == AbstractHeader::V2) {
        // Guards the access to byte 2 below; a header with no records behind it passes.
        if (data.size() < V2HeaderSize) {
            qWarning() << "Size of received msg too small" << data.size();
            fail(ErrorProcessing);
            return;
        }
        const quint8 byte = quint8(data.at(V2ValueByte));
        // 0xFF becomes -1 and other bytes keep their value, 5 staying 5. First-generation answers
        // carry -2, which no byte can yield.
        value = byte == 0xFF ? -1 : int(byte);
        recordsOffset = V2HeaderSize;
    }
    m_presetInfoList.addComponent(tPresetInfo::listFromBytes(data, recordsOffset), value);
    if (++m_nReceived == nCmdsSent())
        finish();
}
