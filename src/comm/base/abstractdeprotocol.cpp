/*
 * Runs one device's command queue on two single-shot timers, one for the command in flight and one
 * watching the connection. A queued command goes through proceedIfPossible to proceedToNextCmd,
 * which arms the command timer and sends; received bytes go through processIncomingData to
 * reportResponse, which ends the command, emits the answer and starts the next. An expired command
 * timer leads to a resend or to giving up. Because isBusy is read from that timer, starting or
 * stopping it is what occupies or frees the engine.
 */
#include "comm/base/abstractdeprotocol.h"

#include "comm/base/abstractdataexchanger.h"
#include "comm/base/hexid.h"
#include "preset/qelexception.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace {
// A command that is given up without resends still leaves the event loop one turn.
constexpr int ForcedTimeout_ms = 1;
} // namespace

AbstractDEProtocol::AbstractDEProtocol(AbstractDataExchanger *exchanger, QObject *parent)
    : QObject(parent)
    , m_exchanger(exchanger)
    , m_cmdTimer(new QTimer(this))
    , m_connectionTimer(new QTimer(this))
{
    // Queued signal connections can carry these types only once they are registered.
    qRegisterMetaType<AbstractDEProtocol *>("AbstractDEProtocol*");
    qRegisterMetaType<DeviceCommand>("DeviceCommand");
    qRegisterMetaType<AbstractHeaderPtr>("AbstractHeaderPtr");

    m_cmdTimer->setSingleShot(true);
    connect(m_cmdTimer, &QTimer::timeout, this, &AbstractDEProtocol::onCmdTimeout);
    m_connectionTimer->setSingleShot(true);
    connect(m_connectionTimer, &QTimer::timeout, this, &AbstractDEProtocol::onConnectionTimeout);
    m_connectionTimer->start(m_connectionTimeout_ms);
}

AbstractDEProtocol::~AbstractDEProtocol() = default;

void AbstractDEProtocol::enqueue(const DeviceCommand &cmd)
{
    m_queue.append(cmd);
    proceedIfPossible();
}

void AbstractDEProtocol::cancelCmd(const DeviceCommand &cmd)
{
    const auto queued = std::find_if(m_queue.begin(), m_queue.end(),
                                     [&cmd](const DeviceCommand &waiting) { return waiting.isSameCommand(cmd); });
    if (queued != m_queue.end()) {
        // Copied because erase invalidates the iterator and the log line still needs the command.
        const DeviceCommand removed = *queued;
        m_queue.erase(queued);
        qDebug().noquote() << "Cancelled cmd seqNumber:"
                           << (removed.header ? QString::number(removed.seqNo(), 16) : QStringLiteral("-1"));
        return;
    }
    // m_currentCmd keeps its value after a command has ended, so the comparison means something
    // only while the engine is busy.
    if (!isBusy() || !cmd.isSameCommand(m_currentCmd))
        return;
    if (abortCmdInProgress()) {
        qDebug().noquote() << "Successfully aborted" << m_currentCmd.toString();
        endCurrentCmd();
        proceedIfPossible();
    } else {
        qDebug().noquote() << m_currentCmd.toString() << "could not be aborted.";
    }
}

void AbstractDEProtocol::processIncomingData(const QByteArray &bytes)
{
    AbstractHeaderPtr header;
    // An exception from parsing costs only this packet; the command in flight keeps its timer and
    // can still be answered.
    try {
        header = processIncomingDataInternal(bytes);
    } catch (const std::exception &e) {
        qWarning() << "Dropping packet of" << bytes.size() << "bytes from" << uniqueIdText() << ":" << e.what();
        header.reset();
    }
    // The id check comes first: when the id has changed it ends all pending commands, and the
    // packet is then not taken as an answer.
    if (header && checkUniqueId(header->uniqueId()) && readyToReport(header))
        reportResponse(header);
    // Packets that yielded no header, such as block traffic, get here too and renew the watchdog
    // once an id is known.
    if (m_uniqueId != UnknownUniqueId)
        signOfLife();
}

bool AbstractDEProtocol::notifyPing(quint32 uniqueId)
{
    const bool sameDevice = checkUniqueId(uniqueId);
    if (m_uniqueId != UnknownUniqueId)
        signOfLife();
    return sameDevice;
}

bool AbstractDEProtocol::isBusy() const
{
    return m_cmdTimer->isActive();
}

void AbstractDEProtocol::disableConnectionTimeout()
{
    // The flag matters as much as the stop, since the next sign of life would otherwise start the
    // timer again.
    m_connectionTimeoutEnabled = false;
    m_connectionTimer->stop();
}

