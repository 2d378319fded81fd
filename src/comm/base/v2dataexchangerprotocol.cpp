/*
 * Runs the block traffic of the command in flight as a small state machine: no transfer, sending,
 * receiving and finished. processIncomingDataInternal checks a packet, handles waits and transfer
 * starts, passes block messages to the current state, and finishes the transfer once m_blockNo
 * reaches m_nBlocks. The states keep no transfer data of their own but work on the engine's
 * m_blockNo, m_nBlocks, m_announcedSize and m_transferData. These fields stay valid after the
 * finish, so that data can be fetched and a request repeated, until resetBlockTransfer clears
 * them.
 */
#include "comm/base/v2dataexchangerprotocol.h"

#include "comm/base/abstractdataexchanger.h"
#include "comm/base/commandheadertype.h"

#include <QDebug>
#include <QtEndian>

#include <algorithm>

namespace {
// Does not check bounds; the caller must have made sure that offset + 2 bytes exist.
quint16 readU16(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

quint32 readU32(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}
} // namespace

// What the engine does with block traffic depends on the transfer under way.
class V2DataExchangerProtocol::BlockTransferState
{
public:
    explicit BlockTransferState(V2DataExchangerProtocol *engine)
        : m_engine(engine)
    {
    }
    virtual ~BlockTransferState() = default;

    // msgData: the message data of a block message, starting with its tV2BlockMsg.
    virtual void handleBlock(const QByteArray &msgData) = 0;
    // The defaults suit a state without a running transfer: there is nothing to cancel and no data
    // to hand out.
    virtual bool abort() { return false; }
    virtual void resendBlock() { }
    virtual bool hasReceivedData() const { return false; }
    virtual bool acceptsNewTransfer() const { return false; }
    // Stays empty for a finished transfer, so a further packet that finds m_blockNo equal to
    // m_nBlocks changes no state.
    virtual void finish() { }

protected:
    // Block messages start with their tV2BlockMsg; one without cannot be used.
    bool hasBlockRecord(const QByteArray &msgData) const
    {
        if (msgData.size() >= tV2BlockMsg::Size)
            return true;
        qWarning().noquote() << "tBlock Request missing in message from" << m_engine->uniqueIdText();
        return false;
    }

    // Not owned. The engine holds the state, so the pointer stays valid as long as the engine
    // does.
    V2DataExchangerProtocol *m_engine;
};

class V2DataExchangerProtocol::NoTransferState : public BlockTransferState
{
public:
    using BlockTransferState::BlockTransferState;

    void handleBlock(const QByteArray &) override
    {
        qWarning().noquote() << "Received BlockData from" << m_engine->uniqueIdText()
                             << "in NoTransferState. Ignoring.";
    }
    bool acceptsNewTransfer() const override { return true; }
};

class V2DataExchangerProtocol::SendingTransferState : public BlockTransferState
{
public:
    using BlockTransferState::BlockTransferState;

    // A block request of the device.
    void handleBlock(const QByteArray &msgData) override
    {
        if (!hasBlockRecord(msgData))
            return;
        const int requested = readU16(msgData, 0);
        // Only the next block in order is accepted. m_blockNo starts at -1, so the first valid
        // request is for block 0; a repeated request for 0 is then ignored.
        if (requested != m_engine->m_blockNo + 1) {
            qDebug().noquote() << "Received block request from" << m_engine->uniqueIdText() << "for blockNo"
                               << requested << ", but we are at" << m_engine->m_blockNo << "Ignoring.";
            return;
        }
        // Must be set before sendBlock, which takes the block to send from m_blockNo.
        m_engine->m_blockNo = requested;
        m_engine->reportProgress(m_engine->transferProgress());
        // With two blocks, requests 0 and 1 are answered with data. Request 2 only moves m_blockNo
        // to m_nBlocks, which makes processIncomingDataInternal finish the transfer.
        if (m_engine->m_blockNo < m_engine->m_nBlocks)
            m_engine->sendBlock();
    }

