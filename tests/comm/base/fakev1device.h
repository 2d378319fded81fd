#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QtGlobal>

// A first-generation device as a function of the packets it is sent: it answers second-generation pings with a
// first-generation ping answer, plain commands with an answer, serves reads and takes writes by the bitmap-steered
// block transfer, and records what it was given. The same logic drives the in-process engine tests and the
// loopback UDP device.
class FakeV1Device
{
public:
    static constexpr quint32 UniqueId = 0x0A0B0C0D;
    static constexpr int BlockSize = 504;
    static constexpr quint16 Accepted = 0xC000;

    QList<QByteArray> respond(const QByteArray &received);

    // Served for every read command.
    QByteArray readData;
    // Flags and value of the answers to commands.
    quint16 answerFlags = Accepted;
    quint16 answerValue = 0;
    // The protocol version byte of ping answers.
    quint8 pingVersion = 0;
    quint32 uniqueId = UniqueId;

    // Filled by writes: the data (cut to the announced size) and each block's index and data size in arrival order.
    QByteArray written;
    QList<QPair<int, int>> blocksReceived;
    // Components addressed by the commands received, 0xFE without prefix.
    QList<int> components;
    int commands = 0;

private:
    QByteArray answerTo(quint16 type, quint16 seqNo, quint16 flags, quint16 value) const;
    QByteArray finalAnswer() const { return answerTo(m_type, m_seqNo, answerFlags, answerValue); }

    enum class Mode { Idle, Reading, Writing };
    Mode m_mode = Mode::Idle;
    quint16 m_type = 0;
    quint16 m_seqNo = 0;
    quint64 m_pending = 0;
    int m_writeSize = 0;
    QMap<int, QByteArray> m_writeBlocks;
};

// The 12-byte block acknowledge with the bitmap of the blocks still to be transferred.
QByteArray v1Ack(quint64 pendingBlocks);
// A block-data message: the marker, the index and the data.
QByteArray v1Block(int index, const QByteArray &data);
// A first-generation answer.
QByteArray v1Answer(quint16 type, quint16 seqNo, quint16 flags = FakeV1Device::Accepted, quint16 value = 0,
                    quint32 uniqueId = FakeV1Device::UniqueId);