void AbstractDEProtocol::setConnectionTimeout(int ms)
{
    m_connectionTimeout_ms = ms;
    // A stopped watchdog stays stopped; the new period then applies from its next start.
    if (m_connectionTimer->isActive())
        m_connectionTimer->start(ms);
}

void AbstractDEProtocol::setMaxResends(int maxResends)
{
    m_maxResends = std::max(0, maxResends);
}

void AbstractDEProtocol::prepareForDeletion()
{
    m_connectionTimer->stop();
    QList<DeviceCommand> pending;
    if (isBusy()) {
        pending.append(m_currentCmd);
        endCurrentCmd();
    }
    pending.append(m_queue);
    // Emptied before the transport is told, so a call back into the engine finds none of these
    // commands still waiting.
    m_queue.clear();
    for (const DeviceCommand &cmd : qAsConst(pending))
        m_exchanger->notifyTimeout(cmd);
}

bool AbstractDEProtocol::abortCmdInProgress()
{
    return false;
}

void AbstractDEProtocol::proceedIfPossible()
{
    if (!m_queue.isEmpty() && !isBusy())
        proceedToNextCmd();
}

void AbstractDEProtocol::allowToProceed()
{
    endCurrentCmd();
    proceedIfPossible();
}

void AbstractDEProtocol::resetCmdTimeout()
{
    // Progress also gives the command its full number of resends back.
    m_resendCount = 0;
    m_cmdTimer->start(currentTimeout_ms());
}

void AbstractDEProtocol::reportProgress(double progress)
{
    m_resendCount = 0;
    m_cmdTimer->start(currentTimeout_ms());
    emit cmdProgressed(m_currentCmd, progress);
}

void AbstractDEProtocol::reportSignOfLife()
{
    signOfLife();
}

void AbstractDEProtocol::forceCmdTimeout()
{
    // With the count already at the maximum, onCmdTimeout gives up instead of resending. Going
    // through the timer lets the caller return first and keeps the engine busy until then, so no
    // other command starts in between.
    m_resendCount = m_maxResends;
    m_cmdTimer->start(ForcedTimeout_ms);
}

bool AbstractDEProtocol::checkUniqueId(quint32 id)
{
    bool sameDevice = true;
    if (m_uniqueId != UnknownUniqueId && m_uniqueId != id) {
        qWarning().noquote() << "uniqueId changed from" << hexId(m_uniqueId) << "to" << hexId(id)
                             << ". It seems we're not talking to the device we addressed.";
        // The offline signal still carries the old id, which is replaced only below. With the
        // watchdog stopped, the next sign of life reports the device online under the new id.
        m_connectionTimer->stop();
        onConnectionTimeout();
        sameDevice = false;
    }
    // Emitted before m_uniqueId is set, so a directly connected listener must take the id from the
    // signal, not from uniqueId().
    if (id != UnknownUniqueId && m_uniqueId == UnknownUniqueId)
        emit newProtocolStarted(this, id, int(protocolVersion()));
    m_uniqueId = id;
    return sameDevice;
}

void AbstractDEProtocol::reportResponse(const AbstractHeaderPtr &header)
{
    if (isAwaitingAnswer(header->seqNo())) {
        qDebug().noquote() << "Reporting response for seqNo" << QString::number(header->seqNo(), 16);
        // Fetched before endCurrentCmd resets the block transfer it comes from.
        const QByteArray data = blockTransferData(header->seqNo());
        const DeviceCommand cmd = m_currentCmd;
        // The command has ended before anyone hears of it, so a listener that queues the next one finds the
        // engine idle.
        endCurrentCmd();
        emit receivedResponse(cmd, header, data);
        proceedIfPossible();
    } else if (header->msgType() != 0) {
        qDebug().noquote() << "Received an unasked response from" << uniqueIdText() << ","
                           << "seqNumber:" << header->seqNo() << "version:" << int(header->protocolVersion())
                           << "type:" << header->msgType();
    }
}

void AbstractDEProtocol::proceedToNextCmd()
{
    m_currentCmd = m_queue.takeFirst();
    m_resendCount = 0;
    m_exchanger->redetermineBestSocket(this, m_currentCmd);
    if (!m_exchanger->isReadyForComm(this)) {
        qWarning().noquote() << "Forcing timeout, not ready for" << m_currentCmd.connectionInfo.toString();
        forceCmdTimeout();
        return;
    }
    if (m_currentCmd.header && m_currentCmd.header->isBlockTransfer()) {
        try {
            initiateBlockTransfer(m_currentCmd);
        } catch (const BlockTransferFailed &e) {
            // Nothing has gone out: the device never hears of a command its protocol cannot carry.
            qWarning().noquote() << e.message();
            forceCmdTimeout();
            return;
        }
    }
    // The timer runs before the bytes leave, so that an answer arriving at once finds the command in flight.
    const int timeout = currentTimeout_ms();
    m_cmdTimer->start(timeout);
    // With a 5000 ms watchdog and a 20000 ms command time-out, the watchdog gets 20000 ms;
    // otherwise it would fire first and end the command early.
    if (timeout > m_connectionTimeout_ms && m_connectionTimeoutEnabled) {
        qDebug() << "Extending connection timeout to" << timeout / 1000 << "seconds";
        m_connectionTimer->start(timeout);
    }
    sendCmd(m_currentCmd);
}

