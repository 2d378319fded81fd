/*
 * Runs one first-generation block transfer as a small state machine, in which incoming
 * acknowledges and blocks are passed to the current state object. A write starts in the sending
 * state and answers each acknowledge with one block. A read starts in the initial state, sizes its
 * buffer from the first bitmap, then stores blocks until none is pending. Both directions share
 * m_pendingBlocks, where a set bit marks a block still to be transferred, and both end in the
 * finished state. Outgoing messages pass through sendData(), which remembers the last one for
 * repeatLastMsg().
 */
#include "comm/base/blocktransfer.h"

#include "comm/base/abstractdataexchanger.h"
#include "comm/base/commandheadertype.h"

#include <QDebug>
#include <QtAlgorithms>

#include <algorithm>
#include <cstring>

const QByteArray BlockTransfer::BlockTxHeader(V1BlockTxMarker, V1BlockTxMarkerSize);

// What the transfer does with acknowledges and blocks depends on how far it has come.
class BlockTransfer::State
{
public:
    explicit State(BlockTransfer *transfer)
        : m_transfer(transfer)
    {
    }
    virtual ~State() = default;

    virtual const char *name() const = 0;
    // The device's acknowledge with its bitmap; a state that expects none leaves the transfer as it is.
    virtual void onBlockTxResponse(quint64) { warnIgnored("BlockTxResponse"); }
    virtual void handleBlockData(const QByteArray &) { warnIgnored("BlockData"); }
    virtual bool isFinished() const { return false; }
    virtual double progress() const { return 0.0; }

protected:
    void warnIgnored(const char *what) const
    {
        qWarning().noquote() << QStringLiteral("Received %1 from").arg(QLatin1String(what)) << m_transfer->hostText()
                             << QStringLiteral("in %1. Ignoring.").arg(QLatin1String(name()));
    }

    // Lowest pending block over the number of blocks, within [0, 1].
    double blockProgress() const
    {
        if (m_transfer->m_nBlocks <= 0)
            return 0.0;
        // With 4 blocks and block 2 the lowest pending, this gives 0.5. When nothing is pending
        // nextBlock() returns 64, and the clamp turns the result into 1.0.
        return std::clamp(double(m_transfer->nextBlock()) / m_transfer->m_nBlocks, 0.0, 1.0);
    }

    BlockTransfer *m_transfer;
};

// A read before the device has announced its blocks.
class BlockTransfer::InitialTransferState : public State
{
public:
    using State::State;

    const char *name() const override { return "InitialTransferState"; }
    void onBlockTxResponse(quint64 pendingBlocks) override
    {
        // Stored first, because startReceiving() derives the block count from this bitmap and
        // echoes it back.
        m_transfer->m_pendingBlocks = pendingBlocks;
        m_transfer->startReceiving();
    }
};

class BlockTransfer::SendingTransferState : public State
{
public:
    using State::State;

    const char *name() const override { return "SendingTransferState"; }
    void onBlockTxResponse(quint64 pendingBlocks) override
    {
        // The device's bitmap replaces the host's view completely, so a block whose bit is still
        // set is simply sent again. An empty bitmap ends the write.
        m_transfer->m_pendingBlocks = pendingBlocks;
        m_transfer->m_acknowledged = true;
        if (!m_transfer->blocksLeft())
            m_transfer->finish();
        else
            m_transfer->sendBlock(m_transfer->nextBlock());
    }
    // Before the first acknowledge the bitmap is zero, which blockProgress() would report as
    // complete.
    double progress() const override { return m_transfer->m_acknowledged ? blockProgress() : 0.0; }
};

class BlockTransfer::ReceivingTransferState : public State
{
public:
    using State::State;

    const char *name() const override { return "ReceivingTransferState"; }
    void handleBlockData(const QByteArray &msg) override { m_transfer->storeBlock(msg); }
    double progress() const override { return blockProgress(); }
};

class BlockTransfer::FinishedTransferState : public State
{
public:
    using State::State;

    const char *name() const override { return "FinishedTransferState"; }
    bool isFinished() const override { return true; }
    double progress() const override { return 1.0; }
};

BlockTransfer::BlockTransfer(const DeviceCommand &cmd, AbstractDataExchanger *transport, AbstractDEProtocol *engine)
    : m_cmd(cmd)
    , m_data(cmd.payload)
    , m_transport(transport)
    , m_engine(engine)
    , m_nBlocks(blockCount(cmd.payload.size()))
{
    // A command without a header counts as a write. For a read, the block count computed above is
    // only provisional and startReceiving() replaces it.
    if (isRequest())
        m_state = std::make_shared<InitialTransferState>(this);
    else
        m_state = std::make_shared<SendingTransferState>(this);
}

BlockTransfer::~BlockTransfer() = default;

void BlockTransfer::handleBlockTxResponse(const tBlockTxResponse &response)
{
    // The local shared pointer keeps the state alive during the call: the handler may reach
    // setState(), which drops the transfer's own reference to the object whose method is still
    // running.
    const auto state = m_state;
    state->onBlockTxResponse(response.pendingBlocks);
}

void BlockTransfer::handleBlockData(const QByteArray &msg)
{
    const auto state = m_state;
    state->handleBlockData(msg);
}

