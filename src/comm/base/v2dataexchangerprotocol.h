#pragma once

#include "comm/base/abstractdeprotocol.h"
#include "comm/base/basicheader.h"

#include <memory>

// The protocol engine of a second-generation device. Besides the base's queueing and matching it parses the
// device's packets, lets the device stretch the answer time-out with wait messages, and moves payloads in blocks
// of up to 512 bytes in either direction:
//
// write: command (EXP|BLS, total size, body) -> device requests block 0, 1, ... -> host sends each -> device
//        requests block nBlocks -> device's final answer completes the command;
// read:  command (EXP|REQ) -> device announces the total size (BLS) -> host requests block 0, 1, ... -> device
//        sends each -> host's request for block nBlocks (without EXP) closes the transfer and completes the
//        command with the data, provided it has the announced size.
//
// Wait messages and block traffic count only for the command in flight (by sequence number); those of commands
// that have ended are dropped.
class V2DataExchangerProtocol : public AbstractDEProtocol
{
    Q_OBJECT

public:
    static constexpr int DefaultAnswerTimeout_ms = 500;
    static constexpr int WaitUnit_ms = 10;
    static constexpr int BlockSize = tV2BlockMsg::MaxBlockData;

    V2DataExchangerProtocol(AbstractDataExchanger *exchanger, QObject *parent);
    ~V2DataExchangerProtocol() override;

    AbstractHeader::ProtocolVersion protocolVersion() const override { return AbstractHeader::V2; }
    int currentTimeout_ms() const override { return m_currentTimeout_ms; }

    // The answer time-out that every packet without a wait request restores.
    void setAnswerTimeout(int ms);
    int answerTimeout() const { return m_answerTimeout_ms; }

protected:
    void initiateBlockTransfer(const DeviceCommand &cmd) override;
    void resetBlockTransfer() override;
    AbstractHeaderPtr processIncomingDataInternal(const QByteArray &bytes) override;
    QByteArray blockTransferData(quint16 seqNo) const override;
    bool abortCmdInProgress() override;
    bool resendLastBlockIfApplicable() override;
    bool readyToReport(const AbstractHeaderPtr &header) const override;
    void prepareWholeResend() override;

private:
    class BlockTransferState;
    class NoTransferState;
    class SendingTransferState;
    class ReceivingTransferState;
    class FinishedTransferState;

    BasicHeader currentCmdBasicHeader() const;
    void sendBlock();
    void sendAck();
    void sendCancel();
    void sendData(const QByteArray &bytes);
    void finishTransfer(bool received);
    void setState(std::shared_ptr<BlockTransferState> state);
    // blockNo / nBlocks, 0 while the number of blocks is not known, never outside [0, 1].
    double transferProgress() const;
    // Ends a read whose data do not have the announced size; complete tells whether all blocks have arrived.
    bool checkReceivedSize(bool complete);
    void handleWait(const BasicHeader &header);

    QByteArray m_transferData;
    int m_blockNo = 0;
    int m_nBlocks = -1;
    // The total size a read announced, -1 before.
    qint64 m_announcedSize = -1;
    // The read's command went out again after its start: the device may answer it by starting the read over.
    bool m_readMayStartOver = false;
    int m_answerTimeout_ms = DefaultAnswerTimeout_ms;
    int m_currentTimeout_ms = DefaultAnswerTimeout_ms;
    // Shared so that a state whose own call replaces it lives until that call returns.
    std::shared_ptr<BlockTransferState> m_state;
};
