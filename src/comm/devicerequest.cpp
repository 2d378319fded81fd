/*
 * Turns a device's command factories into commands and hands them to the transport. The transport
 * is fixed at construction, while the factories are asked for at each send(), so a factory
 * replaced in between is picked up. A local address kept by retainLocalIp() is stamped on every
 * command sent afterwards.
 */
#include "comm/devicerequest.h"

#include "comm/base/abstractdevicecommandfactory.h"
#include "comm/base/devicecommunicator.h"
#include "comm/device.h"

#include <QDebug>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

// A null device is accepted here and shows only in send(), which also notices a device destroyed
// in the meantime because m_device is a QPointer.
DeviceRequest::DeviceRequest(Device *device)
    : BasicRequest(device ? device->communicator() : nullptr)
    , m_device(device)
{
    bindToDevice(device);
}

void DeviceRequest::send()
{
    m_nCmdsSent = 0;
    if (!m_device) {
        qWarning() << "Cannot send a device request without its device";
        // The failure is put off to the event loop, so a caller that connects to the request right
        // after send() still hears of it.
        QTimer::singleShot(0, this, [this] { fail(ErrorProcessing); });
        return;
    }
    m_device->signalRequest(this);
    const QList<const AbstractDeviceCommandFactory *> factories = m_device->cmdFactories();
    for (const AbstractDeviceCommandFactory *factory : factories) {
        QList<DeviceCommand> cmds = buildCommands(factory);
        for (DeviceCommand &cmd : cmds) {
            if (!m_retainedLocalIp.isNull())
                cmd.localIp = m_retainedLocalIp;
            sendCommand(cmd);
        }
        // Adds up over the factories: two factories with three commands each give 6. The total is
        // complete only when the loop ends.
        m_nCmdsSent += cmds.size();
    }
}

void DeviceRequest::retainLocalIp()
{
    if (!m_device)
        return;
    const QHostAddress host = m_device->connectionInfo().hostAddress;
    if (host.isNull()) {
        qDebug() << "No IP to retain.";
        return;
    }
    DeviceCommunicator *transport = communicator();
    if (!transport) {
        qWarning().noquote() << "No transport to look up the local address for" << host.toString();
        return;
    }
    // The transport may live on a thread of its own; then the look-up waits for that thread.
    const Qt::ConnectionType type
        = transport->thread() == QThread::currentThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection;
    // Stored in m_retainedLocalIp only after the call has succeeded, so a failed look-up leaves an
    // earlier address in place.
    QHostAddress local;
    if (!QMetaObject::invokeMethod(transport, "localIpForIpAddr", type, Q_RETURN_ARG(QHostAddress, local),
                                   Q_ARG(QHostAddress, host))) {
        qWarning().noquote() << "The transport cannot tell the local address for" << host.toString();
        return;
    }
    qDebug().noquote() << "Fixing local ip for DeviceRequest to" << local.toString();
    m_retainedLocalIp = local;
}
