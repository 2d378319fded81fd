#include "comm/activepresetidrequest.h"

#include "comm/base/abstractdevicecommandfactory.h"

#include <QDebug>

namespace {
constexpr int V2MinSize = 4;
constexpr int V1MinSize = 2;

enum ActivePresetFlag : quint8 {
    DirtyFlag = 0x01,
    UserPresetFlag = 0x02,
    BasePresetGivenFlag = 0x04,
};
} // namespace

ActivePresetIdRequest::ActivePresetIdRequest(Device *device)
    : DeviceRequest(device)
{
}

QList<DeviceCommand> ActivePresetIdRequest::buildCommands(const AbstractDeviceCommandFactory *factory) const
{
    return {factory->activePresetIdCmd()};
}

void ActivePresetIdRequest::processResponse(const AbstractHeaderPtr &header, const QByteArray &)
{
    const QByteArray msg = header->msgData();
    const bool v2 = header->protocolVersion() == AbstractHeader::V2;
    if (msg.size() < (v2 ? V2MinSize : V1MinSize)) {
        qWarning() << "Size of received msg too small" << msg.size();
        fail(ErrorProcessing);
        return;
    }
    if (v2) {
        const quint8 flags = quint8(msg.at(1));
        m_activePresetIdx = PresetInfoList::Index(quint8(msg.at(2)), (flags & UserPresetFlag) != 0);
        m_activeBasePresetIdx
            = (flags & BasePresetGivenFlag) ? PresetInfoList::Index(quint8(msg.at(3)), false) : m_activePresetIdx;
        m_isDirty = (flags & DirtyFlag) != 0;
    } else {
        m_activePresetIdx = PresetInfoList::Index(quint8(msg.at(0)), false);
        m_isDirty = (quint8(msg.at(1)) & DirtyFlag) != 0;
    }
    finish();
}
