#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// The UDP-like datagram that carries one device message over a SLIP line: an 8-byte big-endian header
// (source port, destination port, length of the whole datagram, checksum) followed by the payload. Unlike UDP
// the checksum covers only the datagram itself.
class SlipUdpDatagram
{
public:
    static constexpr int HeaderSize = 8;
    static constexpr int MaxSize = 0xFFFF;
    static constexpr int MaxPayloadSize = MaxSize - HeaderSize;
    // The application's end of every serial link, and the port the device listens on.
    static constexpr quint16 HostPort = 5002;
    static constexpr quint16 DevicePort = 5001;

    struct Received
    {
        QByteArray payload;
        quint16 sourcePort = 0;
    };

    // The datagram with its checksum filled in; empty (with a warning) when the payload does not fit the
    // 16-bit length field.
    static QByteArray build(const QByteArray &payload, quint16 sourcePort, quint16 destinationPort);

    // Checks a received datagram against the local port, its length field and (when the sender computed one)
    // its checksum. A datagram that fails is dropped with a debug message.
    static std::optional<Received> unwrap(const QByteArray &datagram, quint16 localPort);

    // 16-bit one's-complement sum of the bytes read as big-endian words; an odd last byte is the high byte of
    // its word.
    static quint16 onesComplementSum(const QByteArray &bytes);
};
