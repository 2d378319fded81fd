#pragma once

#include "comm/base/abstractheader.h"
#include "comm/base/devicecommand.h"

#include <QByteArray>
#include <QList>
#include <QObject>

class AbstractDataExchanger;
class QTimer;

// The generation-independent part of the protocol engine of one device. It queues the commands given to it,
// keeps exactly one in flight, times it out and resends it, matches answers to it by sequence number alone, and
// watches the connection. Parsing, block transfers and the answer time-out come from the subclasses.
//
// A command is in flight exactly while the command timer runs (isBusy). It ends once: with its answer, given up
// after the last resend, aborted, or on the connection watchdog; answers that arrive after that are dropped.
// The engine sends through its transport's AbstractDataExchanger and reports to the transport through signals.
class AbstractDEProtocol : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultConnectionTimeout_ms = 5000;
    static constexpr int DefaultMaxResends = 3;
    static constexpr quint32 UnknownUniqueId = 0xFFFFFFFF;

    // The connection watchdog starts at once: an engine that hears nothing reports itself offline once.
    AbstractDEProtocol(AbstractDataExchanger *exchanger, QObject *parent);
    ~AbstractDEProtocol() override;

    virtual AbstractHeader::ProtocolVersion protocolVersion() const = 0;
    // The answer time-out that applies now.
    virtual int currentTimeout_ms() const = 0;

    // Appends the command; an idle engine sends it at once.
    void enqueue(const DeviceCommand &cmd);
    // Removes this very command from the queue silently, or aborts it in flight where the protocol can; another
    // sender's command with the same numbers stays.
    void cancelCmd(const DeviceCommand &cmd);
    // One received packet of this device. Every packet counts as a sign of life.
    void processIncomingData(const QByteArray &bytes);
    // The transport saw this device answer a ping. False when the answer came from another device than before.
    bool notifyPing(quint32 uniqueId);
    bool isBusy() const;
    int queuedCount() const { return m_queue.size(); }
    quint32 uniqueId() const { return m_uniqueId; }

    // Links that report their own loss (serial lines) need no watchdog.
    void disableConnectionTimeout();
    bool isConnectionTimeoutEnabled() const { return m_connectionTimeoutEnabled; }
    void setConnectionTimeout(int ms);
    int connectionTimeout() const { return m_connectionTimeout_ms; }
    // Resends of an unanswered command before it is given up.
    void setMaxResends(int maxResends);
    int maxResends() const { return m_maxResends; }

    // Reports the command in flight and every waiting one as timed out, without any signal of its own. The
    // transport calls it before it deletes the engine.
    void prepareForDeletion();

signals:
    // The first valid unique id was seen.
    void newProtocolStarted(AbstractDEProtocol *proto, quint32 uniqueId, int version);
    void onlineStateChanged(AbstractDEProtocol *proto, quint32 uniqueId, int version, bool isOnline);
    // Progress of a long command, 0.0 to 1.0.
    void cmdProgressed(const DeviceCommand &cmd, double progress);
    // data: what a block transfer read with the answer, empty otherwise.
    void receivedResponse(const DeviceCommand &cmd, AbstractHeaderPtr header, QByteArray data);

protected:
    // Prepares the block transfer of a command that is about to be sent. May throw BlockTransferFailed when the
    // protocol cannot carry the command: it is then given up at once without being sent.
    virtual void initiateBlockTransfer(const DeviceCommand &cmd) = 0;
    virtual void resetBlockTransfer() = 0;
    // Parses received bytes; null when they were consumed (block traffic) or not recognised.
    virtual AbstractHeaderPtr processIncomingDataInternal(const QByteArray &bytes) = 0;
    virtual QByteArray blockTransferData(quint16 seqNo) const = 0;
    // Tries to abort the command in flight; the base cannot.
    virtual bool abortCmdInProgress();
    // Resends the last block-transfer message of a command with the block flag; true when that takes the place of
    // resending the whole command. May throw BlockTransferFailed, which gives the command up at once.
    virtual bool resendLastBlockIfApplicable() = 0;
    // Whether a received header completes the command in flight.
    virtual bool readyToReport(const AbstractHeaderPtr &header) const = 0;
    // The command in flight is about to go out again whole.
    virtual void prepareWholeResend() { }

    void proceedIfPossible();
    void allowToProceed();
    void resetCmdTimeout();
    // Every sign of progress renews the time-out of the command in flight.
    void reportProgress(double progress);
    // The sign-of-life step even while the device's unique id is unknown.
    void reportSignOfLife();
    // The command in flight times out at once, without further resends.
    void forceCmdTimeout();
    bool checkUniqueId(quint32 id);
    void reportResponse(const AbstractHeaderPtr &header);
    void proceedToNextCmd();
    void sendCmd(const DeviceCommand &cmd);
    void resendLastPackage();
    // Gives the command in flight up as if its last resend had expired, for a failure the subclass found.
    void failCurrentCmd();

    // The command in flight, or the last one sent.
    const DeviceCommand &currentCmd() const { return m_currentCmd; }
    // A command is in flight and carries this sequence number.
    bool isAwaitingAnswer(quint16 seqNo) const;
    AbstractDataExchanger *exchanger() const { return m_exchanger; }
    QString uniqueIdText() const;

private slots:
    void onCmdTimeout();
    void onConnectionTimeout();

private:
    void signOfLife();
    // Ends the command in flight without reporting it.
    void endCurrentCmd();
    void giveUpCurrentCmd();

    AbstractDataExchanger *m_exchanger;
    QList<DeviceCommand> m_queue;
    DeviceCommand m_currentCmd;
    QTimer *m_cmdTimer;
    QTimer *m_connectionTimer;
    quint32 m_uniqueId = UnknownUniqueId;
    bool m_connectionTimeoutEnabled = true;
    int m_resendCount = 0;
    int m_connectionTimeout_ms = DefaultConnectionTimeout_ms;
    int m_maxResends = DefaultMaxResends;
};
