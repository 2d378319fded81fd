/*
 * Sorts incoming packets by header type: responses go back to the caller as header objects, while
 * block acknowledges and data blocks go to the BlockTransfer that initiateBlockTransfer created.
 * Block traffic yields an empty pointer and acts only through the transfer and the progress
 * reported for it. m_blockTransfer is null before a transfer starts and after a reset, and block
 * packets arriving then are logged and dropped. m_lastProgress belongs to the same transfer and is
 * zeroed together with it.
 */
#include "comm/base/v1dataexchangerprotocol.h"

#include "comm/base/commandheadertype.h"
#include "comm/base/responseheader.h"
#include "preset/qelexception.h"

#include <QDebug>

namespace {
void warnIfNotOneRecord(const QByteArray &bytes)
{
    if (bytes.size() != ResponseHeader::Size)
        qWarning() << "Command size differs from the size of received data:" << ResponseHeader::Size << "vs."
                   << bytes.size();
}
} // namespace

V1DataExchangerProtocol::V1DataExchangerProtocol(AbstractDataExchanger *exchanger, QObject *parent)
    : AbstractDEProtocol(exchanger, parent)
{
}

V1DataExchangerProtocol::~V1DataExchangerProtocol() = default;

int V1DataExchangerProtocol::currentTimeout_ms() const
{
    const DeviceCommand &cmd = currentCmd();
    // The block time-out applies only between the first progress and the end of the transfer.
    // Before and after that the device owes an answer to the command itself, so the command's own
    // time-out counts.
    const bool transferring = m_blockTransfer && !m_blockTransfer->finished() && m_blockTransfer->progress() > 0.0;
    const int timeout = transferring ? cmd.blockTimeout_ms : cmd.cmdTimeout_ms;
    // A command without a time-out of its own would be resent in a busy loop.
    return timeout > 0 ? timeout : DeviceCommand::DefaultTimeout_ms;
}

bool V1DataExchangerProtocol::fitsBlockTransfer(const DeviceCommand &cmd)
{
    // Only a block transfer that is not a request carries the payload to the device, so only that
    // case is measured against the limit.
    const bool writes = cmd.header && cmd.header->isBlockTransfer() && !cmd.header->isRequest();
    return !writes || BlockTransfer::fitsPayload(cmd.payload.size());
}

void V1DataExchangerProtocol::initiateBlockTransfer(const DeviceCommand &cmd)
{
    // Checked before anything is replaced, so a refused command leaves the members as they were.
    if (!fitsBlockTransfer(cmd)) {
        throw BlockTransferFailed(QStringLiteral("Payload of %1 bytes exceeds the %2 bytes of a block transfer. "
                                                 "Refusing %3")
                                      .arg(cmd.payload.size())
                                      .arg(BlockTransfer::MaxBlocks * BlockTransfer::BlockSize - 1)
                                      .arg(cmd.toString()));
    }
    m_blockTransfer = std::make_unique<BlockTransfer>(cmd, exchanger(), this);
    m_lastProgress = 0.0;
}

void V1DataExchangerProtocol::resetBlockTransfer()
{
    m_blockTransfer.reset();
    m_lastProgress = 0.0;
}

AbstractHeaderPtr V1DataExchangerProtocol::processIncomingDataInternal(const QByteArray &bytes)
{
    switch (determineCommandHeaderType(bytes)) {
    case HeaderTypeCommand:
        qWarning() << "Received cmdHeader. Not supported.";
        return {};
    case HeaderTypeResponse:
        warnIfNotOneRecord(bytes);
        return AbstractHeaderPtr(new ResponseHeader(bytes));
    case HeaderTypeBlockTxResponse:
        warnIfNotOneRecord(bytes);
        // Bytes beyond the record are cut off, so an overlong packet is still evaluated after the
        // warning.
        processBlockTxResponse(tBlockTxResponse::fromByteArray(bytes.left(tBlockTxResponse::Size)));
        return {};
    case HeaderTypeBlockData:
        processBlockData(bytes);
        return {};
    default:
        qWarning() << "Failed to determine header type of received data."
                   << "Ignoring block of size:" << bytes.size();
        return {};
    }
}

// Returns an empty array without a transfer, before its end, or when seqNo does not match the
// transfer's number.
QByteArray V1DataExchangerProtocol::blockTransferData(quint16 seqNo) const
{
    if (!m_blockTransfer)
        return QByteArray();
    if (!m_blockTransfer->finished()) {
        qWarning() << "Attempt to access blockTransferData, but block transfer isn't finished yet.";
        return QByteArray();
    }
    if (!m_blockTransfer->verifySeqNo(seqNo)) {
        qWarning() << "Attempt to access blockTranferData, but checksum doesn't match";
        return QByteArray();
    }
    return m_blockTransfer->data();
}

bool V1DataExchangerProtocol::resendLastBlockIfApplicable()
{
    return m_blockTransfer && m_blockTransfer->repeatLastMsg();
}

bool V1DataExchangerProtocol::readyToReport(const AbstractHeaderPtr &header) const
{
    return header->isFinalResponse();
}

void V1DataExchangerProtocol::processBlockTxResponse(const tBlockTxResponse &response)
{
    if (!m_blockTransfer) {
        qWarning() << "Received BlockTxResponse, but no BlockTransfer going on here.";
        return;
    }
    m_blockTransfer->handleBlockTxResponse(response);
    reportIfAnyProgress();
}

void V1DataExchangerProtocol::processBlockData(const QByteArray &msg)
{
    if (!m_blockTransfer) {
        qWarning() << "Received BlockData, but no BlockTransfer going on here.";
        return;
    }
    m_blockTransfer->handleBlockData(msg);
    reportIfAnyProgress();
}

// Needs a transfer; both callers have tested for one. Progress values of 0.25, 0.25 and 0.5 lead
// to two reports, since the repeated value does not exceed m_lastProgress.
void V1DataExchangerProtocol::reportIfAnyProgress()
{
    const double progress = m_blockTransfer->progress();
    if (progress > m_lastProgress) {
        m_lastProgress = progress;
        reportProgress(progress);
    }
}
