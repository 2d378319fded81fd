/*
 * Carries a request from its first command to its deletion. sendCommand() notes a command as
 * pending and queues it on the transport; the transport's signals come back to slots that look the
 * command up in that list and ignore it when it isn't there. A good answer goes to the subclass's
 * processResponse(), which has to call finish() itself, as an empty pending list ends nothing.
 * m_ended lets finish() or fail() through once, and onFinish() then schedules the deletion.
 */
#include "comm/basicrequest.h"

#include "comm/base/devicecommunicator.h"

#include <QDebug>
#include <QMetaObject>
#include <QTimer>

#include <exception>

BasicRequest::BasicRequest(DeviceCommunicator *communicator)
    : m_communicator(communicator)
    , m_error(QSharedPointer<DeviceError>::create())
{
    qRegisterMetaType<BasicRequest::FailureReason>("BasicRequest::FailureReason");
    // Connected before a caller can connect, so onFinish() runs ahead of the caller's direct
    // slots. They can still read the request, because deleteLater() waits for the event loop.
    connect(this, &BasicRequest::finished, this, &BasicRequest::onFinish);
    connect(this, &BasicRequest::failed, this, &BasicRequest::onFinish);
}

BasicRequest::~BasicRequest() = default;

QString BasicRequest::reasonToString(FailureReason reason)
{
    switch (reason) {
    case Aborted:
        return tr("The request has been aborted.");
    case RejectedByDevice:
        return tr("Request rejected by device.");
    case TimedOut:
        return tr("Request timed out.");
    case ErrorProcessing:
        return tr("Error processing request.");
    }
    return QString();
}

double BasicRequest::totalProgress(double progress) const
{
    return progress;
}

void BasicRequest::abort()
{
    if (m_pendingCmds.isEmpty())
        return;
    fail(Aborted);
}

void BasicRequest::failWithoutSending(FailureReason reason)
{
    // With this as the context object, the timer's call is dropped if the request is deleted
    // first.
    QTimer::singleShot(0, this, [this, reason] { fail(reason); });
}

void BasicRequest::sendCommand(DeviceCommand cmd)
{
    if (m_ended)
        return;
    // Set before the command is copied, so that the pending entry and the queued command carry the
    // same time-out.
    cmd.cmdTimeout_ms = m_cmdTimeout_ms;
    if (!m_communicator) {
        qWarning().noquote() << "No transport to send" << cmd.toString();
        // The caller connects after send(), so the failure has to wait for the event loop.
        if (!m_noTransportFailureScheduled) {
            m_noTransportFailureScheduled = true;
            QTimer::singleShot(0, this, [this] { fail(ErrorProcessing); });
        }
        return;
    }
    m_pendingCmds.append(cmd);
    qDebug().noquote() << "sending" << cmd.toString();
    // Connected once, since a second connection would deliver each answer twice, and before the
    // command is queued, so that no answer can be missed.
    if (!m_connected) {
        m_connected = true;
        connect(m_communicator, &DeviceCommunicator::receivedResponse, this, &BasicRequest::peekAtResponse);
        connect(m_communicator, &DeviceCommunicator::cmdTimedOut, this, &BasicRequest::onTimeout);
        connect(m_communicator, &DeviceCommunicator::cmdProgressed, this, &BasicRequest::onProgress);
    }
    // Called by name through the event loop, so it runs in the transport's own thread. queueCmd
    // has to stay invokable and DeviceCommand a registered metatype, or the call fails at run
    // time.
    QMetaObject::invokeMethod(m_communicator, "queueCmd", Qt::QueuedConnection, Q_ARG(DeviceCommand, cmd));
}

void BasicRequest::peekAtResponse(const DeviceCommand &cmd, const AbstractHeaderPtr &header, const QByteArray &data)
{
    const int i = indexOfPending(cmd);
    if (i < 0)
        return;
    // The command has ended on the transport whatever the answer says.
    m_pendingCmds.removeAt(i);
    if (!header) {
        qWarning().noquote() << "Answer without header to" << cmd.toString();
        fail(ErrorProcessing);
        return;
    }
    if (header->isError()) {
        // Stored before fail() so that slots on failed() can already read error().
        m_error = QSharedPointer<DeviceError>::create(header->deviceError());
        qDebug().noquote() << "Request rejected by device:" << m_error->toString();
        fail(RejectedByDevice);
        return;
    }
    // A slot must not let an exception escape into Qt's event loop. If processResponse() had
    // already ended the request before throwing, the fail() below has no effect.
    try {
        processResponse(header, data);
    } catch (const std::exception &e) {
        qWarning().noquote() << "Failed to process the answer to" << cmd.toString() << ":" << e.what();
        fail(ErrorProcessing);
    }
}

void BasicRequest::onFinish()
{
    m_ended = true;
    // After fail() the list is already empty. After finish(), commands still pending are forgotten
    // here without being cancelled on the transport.
    m_pendingCmds.clear();
    deleteLater();
}

void BasicRequest::onTimeout(const DeviceCommand &cmd)
{
    const int i = indexOfPending(cmd);
    if (i < 0)
        return;
    // Removed before fail(), so that just the remaining commands are cancelled on the transport.
    m_pendingCmds.removeAt(i);
    fail(TimedOut);
}

void BasicRequest::onProgress(const DeviceCommand &cmd, double progress)
{
    if (indexOfPending(cmd) >= 0)
        emit progressed(totalProgress(progress));
}

void BasicRequest::finish()
{
    if (m_ended)
        return;
    m_ended = true;
    emit finished();
}

void BasicRequest::fail(FailureReason reason)
{
    if (m_ended)
        return;
    // Set before the cancelling and the signal: a slot on failed() that calls finish(), fail() or
    // sendCommand() again then gets nowhere.
    m_ended = true;
    cancelPendingCmds();
    emit failed(reason);
}

void BasicRequest::bindToDevice(QObject *device)
{
    // Qt doesn't allow a parent that lives in another thread.
    if (!device || device->thread() != thread())
        return;
    setParent(device);
    // Emitted before the device deletes its children, this request among them. The device itself is no more than
    // a QObject by then: its own slots must not hear of the failure.
    connect(device, &QObject::destroyed, this, [this](QObject *gone) {
        disconnect(this, nullptr, gone, nullptr);
        fail(Aborted);
    });
}

int BasicRequest::indexOfPending(const DeviceCommand &cmd) const
{
    if (m_pendingCmds.isEmpty())
        return -1;
    const int seqNo = cmd.seqNo();
    const int componentId = cmd.componentId();
    for (int i = 0; i < m_pendingCmds.size(); ++i) {
        const DeviceCommand &pending = m_pendingCmds.at(i);
        if (pending.seqNo() == seqNo && pending.componentId() == componentId && pending.isSameCommand(cmd))
            return i;
    }
    return -1;
}

void BasicRequest::cancelPendingCmds()
{
    // Newest first: cancelling the command in flight first would let the transport start the next one of ours.
    if (m_communicator) {
        // Queued calls run in the order they were posted: for pending commands A, B and C the
        // transport is told to cancel C, then B, then A.
        for (int i = m_pendingCmds.size() - 1; i >= 0; --i)
            QMetaObject::invokeMethod(m_communicator, "cancelCmd", Qt::QueuedConnection,
                                      Q_ARG(DeviceCommand, m_pendingCmds.at(i)));
    }
    m_pendingCmds.clear();
}
