#pragma once

#include "comm/base/abstractdevicecommandfactory.h"
#include "comm/base/tdevparheader.h"

// The command factory of first-generation devices. Sequence numbers come from the process-wide header counter;
// the commands of one list built from one header share its number and differ in their component prefix. A
// single-component device never receives a prefix.
class V1DeviceCommandFactory : public AbstractDeviceCommandFactory
{
public:
    V1DeviceCommandFactory(const ConnectionInfo &info, int nComponents);

    void setConnectionInfo(const ConnectionInfo &info) override { m_connectionInfo = info; }
    void setNComponents(int nComponents) override { m_nComponents = nComponents; }
    ConnectionInfo connectionInfo() const override { return m_connectionInfo; }
    AbstractHeader::ProtocolVersion protocolVersion() const override { return AbstractHeader::V1; }
    int nComponents() const override { return m_nComponents; }

    // The user-preset flag does not exist in this generation and is ignored throughout.
    DeviceCommand retrievePresetCmd(quint8 presetNo, quint8 componentId, bool isUserPreset) const override;
    DeviceCommand sendPresetCmd(quint8 presetNo, const QByteArray &image, quint8 componentId,
                                bool isUserPreset) const override;
    DeviceCommand erasePresetCmd(quint8 presetNo, bool isUserPreset) const override;
    DeviceCommand recallPresetCmd(quint8 presetNo, bool silent, bool isUserPreset) const override;
    // One write of the record per component; the extension is not part of this generation.
    QList<DeviceCommand> sendDeviceDataCmds(const tDeviceData &data, const QByteArray &extension,
                                            bool extensionOnly) const override;
    QList<DeviceCommand> retrieveDeviceDataCmds() const override;
    QList<DeviceCommand> reorderPresetsCmd(const QByteArray &order) const override;
    DeviceCommand activePresetIdCmd() const override;
    QList<DeviceCommand> retrievePresetListCmds() const override;
    QList<DeviceCommand> eraseFlashCmds() const override;
    DeviceCommand liveModePulseCmd(quint16 timeout_ms, quint8 monitoringPeriod) const override;
    // Firmware of this generation travels over TFTP: calling this is a programming error and stops the
    // application.
    QList<DeviceCommand> uploadFirmwareCmds(const QByteArray &image, bool bootloader,
                                            quint8 componentId) const override;
    DeviceCommand switchToBootloaderCmd(bool wholeDevice) const override;

    // A command with payload carries the payload's size in the header's value.
    DeviceCommand fromDevParHeader(tDevParHeader header, const QByteArray &payload, quint8 componentId) const;

private:
    ConnectionInfo m_connectionInfo;
    int m_nComponents = 0;
};
