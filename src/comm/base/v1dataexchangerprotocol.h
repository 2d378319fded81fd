#pragma once

#include "comm/base/abstractdeprotocol.h"
#include "comm/base/blocktransfer.h"

#include <memory>

// The protocol engine of a first-generation network device. Besides the base's queueing and matching it sorts the
// device's packets into answers, block acknowledges and blocks of data, and drives the block transfer of the
// command in flight. The answer time-out is the command's own, or its block time-out once a transfer makes
// progress. A command in flight cannot be aborted in this generation.
class V1DataExchangerProtocol : public AbstractDEProtocol
{
    Q_OBJECT

public:
    V1DataExchangerProtocol(AbstractDataExchanger *exchanger, QObject *parent);
    ~V1DataExchangerProtocol() override;

    AbstractHeader::ProtocolVersion protocolVersion() const override { return AbstractHeader::V1; }
    int currentTimeout_ms() const override;

    // Whether the block transfer can carry the command's payload; a command that needs no transfer always fits.
    static bool fitsBlockTransfer(const DeviceCommand &cmd);

protected:
    // Throws BlockTransferFailed for a payload that does not fit.
    void initiateBlockTransfer(const DeviceCommand &cmd) override;
    void resetBlockTransfer() override;
    AbstractHeaderPtr processIncomingDataInternal(const QByteArray &bytes) override;
    QByteArray blockTransferData(quint16 seqNo) const override;
    bool resendLastBlockIfApplicable() override;
    bool readyToReport(const AbstractHeaderPtr &header) const override;

private:
    void processBlockTxResponse(const tBlockTxResponse &response);
    void processBlockData(const QByteArray &msg);
    // Progress is reported only when it grows.
    void reportIfAnyProgress();

    std::unique_ptr<BlockTransfer> m_blockTransfer;
    double m_lastProgress = 0.0;
};
