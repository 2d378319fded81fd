#pragma once

#include "comm/base/abstractheader.h"
#include "comm/base/tdevparheader.h"

// A first-generation command as it goes on the wire: the component prefix DB DA <component> 00 followed by the
// command header. The prefix is left out for component 0xFE, the whole device.
class V1CommandHeader : public AbstractHeader
{
public:
    static constexpr quint8 WholeDevice = 0xFE;
    static constexpr int PrefixSize = 4;

    V1CommandHeader(const tDevParHeader &header, quint8 componentId);

    ProtocolVersion protocolVersion() const override { return V1; }
    QByteArray data() const override;
    bool isFlagSet(int bit) const override;
    bool isFinalResponse() const override { return false; }
    // A command is never a rejection.
    bool isError() const override { return false; }
    bool isRequest() const override { return m_header.isRequest(); }
    bool isBlockTransfer() const override { return m_header.isBlockTransfer(); }
    DeviceError deviceError() const override { return DeviceError(); }
    quint32 uniqueId() const override { return 0xFFFFFFFF; }
    quint16 seqNo() const override { return m_header.seqNo; }
    quint8 componentId() const override { return m_componentId; }
    quint16 msgType() const override { return m_header.type; }
    QByteArray msgData() const override { return QByteArray(); }

    const tDevParHeader &devParHeader() const { return m_header; }

private:
    tDevParHeader m_header;
    quint8 m_componentId;
};
