#pragma once

#include "communication/mockdevice.h"
#include "communication/simulatedamplifierstate.h"

class QTimer;

// The simulated amplifier: a mock device whose state (device data and extension, stored presets, active and live
// preset) lives in memory and answers the second-generation commands that the application sends to an amplifier.
// In live mode (kept by periodic pulses) it sends monitoring data through receivedMonitoringData.
class ZubMockDevice : public MockDevice
{
public:
    static constexpr quint32 UniqueId = 777;

    // No stored preset and no live image until presets are given.
    ZubMockDevice(const DeviceData &data, BinaryConverter *converter, const AbstractPresetPreprocessor *preprocessor,
                  QObject *parent = nullptr);
    ~ZubMockDevice() override;

    PresetInfoList presetInfoList() const override { return m_state.presetList(); }
    DeviceData deviceData() const override { return m_state.deviceData(); }
    DeviceDataExtension deviceDataExtension() const override { return m_state.extension(); }

    Answer executeCmd(const DeviceCommand &cmd) override;

    // Under the lowest free number of the flag; false when none is free.
    bool addPreset(const DevicePreset *preset, bool userFlag);
    void setLivePreset(const DevicePreset *preset);
    void setPreset(PresetInfoList::Index idx, const QByteArray &image);

    const SimulatedAmplifierState &state() const { return m_state; }
    bool isMonitoring() const;
    bool isInLiveMode() const;

private:
    void processConnectionPulse(const SimulatedAmplifierState::LivePulse &pulse);
    void onConnectionTimeout();
    void sendMonitoringPacket();

    SimulatedAmplifierState m_state;
    QTimer *m_connectionTimer;
    QTimer *m_monitoringTimer;
};
