#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>

// SLIP framing (RFC 1055) of the datagrams on a device's serial line. Encoding is stateless; decoding keeps
// the frame being received across calls, since a frame may arrive in any number of pieces.
class SlipCodec
{
public:
    static constexpr quint8 End = 0xC0;
    static constexpr quint8 Esc = 0xDB;
    static constexpr quint8 EscEnd = 0xDC;
    static constexpr quint8 EscEsc = 0xDD;

    // Shorter frames cannot hold a datagram header and are dropped silently (the empty frame between two END
    // bytes among them).
    static constexpr int MinFrameSize = 8;
    // A stream that does not send END is cut off here, so a babbling line cannot grow the buffer without bound.
    static constexpr int MaxFrameSize = 8 + 65535;

    using FrameHandler = std::function<void(const QByteArray &frame)>;

    // END, the escaped datagram, END.
    static QByteArray encode(const QByteArray &datagram);

    // Unescapes the bytes in arrival order and calls the handler for every frame completed by an END, before the
    // remaining bytes are looked at. The handler must not destroy the codec. A handler that decodes more bytes
    // before it returns (the line is read on while it waits in an event loop of its own) has the bytes not yet
    // looked at decoded first, then its own; the interrupted call finds them taken.
    void decode(const QByteArray &bytes, const FrameHandler &onFrame);

    // Bytes of the frame being received, already unescaped.
    int bufferedSize() const { return m_buffer.size(); }

private:
    void decodeByte(quint8 byte, const FrameHandler &onFrame);

    QByteArray m_buffer;
    // The bytes handed to decode and the next one to look at.
    QByteArray m_unread;
    int m_unreadPos = 0;
    quint8 m_lastByte = 0;
    bool m_discarding = false;
};
