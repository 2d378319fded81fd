/*
 * Plays the device side of the first-generation protocol, one received packet at a time. respond
 * handles pings, bitmaps and data blocks by their header type and takes what is left as a command,
 * which may start a transfer. From then on m_mode decides which packets count, and bit n of
 * m_pending says that block n is still to come, in either direction. An empty list means the
 * device stays silent.
 */
#include "fakev1device.h"

#include "comm/base/basicheader.h"
#include "comm/base/blocktransfer.h"
#include "comm/base/commandheadertype.h"
#include "comm/base/tblocktxresponse.h"
#include "comm/base/tdevparheader.h"

#include <QtEndian>

namespace {
quint16 readU16(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

// For n = 3 this gives binary 111. From 64 on all bits are set directly, because shifting a 64-bit
// value by 64 is undefined.
quint64 firstBlocks(int n)
{
    return n >= 64 ? ~quint64(0) : (quint64(1) << n) - 1;
}
} // namespace

QByteArray v1Ack(quint64 pendingBlocks)
{
    return tBlockTxResponse {pendingBlocks}.toByteArray();
}

QByteArray v1Block(int index, const QByteArray &data)
{
    return BlockTransfer::BlockTxHeader + char(index) + data;
}

// The wire order differs from the parameter order: type, flags, unique id, sequence number, value,
// at offsets 0, 2, 4, 8 and 10.
QByteArray v1Answer(quint16 type, quint16 seqNo, quint16 flags, quint16 value, quint32 uniqueId)
{
    QByteArray bytes(12, '\0');
    qToLittleEndian<quint16>(type, bytes.data());
    qToLittleEndian<quint16>(flags, bytes.data() + 2);
    qToLittleEndian<quint32>(uniqueId, bytes.data() + 4);
    qToLittleEndian<quint16>(seqNo, bytes.data() + 8);
    qToLittleEndian<quint16>(value, bytes.data() + 10);
    return bytes;
}

QByteArray FakeV1Device::answerTo(quint16 type, quint16 seqNo, quint16 flags, quint16 value) const
{
    return v1Answer(type, seqNo, flags, value, uniqueId);
}

QList<QByteArray> FakeV1Device::respond(const QByteArray &received)
{
    switch (determineCommandHeaderType(received)) {
    case HeaderTypeBasic: {
        const BasicHeader ping(received);
        if (ping.msgType() != BasicHeader::MsgPing)
            return {};
        return {answerTo(0, ping.seqNo(), Accepted, pingVersion)};
    }
    case HeaderTypeBlockTxResponse: {
        if (m_mode != Mode::Reading)
            return {};
        // The host's echo or acknowledge: the lowest block it still wants, or the end of the read.
        m_pending = tBlockTxResponse::fromByteArray(received).pendingBlocks;
        if (m_pending == 0) {
            m_mode = Mode::Idle;
            return {finalAnswer()};
        }
        // A bitmap of binary 1100 asks for block 2, which starts at byte 1008; mid shortens the
        // last block.
        const int index = qCountTrailingZeroBits(m_pending);
        return {v1Block(index, readData.mid(index * BlockSize, BlockSize))};
    }
    case HeaderTypeBlockData: {
        if (m_mode != Mode::Writing)
            return {};
        const int index = quint8(received.at(7));
        const QByteArray data = received.mid(8);
        blocksReceived.append({index, data.size()});
        // Inserting by index lets a repeated block replace its earlier copy, though blocksReceived
        // lists both arrivals.
        m_writeBlocks.insert(index, data);
        m_pending &= ~(quint64(1) << index);
        if (m_pending != 0)
            return {v1Ack(m_pending)};
        written.clear();
        // QMap iterates in key order, so blocks that arrived out of order are joined correctly.
        for (const QByteArray &block : qAsConst(m_writeBlocks))
            written.append(block);
        written.truncate(m_writeSize);
        m_mode = Mode::Idle;
        return {v1Ack(0), finalAnswer()};
    }
    default:
        break;
    }

    // A command, with or without the component prefix DB DA <component> 00.
    QByteArray command = received;
    int component = 0xFE;
    if (command.size() == 16 && quint8(command.at(0)) == 0xDB && quint8(command.at(1)) == 0xDA) {
        component = quint8(command.at(2));
        command = command.mid(4);
    }
    if (command.size() != tDevParHeader::Size)
        return {};
    ++commands;
    components.append(component);
    m_type = readU16(command, 0);
    const quint16 flags = readU16(command, 2);
    m_seqNo = readU16(command, 10);
    if (!(flags & tDevParHeader::BlockTransferFlag))
        return {finalAnswer()};
    if (flags & tDevParHeader::RequestFlag) {
        m_mode = Mode::Reading;
        // Rounds up: 1008 bytes make 2 blocks, 1009 make 3, and no data gives an empty bitmap.
        m_pending = firstBlocks((readData.size() + BlockSize - 1) / BlockSize);
        return {v1Ack(m_pending)};
    }
    m_mode = Mode::Writing;
    m_writeSize = readU16(command, 8);
    m_writeBlocks.clear();
    blocksReceived.clear();
    // Unlike a read, a write of an exact multiple waits for one more block: 1000 bytes take 2
    // blocks, 1008 take 3.
    m_pending = firstBlocks(m_writeSize / BlockSize + 1);
    return {v1Ack(m_pending)};
}
