#pragma once

#include "comm/base/devicecommand.h"
#include "comm/base/tblocktxresponse.h"

#include <QByteArray>
#include <QString>

#include <memory>

class AbstractDataExchanger;
class AbstractDEProtocol;

// The first-generation block transfer of one command. Data moves in blocks of 504 bytes, each sent as the block
// marker, the block index and the block's bytes; both sides steer the transfer with acknowledges that carry the
// bitmap of the blocks still to be transferred, so at most 64 blocks fit one transfer.
//
// write: the command carries the payload size -> the device acknowledges the blocks it wants -> the host sends the
//        lowest wanted block, once per acknowledge -> an empty bitmap finishes the transfer;
// read:  the device acknowledges the blocks it is going to send -> the host sizes its buffer and echoes the
//        bitmap -> for every block the host stores it and acknowledges what remains -> the last block finishes.
//
// Everything here comes from a device: blocks outside the announced range, longer than a block, or a repeated
// last block never write outside the receive buffer.
class BlockTransfer
{
public:
    static constexpr int BlockSize = 504;
    static constexpr int MaxBlocks = 64;
    // Marker and index in front of each block's data.
    static constexpr int BlockDataOffset = 8;
    static const QByteArray BlockTxHeader;

    // Blocks needed for a payload: always one more than the full blocks, so an exact multiple of 504 bytes ends
    // with an empty block, as the devices count.
    static int blockCount(int payloadSize) { return payloadSize / BlockSize + 1; }
    // Whether the bitmap can address every block of such a payload.
    static bool fitsPayload(int payloadSize) { return blockCount(payloadSize) <= MaxBlocks; }

    BlockTransfer(const DeviceCommand &cmd, AbstractDataExchanger *transport, AbstractDEProtocol *engine);
    ~BlockTransfer();
    BlockTransfer(const BlockTransfer &) = delete;
    BlockTransfer &operator=(const BlockTransfer &) = delete;

    void handleBlockTxResponse(const tBlockTxResponse &response);
    // msg: a whole block-data message, marker included.
    void handleBlockData(const QByteArray &msg);
    // Sends the last message of this transfer again; false when it has sent nothing yet.
    bool repeatLastMsg();
    // Whether the transfer belongs to the command with this sequence number.
    bool verifySeqNo(quint16 seqNo) const;

    bool finished() const;
    // 0.0 to 1.0.
    double progress() const;
    bool isRequest() const;
    // The payload while writing; the received data while reading.
    QByteArray data() const { return m_data; }
    int nBlocks() const { return m_nBlocks; }
    quint64 pendingBlocks() const { return m_pendingBlocks; }

private:
    class State;
    class InitialTransferState;
    class SendingTransferState;
    class ReceivingTransferState;
    class FinishedTransferState;

    void sendData(const QByteArray &msg);
    void sendAck();
    void startReceiving();
    void sendBlock(int index);
    void storeBlock(const QByteArray &msg);
    // Index of the lowest pending block, MaxBlocks when none is pending.
    int nextBlock() const;
    QByteArray getBlock(int index) const;
    bool blocksLeft() const { return m_pendingBlocks != 0; }
    void tickOffReceivedPackage(int index);
    void finish();
    void setState(std::shared_ptr<State> state);
    QString hostText() const;

    std::shared_ptr<State> m_state;
    DeviceCommand m_cmd;
    QByteArray m_data;
    QByteArray m_lastMsg;
    AbstractDataExchanger *m_transport;
    AbstractDEProtocol *m_engine;
    int m_nBlocks = 0;
    quint64 m_pendingBlocks = 0;
    // A write makes progress only once the device has said which blocks it wants.
    bool m_acknowledged = false;
    // The last block trims the buffer to the real end of the data, which must happen once.
    bool m_lastBlockReceived = false;
};