void AbstractDEProtocol::sendCmd(const DeviceCommand &cmd)
{
    m_exchanger->sendDataForProtocol(this, cmd.header ? cmd.header->data() : QByteArray());
}

void AbstractDEProtocol::resendLastPackage()
{
    // The link may have gone since the last send.
    if (!m_exchanger->isReadyForComm(this)) {
        forceCmdTimeout();
        return;
    }
    // Restarted first: a resend may be answered before this returns.
    m_cmdTimer->start(currentTimeout_ms());
    bool resendWhole = true;
    if (m_currentCmd.header && m_currentCmd.header->isBlockTransfer()) {
        try {
            resendWhole = !resendLastBlockIfApplicable();
        } catch (const BlockTransferFailed &e) {
            qWarning().noquote() << e.message();
            forceCmdTimeout();
            return;
        }
    }
    qDebug() << "Resend: try #" << m_resendCount;
    if (resendWhole) {
        prepareWholeResend();
        sendCmd(m_currentCmd);
    }
}

void AbstractDEProtocol::failCurrentCmd()
{
    // Without this check an idle engine would report its last, already ended command a second
    // time.
    if (isBusy())
        giveUpCurrentCmd();
}

bool AbstractDEProtocol::isAwaitingAnswer(quint16 seqNo) const
{
    return isBusy() && m_currentCmd.header && m_currentCmd.header->seqNo() == seqNo;
}

QString AbstractDEProtocol::uniqueIdText() const
{
    return hexId(m_uniqueId);
}

void AbstractDEProtocol::onCmdTimeout()
{
    qDebug().noquote() << m_currentCmd.toString() << "timed out after" << m_cmdTimer->interval() << "ms.";
    // With 3 resends allowed, the counts 0, 1 and 2 each lead to a resend and 3 gives up, so an
    // unanswered command expires four times in all.
    const int previousResends = m_resendCount++;
    if (previousResends >= m_maxResends)
        giveUpCurrentCmd();
    else
        resendLastPackage();
}

// Also called by checkUniqueId when another device answers. Unlike giveUpCurrentCmd it ends the
// waiting commands as well, and it clears all state before the transport hears of them; the
// offline signal comes last.
void AbstractDEProtocol::onConnectionTimeout()
{
    qDebug() << "Connection timed out.";
    QList<DeviceCommand> pending;
    if (isBusy()) {
        pending.append(m_currentCmd);
        m_cmdTimer->stop();
    }
    pending.append(m_queue);
    m_queue.clear();
    m_resendCount = 0;
    resetBlockTransfer();
    for (const DeviceCommand &cmd : qAsConst(pending))
        m_exchanger->notifyTimeout(cmd);
    emit onlineStateChanged(this, m_uniqueId, int(protocolVersion()), false);
}

void AbstractDEProtocol::signOfLife()
{
    if (!m_connectionTimeoutEnabled)
        return;
    // An inactive watchdog means the device was reported offline, so this is the way back. The
    // timer runs from construction, so a first packet in time emits no online signal here.
    if (!m_connectionTimer->isActive())
        emit onlineStateChanged(this, m_uniqueId, int(protocolVersion()), true);
    // A command allowed to take longer than the watchdog (a device that asked for time) keeps it from firing.
    const int interval = isBusy() ? std::max(m_connectionTimeout_ms, currentTimeout_ms()) : m_connectionTimeout_ms;
    // Only ever lengthens the wait: with 15 s left of an extended period, an idle engine's 5 s
    // interval changes nothing.
    if (!m_connectionTimer->isActive() || m_connectionTimer->remainingTime() < interval)
        m_connectionTimer->start(interval);
}

void AbstractDEProtocol::endCurrentCmd()
{
    m_resendCount = 0;
    m_cmdTimer->stop();
    resetBlockTransfer();
}

void AbstractDEProtocol::giveUpCurrentCmd()
{
    // Copied and ended before the report, because the transport may queue a command from within
    // notifyTimeout, and the then idle engine would overwrite m_currentCmd at once.
    const DeviceCommand cmd = m_currentCmd;
    endCurrentCmd();
    m_exchanger->notifyTimeout(cmd);
    proceedIfPossible();
}
