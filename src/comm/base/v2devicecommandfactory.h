#pragma once

#include "comm/base/abstractdevicecommandfactory.h"
#include "comm/base/basicheader.h"

// The command factory of second-generation devices. Every command takes the factory's next sequence number, which
// wraps from 0xFFFF to 0; the commands of one list ascend in list order.
class V2DeviceCommandFactory : public AbstractDeviceCommandFactory
{
public:
    static constexpr quint8 WholeDevice = 0xFE;
    static constexpr quint8 DeviceLevel = 0xFF;

    V2DeviceCommandFactory(const ConnectionInfo &info, int nComponents, quint16 firstSeqNo = 0);

    void setConnectionInfo(const ConnectionInfo &info) override { m_connectionInfo = info; }
    void setNComponents(int nComponents) override { m_nComponents = nComponents; }
    ConnectionInfo connectionInfo() const override { return m_connectionInfo; }
    AbstractHeader::ProtocolVersion protocolVersion() const override { return AbstractHeader::V2; }
    int nComponents() const override { return m_nComponents; }
    quint16 nextSeqNo() const { return m_nextSeqNo; }

    DeviceCommand retrievePresetCmd(quint8 presetNo, quint8 componentId, bool isUserPreset) const override;
    DeviceCommand sendPresetCmd(quint8 presetNo, const QByteArray &image, quint8 componentId,
                                bool isUserPreset) const override;
    DeviceCommand erasePresetCmd(quint8 presetNo, bool isUserPreset) const override;
    DeviceCommand recallPresetCmd(quint8 presetNo, bool silent, bool isUserPreset) const override;
    QList<DeviceCommand> sendDeviceDataCmds(const tDeviceData &data, const QByteArray &extension,
                                            bool extensionOnly) const override;
    QList<DeviceCommand> retrieveDeviceDataCmds() const override;
    QList<DeviceCommand> reorderPresetsCmd(const QByteArray &order) const override;
    DeviceCommand activePresetIdCmd() const override;
    QList<DeviceCommand> retrievePresetListCmds() const override;
    QList<DeviceCommand> eraseFlashCmds() const override;
    DeviceCommand liveModePulseCmd(quint16 timeout_ms, quint8 monitoringPeriod) const override;
    QList<DeviceCommand> uploadFirmwareCmds(const QByteArray &image, bool bootloader,
                                            quint8 componentId) const override;
    // The whole device (0xFE) or the device level (0xFF).
    DeviceCommand switchToBootloaderCmd(bool wholeDevice) const override;

    // Turns a prepared header into a command: a command that moves a payload by block transfer gets the payload's
    // size in front of its message body, then the next sequence number.
    DeviceCommand fromBasicHeader(BasicHeader header, const QByteArray &payload) const;
    // One command per component 0 .. nComponents - 1, each a copy of the header with its component set.
    QList<DeviceCommand> toEachComponent(const BasicHeader &header, const QByteArray &payload) const;

private:
    static BasicHeader command(BasicHeader::MsgType type, bool request);

    ConnectionInfo m_connectionInfo;
    int m_nComponents = 0;
    mutable quint16 m_nextSeqNo = 0;
};
