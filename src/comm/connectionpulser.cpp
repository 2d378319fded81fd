#include "connectionpulser.h"

#include "comm/base/abstractdevicecommandfactory.h"
#include "comm/device.h"
#include "comm/simplecommandrequest.h"

#include <QDebug>

#include <exception>

ConnectionPulser::ConnectionPulser(Device *device)
    : QObject(device)
    , m_device(device)
{
    // Listeners may take the state change through queued connections and signal spies.
    qRegisterMetaType<ConnectionPulser::ConnectionState>();
    qRegisterMetaType<ConnectionPulser::ErrorCode>();
    connect(&m_timer, &QTimer::timeout, this, &ConnectionPulser::sendPulse);
}

void ConnectionPulser::startPulsing(int pulsePeriod, int connectionModeTimeout)
{
    qDebug() << "Start pulsing" << m_device->name() << "with pulsePeriod" << pulsePeriod / 1000.0
             << "s and connectionModeTimeout" << connectionModeTimeout / 1000.0 << "s.";
    setConnectionState(Connecting, NoError);
    m_connectionModeTimeout = connectionModeTimeout;
    m_timer.start(pulsePeriod);
    sendPulse();
}

void ConnectionPulser::stopPulsing()
{
    stopPulsingInternal(NoError);
}

void ConnectionPulser::setMonitoringPeriod(int ms)
{
    m_monitoringPeriod = ms / 10;
}

SimpleCommandRequest *ConnectionPulser::makePulseRequest(int timeout_ms, int monitoringPeriod)
{
    // The device takes the time-out as 16 bits and the period as 8 bits. Longer values are cut to the longest
    // the device knows rather than wrapped to short ones; -1 (never started) travels as 65535.
    const auto timeout = static_cast<quint16>(timeout_ms < 0 ? 0xFFFF : qMin(timeout_ms, 0xFFFF));
    const auto period = static_cast<quint8>(qBound(0, monitoringPeriod, 0xFF));
    return new SimpleCommandRequest(m_device, [timeout, period](const AbstractDeviceCommandFactory *factory) {
        return QList<DeviceCommand> {factory->liveModePulseCmd(timeout, period)};
    });
}

void ConnectionPulser::sendPulse()
{
    if (m_pulseRequest) {
        qDebug() << "Skipping LiveModePulse...";
        return;
    }
    // Its line may hold another amplifier by now, swapped in before the port list missed it: that one must not be
    // kept in connection mode for a device that is gone.
    if (!m_device->isOnline()) {
        qDebug() << "Not pulsing" << m_device->name() << "while it is offline.";
        stopPulsingInternal(PulseTimedOut);
        return;
    }
    try {
        SimpleCommandRequest *request = makePulseRequest(m_connectionModeTimeout, m_monitoringPeriod);
        m_pulseRequest = request;
        // An ended request lingers until its deferred deletion; the next pulse must not wait for that.
        connect(request, &BasicRequest::finished, this, [this, request] {
            if (m_pulseRequest == request)
                m_pulseRequest.clear();
            setConnectionState(Connected, NoError);
        });
        connect(request, &BasicRequest::failed, this, [this, request](BasicRequest::FailureReason reason) {
            if (m_pulseRequest == request)
                m_pulseRequest.clear();
            if (reason == BasicRequest::Aborted) {
                qDebug() << "ConnectionPulse aborted.";
                return;
            }
            qDebug().nospace() << "ConnectionPulse failed. (" << int(reason) << ") Turning it off.";
            stopPulsingInternal(reason == BasicRequest::TimedOut ? PulseTimedOut : PulseFailed);
        });
        request->send();
    } catch (const std::exception &e) {
        // The timer calls this; nothing may escape to the event loop.
        qWarning() << "Cannot send a live-mode pulse to" << m_device->name() << ":" << e.what();
        stopPulsingInternal(PulseFailed);
    }
}

void ConnectionPulser::stopPulsingInternal(ErrorCode code)
{
    if (m_connectionState == NotConnected)
        return;
    qDebug() << "Stop pulsing" << m_device->name();
    m_timer.stop();
    if (m_pulseRequest)
        m_pulseRequest->abort();
    try {
        // A pulse with time-out 0 ends connection mode on the device; its outcome does not matter. An offline
        // device is not reached: whatever now answers on its line is not its to end.
        if (m_device->isOnline())
            makePulseRequest(0, 0)->send();
    } catch (const std::exception &e) {
        qWarning() << "Cannot end connection mode of" << m_device->name() << ":" << e.what();
    }
    setConnectionState(NotConnected, code);
}

void ConnectionPulser::setConnectionState(ConnectionState state, ErrorCode code)
{
    if (state == m_connectionState)
        return;
    m_connectionState = state;
    emit connectionStateChanged(state, code);
}
