#pragma once

#include "comm/base/abstractheader.h"

// A first-generation answer over the received bytes, normally exactly 12, little-endian:
//   0  u16 type of the answered command     8  u16 sequence number of the answered command
//   2  u16 flags: bit 15 answer,            10 u16 answer value
//          bit 14 accepted, bit 13 error
//   4  u32 unique id of the device
// The bytes come from a device: fields that lie beyond a short array read as 0.
class ResponseHeader : public AbstractHeader
{
public:
    static constexpr int Size = 12;
    static constexpr int AnswerBit = 15;
    static constexpr int AcceptedBit = 14;
    static constexpr int ErrorBit = 13;

    explicit ResponseHeader(const QByteArray &bytes);

    ProtocolVersion protocolVersion() const override { return V1; }
    QByteArray data() const override { return m_bytes; }
    bool isFlagSet(int bit) const override;
    bool isFinalResponse() const override { return isFlagSet(AnswerBit); }
    bool isError() const override { return !isFlagSet(AcceptedBit) || isFlagSet(ErrorBit); }
    bool isRequest() const override { return false; }
    bool isBlockTransfer() const override { return false; }
    DeviceError deviceError() const override { return DeviceError(); }
    quint32 uniqueId() const override;
    quint16 seqNo() const override { return readU16(8); }
    quint8 componentId() const override { return 0xFF; }
    quint16 msgType() const override { return readU16(0); }
    // The answer value, bytes 10..11 (fewer when the array is short).
    QByteArray msgData() const override { return m_bytes.mid(10, 2); }

private:
    quint16 readU16(int offset) const;

    QByteArray m_bytes;
};