    // Once the device has asked for the last block it may already be storing the data: too late to stop.
    bool abort() override
    {
        // With three blocks an abort works while m_blockNo is -1, 0 or 1 and is refused from 2 on.
        // A single block can be aborted only before it has been requested.
        if (m_engine->m_blockNo >= m_engine->m_nBlocks - 1)
            return false;
        m_engine->sendCancel();
        m_engine->resetBlockTransfer();
        return true;
    }

    void resendBlock() override { m_engine->sendBlock(); }
    void finish() override { m_engine->finishTransfer(false); }
};

class V2DataExchangerProtocol::ReceivingTransferState : public BlockTransferState
{
public:
    using BlockTransferState::BlockTransferState;

    // A block of data from the device.
    void handleBlock(const QByteArray &msgData) override
    {
        if (!hasBlockRecord(msgData))
            return;
        const int blockNo = readU16(msgData, 0);
        const int nBlocks = readU16(msgData, 2);
        const int dataSize = msgData.size() - tV2BlockMsg::Size;
        // An oversized block is not stored and m_blockNo stays, so the sendAck at the end asks for
        // the same block again. A block with the wrong number is treated alike.
        if (dataSize > BlockSize) {
            qWarning().noquote() << "Ignoring block of" << dataSize << "bytes from" << m_engine->uniqueIdText()
                                 << "(at most" << BlockSize << "). Repeating request.";
        } else if (blockNo == m_engine->m_blockNo) {
            if (m_engine->m_nBlocks >= 0 && m_engine->m_nBlocks != nBlocks)
                qDebug().noquote() << "nBlocks changed during block transfer from" << m_engine->uniqueIdText() << ":"
                                   << m_engine->m_nBlocks << "->" << nBlocks;
            // The latest count wins, and the end of the transfer is measured against it.
            m_engine->m_nBlocks = nBlocks;
            m_engine->m_transferData.append(msgData.constData() + tV2BlockMsg::Size, dataSize);
            // A failed check has already ended the command, so no further block may be requested
            // for it.
            if (!m_engine->checkReceivedSize(false))
                return;
            // Advanced before sendAck, which requests the block in m_blockNo. After block 1 of 2
            // it requests block 2, which does not exist and thereby closes the transfer.
            m_engine->m_blockNo = blockNo + 1;
            m_engine->reportProgress(m_engine->transferProgress());
        } else {
            qDebug().noquote() << "Received tBlock from" << m_engine->uniqueIdText() << "indexed as blockNo" << blockNo
                               << ", but I need blockNo" << m_engine->m_blockNo << ". Repeating request.";
        }
        m_engine->sendAck();
    }

    bool abort() override
    {
        m_engine->sendCancel();
        m_engine->resetBlockTransfer();
        return true;
    }

    void finish() override { m_engine->finishTransfer(true); }
};

// Keeps the direction of the finished transfer, because only a read has data to deliver and a
// closing request to repeat.
class V2DataExchangerProtocol::FinishedTransferState : public BlockTransferState
{
public:
    FinishedTransferState(V2DataExchangerProtocol *engine, bool received)
        : BlockTransferState(engine)
        , m_received(received)
    {
    }

    void handleBlock(const QByteArray &msgData) override
    {
        if (!m_received) {
            qWarning().noquote() << "Received BlockData from" << m_engine->uniqueIdText()
                                 << "in FinishedTransferState (Sending). Ignoring.";
            return;
        }
        if (!hasBlockRecord(msgData))
            return;
        qDebug().noquote() << "Received tBlock from" << m_engine->uniqueIdText() << "indexed as blockNo"
                           << readU16(msgData, 0) << ", although transfer is finished. Repeating last ACK.";
        // m_blockNo still equals m_nBlocks, so this sends the closing request again in case the
        // device missed it.
        m_engine->sendAck();
    }

