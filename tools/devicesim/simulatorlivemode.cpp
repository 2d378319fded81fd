/*
 * Runs live mode on two timers: a repeating one sends a monitoring message at each period, and a
 * single-shot one, restarted by onPulse, stops the first when pulses cease.
 */
#include "simulatorlivemode.h"

#include "devicesimulator.h"

#include <QTimer>

SimulatorLiveMode::SimulatorLiveMode(DeviceSimulator &device, Sender send, QObject *parent)
    : QObject(parent)
    , m_device(device)
    , m_send(std::move(send))
    , m_connectionTimer(new QTimer(this))
    , m_monitoringTimer(new QTimer(this))
{
    m_connectionTimer->setSingleShot(true);
    connect(m_connectionTimer, &QTimer::timeout, m_monitoringTimer, &QTimer::stop);
    connect(m_monitoringTimer, &QTimer::timeout, this, [this] { m_send(m_device.liveMonitoringMessage()); });
}

void SimulatorLiveMode::onPulse(const SimulatedAmplifierState::LivePulse &pulse)
{
    if (pulse.monitoringPeriod_ms > 0 && pulse.timeout_ms > 0) {
        // A running timer keeps its phase, so steady pulses do not delay the messages.
        if (!m_monitoringTimer->isActive() || m_monitoringTimer->interval() != pulse.monitoringPeriod_ms)
            m_monitoringTimer->start(pulse.monitoringPeriod_ms);
    } else {
        m_monitoringTimer->stop();
    }
    // Restarted by a pulse that asks for no monitoring as well, so isActive can be true while
    // monitoringPeriod is 0.
    m_connectionTimer->start(pulse.timeout_ms);
}

bool SimulatorLiveMode::isActive() const
{
    return m_connectionTimer->isActive();
}

int SimulatorLiveMode::monitoringPeriod() const
{
    return m_monitoringTimer->isActive() ? m_monitoringTimer->interval() : 0;
}
