#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class Device;
class SimpleCommandRequest;

// Keeps one device in connection mode (live mode) by a periodic live-mode pulse. Every pulse tells the device
// how long to stay in connection mode without a further pulse and at which period to send monitoring data.
// A pulse that fails turns pulsing off; there is no retry here.
class ConnectionPulser : public QObject
{
    Q_OBJECT

public:
    enum ConnectionState {
        NotConnected = 0,
        Connecting = 1,
        Connected = 2,
    };
    Q_ENUM(ConnectionState)

    // Why the state went to NotConnected.
    enum ErrorCode {
        NoError = 0,
        PulseFailed = 1,
        PulseTimedOut = 2,
    };
    Q_ENUM(ErrorCode)

    // A child of the device, deleted with it.
    explicit ConnectionPulser(Device *device);

    // Both in milliseconds. Restarts the cycle from any state and sends the first pulse at once.
    void startPulsing(int pulsePeriod, int connectionModeTimeout);
    void stopPulsing();
    // Used from the next pulse on; the device counts in units of 10 ms.
    void setMonitoringPeriod(int ms);
    // In milliseconds, as set (whole 10 ms units).
    int monitoringPeriod() const { return m_monitoringPeriod * 10; }

    bool isConnected() const { return m_connectionState == Connected; }
    ConnectionState connectionState() const { return m_connectionState; }

signals:
    void connectionStateChanged(ConnectionPulser::ConnectionState connectionState, ConnectionPulser::ErrorCode errCode);

public slots:
    void sendPulse();

private:
    void stopPulsingInternal(ErrorCode code);
    void setConnectionState(ConnectionState state, ErrorCode code);
    SimpleCommandRequest *makePulseRequest(int timeout_ms, int monitoringPeriod);

    Device *m_device;
    QTimer m_timer;
    QPointer<SimpleCommandRequest> m_pulseRequest;
    int m_monitoringPeriod = 0;
    int m_connectionModeTimeout = -1;
    ConnectionState m_connectionState = NotConnected;
};
