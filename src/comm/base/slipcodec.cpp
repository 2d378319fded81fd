/*
 * Wraps datagrams into SLIP frames and recovers them from a byte stream. decode() queues the bytes
 * and feeds them singly to decodeByte(), which collects a frame in m_buffer and passes it on at
 * END. The last raw byte and the discarding flag survive between calls, so an escape pair may be
 * split across two reads.
 */
#include "comm/base/slipcodec.h"

#include <QDebug>

QByteArray SlipCodec::encode(const QByteArray &datagram)
{
    QByteArray frame;
    frame.reserve(datagram.size() + datagram.size() / 8 + 2);
    frame.append(static_cast<char>(End));
    for (const char c : datagram) {
        const quint8 b = static_cast<quint8>(c);
        if (b == End) {
            frame.append(static_cast<char>(Esc));
            frame.append(static_cast<char>(EscEnd));
        } else if (b == Esc) {
            frame.append(static_cast<char>(Esc));
            frame.append(static_cast<char>(EscEsc));
        } else {
            frame.append(c);
        }
    }
    frame.append(static_cast<char>(End));
    return frame;
}

void SlipCodec::decode(const QByteArray &bytes, const FrameHandler &onFrame)
{
    // Taken from the member, not from a copy of our own: a nested call goes on where this one stopped.
    m_unread.append(bytes);
    // The position moves on before the byte is handled, so a nested call starts at the next byte.
    // It leaves the queue empty and the position at 0, which ends this loop too.
    while (m_unreadPos < m_unread.size())
        decodeByte(static_cast<quint8>(m_unread.at(m_unreadPos++)), onFrame);
    m_unread.clear();
    m_unreadPos = 0;
}

void SlipCodec::decodeByte(quint8 byte, const FrameHandler &onFrame)
{
    if (byte == End) {
        m_lastByte = End;
        const bool complete = !m_discarding && m_buffer.size() >= MinFrameSize;
        m_discarding = false;
        if (complete) {
            // Hand the frame over before calling out: the handler sees a buffer that is already empty.
            QByteArray frame;
            frame.swap(m_buffer);
            onFrame(frame);
        } else {
            m_buffer.clear();
        }
        return;
    }
    if (byte == Esc) {
        m_lastByte = Esc;
        return;
    }

    quint8 decoded = byte;
    // An ESC followed by anything else is dropped and that byte kept unchanged.
    if (m_lastByte == Esc) {
        if (byte == EscEnd)
            decoded = End;
        else if (byte == EscEsc)
            decoded = Esc;
    }
    // Stores the raw byte, not the decoded one: after DB DD, a remembered DB would turn a
    // following plain DC into C0.
    m_lastByte = byte;

    if (m_discarding)
        return;
    if (m_buffer.size() >= MaxFrameSize) {
        qDebug() << "Dropping SLIP frame longer than" << MaxFrameSize << "bytes.";
        m_buffer.clear();
        // The rest of the frame is skipped up to the next END, which is not reported as a frame.
        m_discarding = true;
        return;
    }
    m_buffer.append(static_cast<char>(decoded));
}
