/*
 * Asks a device for its active preset and turns the answer into preset indexes and a dirty flag.
 * processResponse picks the layout by the header's protocol version and then ends the request with
 * either fail or finish; decodeV2Message is static, so it needs no request to decode a message.
 */
#include "comm/activepresetidrequest.h"

#include "comm/base/abstractdevicecommandfactory.h"

#include <QDebug>

namespace {
constexpr int V1MinSize = 2;
} // namespace

std::optional<ActivePresetIdRequest::V2State> ActivePresetIdRequest::decodeV2Message(const QByteArray &msg)
{
    if (msg.size() < V2MessageSize)
        return std::nullopt;
    // Flags 0x06 with bytes 3 and 5 give user preset 3 on factory preset 5, not dirty; with flags
    // 0x02 the base is user preset 3 itself.
    const quint8 flags = quint8(msg.at(1));
    V2State state;
    state.active = PresetInfoList::Index(quint8(msg.at(2)), (flags & UserPresetFlag) != 0);
    state.base = (flags & BasePresetGivenFlag) ? PresetInfoList::Index(quint8(msg.at(3)), false) : state.active;
    state.dirty = (flags & DirtyFlag) != 0;
    return state;
}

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
    // Both generations are read from the header's message data. A short message fails before any
    // stored value changes.
    const QByteArray msg = header->msgData();
    if (header->protocolVersion() == AbstractHeader::V2) {
        const std::optional<V2State> state = decodeV2Message(msg);
        if (!state) {
            qWarning() << "Size of received msg too small" << msg.size();
            fail(ErrorProcessing);
            return;
        }
        m_activePresetIdx = state->active;
        m_activeBasePresetIdx = state->base;
        m_isDirty = state->dirty;
    } else {
        if (msg.size() < V1MinSize) {
            qWarning() << "Size of received msg too small" << msg.size();
            fail(ErrorProcessing);
            return;
        }
        m_activePresetIdx = PresetInfoList::Index(quint8(msg.at(0)), false);
        m_isDirty = (quint8(msg.at(1)) & DirtyFlag) != 0;
    }
    finish();
}
