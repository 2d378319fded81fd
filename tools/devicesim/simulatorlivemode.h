#pragma once

#include "communication/simulatedamplifierstate.h"

#include <QByteArray>
#include <QObject>

#include <functional>

class DeviceSimulator;
class QTimer;

// Live mode of the simulated device: each pulse of the host keeps it for the pulse's time-out and sets how often
// monitoring messages go out on the lines; without a further pulse it ends and the messages stop.
class SimulatorLiveMode : public QObject
{
    Q_OBJECT

public:
    using Sender = std::function<void(const QByteArray &message)>;

    SimulatorLiveMode(DeviceSimulator &device, Sender send, QObject *parent = nullptr);

    void onPulse(const SimulatedAmplifierState::LivePulse &pulse);
    bool isActive() const;
    // 0 when no monitoring messages go out.
    int monitoringPeriod() const;

private:
    DeviceSimulator &m_device;
    Sender m_send;
    QTimer *m_connectionTimer;
    QTimer *m_monitoringTimer;
};