    bool hasReceivedData() const override { return m_received; }

private:
    bool m_received;
};

V2DataExchangerProtocol::V2DataExchangerProtocol(AbstractDataExchanger *exchanger, QObject *parent)
    : AbstractDEProtocol(exchanger, parent)
    , m_state(std::make_shared<NoTransferState>(this))
{
}

V2DataExchangerProtocol::~V2DataExchangerProtocol() = default;

// Takes effect at once and also replaces a wait the device has asked for.
void V2DataExchangerProtocol::setAnswerTimeout(int ms)
{
    m_answerTimeout_ms = ms;
    m_currentTimeout_ms = ms;
}

// Splits the payload by rounding up: 1024 bytes give 1023 / 512 + 1 = 2 blocks and 1100 bytes give
// 3. For an empty payload -1 / 512 is 0 in integer division, which leaves 1.
void V2DataExchangerProtocol::initiateBlockTransfer(const DeviceCommand &cmd)
{
    m_transferData = cmd.payload;
    // An empty payload still travels as one block without data.
    m_nBlocks = (m_transferData.size() - 1) / BlockSize + 1;
    m_blockNo = -1;
    // Without an announced size checkReceivedSize accepts everything, as it must for a write.
    m_announcedSize = -1;
    setState(std::make_shared<SendingTransferState>(this));
}

void V2DataExchangerProtocol::resetBlockTransfer()
{
    setState(std::make_shared<NoTransferState>(this));
    // 0 and -1 differ on purpose of the finish test in processIncomingDataInternal, which must not
    // match while no transfer runs. A read relies on the 0 to request its first block.
    m_blockNo = 0;
    m_nBlocks = -1;
    m_announcedSize = -1;
    m_readMayStartOver = false;
    m_transferData.clear();
    // A wait request belongs to the command that received it.
    m_currentTimeout_ms = m_answerTimeout_ms;
}

// Returns the header of a packet for further matching, or an empty pointer when the packet is
// unusable or its command ended while it was handled.
AbstractHeaderPtr V2DataExchangerProtocol::processIncomingDataInternal(const QByteArray &bytes)
{
    if (!hasBasicHeader(bytes)) {
        qWarning() << "Ignoring packet of" << bytes.size() << "bytes without BasicHeader";
        return {};
    }
    const auto header = QSharedPointer<BasicHeader>::create(bytes);
    const QByteArray msgData = header->msgData();
    qDebug().noquote() << "Incoming packet" << header->toString() << ", msgData:" << msgData.size() << "bytes";

    // Waits and block traffic of a command that is no longer in flight must not steer the current one.
    if (!isAwaitingAnswer(header->seqNo()))
        return header;
    if (header->isError() && msgData.size() < 4)
        qWarning().noquote() << "Rejection from" << uniqueIdText() << "carries no error code:" << header->toString();

    if (header->isFlagSet(BasicHeader::WAI)) {
        // handleWait reads bytes 0, 2 and 3 without checking the size itself.
        if (msgData.size() < 4) {
            qWarning() << "Ignoring WAI packet with" << msgData.size() << "bytes of message data from"
                       << uniqueIdText();
            return {};
        }
        handleWait(*header);
        return header;
    }

    // Restored only after the wait branch, since a wait of 0 ms keeps the time-out in force and an
    // earlier reset would lose it.
    m_currentTimeout_ms = m_answerTimeout_ms;
    const auto state = m_state;
    const bool startsTransfer = header->isFlagSet(BasicHeader::BLS);
    if (startsTransfer) {
        // A second start is accepted only for a read whose command went out again. A write never
        // gets there, because prepareWholeResend needs an announced size.
        const bool startsOver = !state->acceptsNewTransfer() && m_readMayStartOver;
        if (!state->acceptsNewTransfer() && !startsOver) {
            qWarning() << "Received StartBlockTx (BLS), but transfer is already in progress. Ignoring packet.";
            return header;
        }
        // Checked before the reset below, so a malformed start does not destroy the transfer under
        // way.
        if (msgData.size() < 4) {
            qWarning() << "Ignoring StartBlockTx (BLS) with" << msgData.size() << "bytes of message data from"
                       << uniqueIdText();
            return {};
        }
        if (startsOver) {
            qDebug().noquote() << "Read from" << uniqueIdText() << "starts over after its command was sent again";
            // Drops the blocks received so far and also clears m_readMayStartOver, so one resend
            // does not permit several restarts.
            resetBlockTransfer();
        }
        // Has to follow the reset, which sets the size to -1. The 64-bit member holds every
        // unsigned 32-bit size without turning negative.
        m_announcedSize = readU32(msgData, 0);
        // A read of 0 bytes has no blocks: m_nBlocks equals the m_blockNo of 0, so the finish test
        // below matches within this same packet.
        if (m_announcedSize == 0)
            m_nBlocks = 0;
        qDebug() << "Expecting transfer of" << m_announcedSize << "bytes";
        // A start that carries the first block already is answered by the request for the next one.
        if (!header->isFlagSet(BasicHeader::BLO))
            sendAck();
        setState(std::make_shared<ReceivingTransferState>(this));
    }
    if (header->isFlagSet(BasicHeader::BLO)) {
        // Fetched again because a start may just have installed the receiving state, while state
        // still refers to the former one.
        const auto blockState = m_state;
        // A start has the total size in its first four bytes, ahead of the block record.
        blockState->handleBlock(startsTransfer ? msgData.mid(4) : msgData);
        // The handler may have failed the command over its size, and the counters below would then
        // no longer belong to it.
        if (!isAwaitingAnswer(header->seqNo()))
            return {};
    }
    // Reached by a read once its last block is stored and by a write once the device requests the
    // block after the last.
    if (m_nBlocks == m_blockNo) {
        const auto finishingState = m_state;
        finishingState->finish();
        if (!checkReceivedSize(true))
            return {};
    }
    return header;
}

// The sequence number is not needed, as block traffic of other commands has been dropped before it
// could reach m_transferData.
QByteArray V2DataExchangerProtocol::blockTransferData(quint16) const
{
    return m_state->hasReceivedData() ? m_transferData : QByteArray();
}

// The local copy keeps the state alive, since a successful abort replaces m_state from within the
// call.
bool V2DataExchangerProtocol::abortCmdInProgress()
{
    const auto state = m_state;
    return state->abort();
}

bool V2DataExchangerProtocol::resendLastBlockIfApplicable()
{
    const auto state = m_state;
    state->resendBlock();
    return true;
}

// The packet with a read's last block completes the command even if its header is no final
// response.
bool V2DataExchangerProtocol::readyToReport(const AbstractHeaderPtr &header) const
{
    return header->isFinalResponse() || m_state->hasReceivedData();
}

void V2DataExchangerProtocol::prepareWholeResend()
{
    // Blocks of the first start are still taken until the device starts over; it may as well just be late.
    if (m_announcedSize >= 0)
        m_readMayStartOver = true;
}

// Returns a copy, so callers can change flags and payload without touching the command in flight.
BasicHeader V2DataExchangerProtocol::currentCmdBasicHeader() const
{
    const AbstractHeaderPtr &header = currentCmd().header;
    if (const auto *basic = dynamic_cast<const BasicHeader *>(header.data()))
        return *basic;
    return header ? BasicHeader(header->data()) : BasicHeader();
}

void V2DataExchangerProtocol::sendBlock()
{
    BasicHeader header = currentCmdBasicHeader();
    // BLS marks the start of a transfer with its total size, so the blocks that follow must not
    // carry it.
    header.setFlag(BasicHeader::BLS, false);
    // Block 2 starts at byte 1024, and mid shortens the last one: 1100 bytes leave 76 for it.
    // Before the first request m_blockNo is -1 and no data go along.
    const QByteArray block = m_blockNo >= 0 ? m_transferData.mid(m_blockNo * BlockSize, BlockSize) : QByteArray();
    header.setBlock({quint16(m_blockNo), quint16(m_nBlocks)}, block);
    qDebug().noquote() << QStringLiteral("Sending block (%1, %2):").arg(m_blockNo).arg(m_nBlocks) << header.toString()
                       << "block size:" << block.size();
    sendData(header.data());
}

// Names the block wanted next, not the one just received. While the number of blocks is unknown,
// the -1 goes out as 65535.
void V2DataExchangerProtocol::sendAck()
{
    BasicHeader header = currentCmdBasicHeader();
    header.setBlock({quint16(m_blockNo), quint16(m_nBlocks)}, QByteArray());
    qDebug().noquote() << QStringLiteral("Sending block request for (%1, %2):").arg(m_blockNo).arg(m_nBlocks)
                       << header.toString();
    sendData(header.data());
}

void V2DataExchangerProtocol::sendCancel()
{
    BasicHeader header = currentCmdBasicHeader();
    header.clearPayload();
    header.clearFlags();
    // Set after clearFlags, which would wipe it; the cancel carries no other flag.
    header.setFlag(BasicHeader::RES, true);
    qDebug() << "Sending cancel request.";
    sendData(header.data());
}

void V2DataExchangerProtocol::sendData(const QByteArray &bytes)
{
    if (!exchanger()->sendDataForProtocol(this, bytes))
        qCritical() << "sendData called while udpSocket unavailable.";
}

// Changes only the state; the data and counters remain for blockTransferData and a repeated
// request.
void V2DataExchangerProtocol::finishTransfer(bool received)
{
    setState(std::make_shared<FinishedTransferState>(this, received));
}

void V2DataExchangerProtocol::setState(std::shared_ptr<BlockTransferState> state)
{
    m_state = std::move(state);
}

double V2DataExchangerProtocol::transferProgress() const
{
    // Covers both the unknown count of -1 and an empty read, where the division would be by 0.
    if (m_nBlocks <= 0)
        return 0.0;
    // The clamp turns the -1 before the first requested block into 0; block 1 of 4 gives 0.25.
    return std::clamp(double(m_blockNo) / m_nBlocks, 0.0, 1.0);
}

// With 600 bytes announced, 512 pass as an intermediate state, 1024 fail at once, and at the end
// only exactly 600 pass.
bool V2DataExchangerProtocol::checkReceivedSize(bool complete)
{
    if (m_announcedSize < 0)
        return true;
    const qint64 received = m_transferData.size();
    if (complete ? received == m_announcedSize : received <= m_announcedSize)
        return true;
    qWarning().noquote() << "Block transfer from" << uniqueIdText() << "brought" << received << "bytes, but"
                         << m_announcedSize << "were announced. Failing" << currentCmd().toString();
    // The cancel must precede failCurrentCmd, because its header is built from the command in
    // flight. Once all blocks have arrived there is nothing left to cancel.
    if (!complete)
        sendCancel();
    failCurrentCmd();
    return false;
}

// Expects at least four bytes of message data. A field of 150 means 1500 ms, and the largest
// value, 65535, gives 655350 ms, which fits an int.
void V2DataExchangerProtocol::handleWait(const BasicHeader &header)
{
    const QByteArray msgData = header.msgData();
    const quint8 flags = quint8(msgData.at(0));
    if (flags != 0) {
        qDebug() << "Received WAI packet with unsupported flags" << flags;
        return;
    }
    const int wait_ms = WaitUnit_ms * readU16(msgData, 2);
    if (wait_ms == 0) {
        qDebug() << "WAI packet of 0 ms: keeping the timeout of" << m_currentTimeout_ms << "ms";
        return;
    }
    // Holds until the next packet without a wait for this command, or until the transfer is reset.
    m_currentTimeout_ms = wait_ms;
    qDebug() << "WAI packet: Setting timeout to" << m_currentTimeout_ms << "ms";
    reportProgress(transferProgress());
}