bool BlockTransfer::repeatLastMsg()
{
    if (m_lastMsg.isEmpty())
        return false;
    sendData(m_lastMsg);
    return true;
}

bool BlockTransfer::verifySeqNo(quint16 seqNo) const
{
    if (m_cmd.header && m_cmd.header->seqNo() == seqNo)
        return true;
    qWarning() << "BlockTransfer: Checksum mismatch";
    return false;
}

bool BlockTransfer::finished() const
{
    return m_state->isFinished();
}

double BlockTransfer::progress() const
{
    return m_state->progress();
}

bool BlockTransfer::isRequest() const
{
    return m_cmd.header && m_cmd.header->isRequest();
}

void BlockTransfer::sendData(const QByteArray &msg)
{
    // Only a message the transport accepted becomes the one to repeat; after a failed send the
    // previous message stays in place.
    if (m_transport->sendDataForProtocol(m_engine, msg))
        m_lastMsg = msg;
    else
        qCritical() << "sendData called while udpSocket unavailable.";
}

void BlockTransfer::sendAck()
{
    sendData(tBlockTxResponse {m_pendingBlocks}.toByteArray());
}

void BlockTransfer::startReceiving()
{
    // The highest set bit gives the block count: a bitmap of 0x7 has 61 leading zeros, so 64 - 61
    // = 3 blocks and a buffer of 1512 bytes. Zero is handled apart and finishes the read with no
    // data.
    m_nBlocks = m_pendingBlocks ? 64 - qCountLeadingZeroBits(m_pendingBlocks) : 0;
    if (m_nBlocks > 0) {
        m_data = QByteArray(m_nBlocks * BlockSize, '\0');
        setState(std::make_shared<ReceivingTransferState>(this));
    } else {
        m_data.clear();
        setState(std::make_shared<FinishedTransferState>(this));
    }
    // The echo of the bitmap tells the device to start.
    sendAck();
}

void BlockTransfer::sendBlock(int index)
{
    QByteArray msg = BlockTxHeader;
    // The index fills the eighth byte, directly after the 7-byte marker, which is where
    // storeBlock() reads it on the receiving side.
    msg.append(char(index));
    msg.append(getBlock(index));
    sendData(msg);
}

void BlockTransfer::storeBlock(const QByteArray &msg)
{
    if (msg.size() < BlockDataOffset) {
        qWarning().noquote() << "Ignoring block-data message of" << msg.size() << "bytes from" << hostText();
        return;
    }
    // Read as unsigned, so a byte of 0x80 or more becomes a large index that the next check
    // rejects rather than a negative offset.
    const int index = quint8(msg.at(BlockDataOffset - 1));
    const int size = msg.size() - BlockDataOffset;
    if (index >= m_nBlocks) {
        qWarning().noquote() << "Ignoring block" << index << "from" << hostText() << ": only" << m_nBlocks
                             << "blocks were announced.";
        return;
    }
    if (size > BlockSize) {
        qWarning().noquote() << "Ignoring block" << index << "of" << size << "bytes from" << hostText() << "(at most"
                             << BlockSize << ").";
        return;
    }
    if (index + 1 == m_nBlocks) {
        // The last block ends the data; the buffer is trimmed to it once. A repeat (the device missed our
        // acknowledge) only gets the acknowledge again.
        if (m_lastBlockReceived) {
            qWarning().noquote() << "Ignoring repeated last block from" << hostText();
            sendAck();
            return;
        }
        m_lastBlockReceived = true;
        // With 3 blocks and a last one of 100 bytes, the data ends at 2 * 504 + 100 = 1108.
        // Earlier blocks that are still pending fit, since they all lie below 1008.
        m_data.resize((m_nBlocks - 1) * BlockSize + size);
    } else if (size != BlockSize) {
        qWarning() << "Received block with unexpected size:" << size << "(expected" << BlockSize << ")";
    }
    // The index and size checks above, together with the resize for the last block, keep this copy
    // inside the buffer. An empty last block copies nothing.
    if (size > 0)
        std::memcpy(m_data.data() + index * BlockSize, msg.constData() + BlockDataOffset, size_t(size));
    tickOffReceivedPackage(index);
}

int BlockTransfer::nextBlock() const
{
    return int(qCountTrailingZeroBits(m_pendingBlocks));
}

QByteArray BlockTransfer::getBlock(int index) const
{
    // mid() clips at the end of the payload: 1000 bytes give blocks of 504 and 496, and an index
    // past the data gives an empty block.
    return m_data.mid(index * BlockSize, BlockSize);
}

void BlockTransfer::tickOffReceivedPackage(int index)
{
    // The index is below m_nBlocks, hence below 64, so the 64-bit shift is defined. Clearing bit 1
    // of 0x7 leaves 0x5, and clearing a bit that is already clear changes nothing.
    m_pendingBlocks &= ~(quint64(1) << index);
    // Acknowledged before the finish check, so the device also receives the empty bitmap that ends
    // the read.
    sendAck();
    if (!blocksLeft())
        finish();
}

void BlockTransfer::finish()
{
    setState(std::make_shared<FinishedTransferState>(this));
}

void BlockTransfer::setState(std::shared_ptr<State> state)
{
    m_state = std::move(state);
}

QString BlockTransfer::hostText() const
{
    return m_cmd.connectionInfo.hostAddress.toString();
}
