#pragma once

#include "comm/base/abstractdevicecommandfactory.h"
#include "comm/base/basicheader.h"
#include "comm/base/connectioninfo.h"
#include "comm/device.h"

#include <QPointer>

#include <memory>

class RetrieveDeviceDataRequest;
class SimpleCommandRequest;

// A real device reached through one transport, a serial line or UDP. It keeps the device's identity records,
// extension and preset list, owns the command factory of the device's protocol generation, makes the concrete
// requests, and turns the device's unsolicited messages (recall notifications, monitoring data) into device
// state and signals.
class DirectlyConnectedDevice : public Device
{
    Q_OBJECT

public:
    // One component and sequence numbers from 0 until init() says more; online from the start.
    DirectlyConnectedDevice(DeviceCommunicator *communicator, const ConnectionInfo &info, quint32 uniqueId,
                            AbstractHeader::ProtocolVersion protocolVersion, QObject *parent = nullptr);
    ~DirectlyConnectedDevice() override;

    ConnectionInfo connectionInfo() const override { return m_info; }
    PresetInfoList presetInfoList() const override { return m_presetInfoList; }
    DeviceData deviceData() const override { return m_deviceData; }
    DeviceDataExtension deviceDataExtension() const override { return m_extension; }
    // Reads the preset list again once the rename has finished. A position that is not listed or an illegal
    // preset name gives a request that fails without sending anything.
    RenamePresetRequest *renamePreset(int position, const QString &name) override;
    // One bit, whatever the number of components: the transport reaches the whole device or nothing.
    QBitArray onlineStatus() const override;
    int nComponents() const override { return m_nComponents; }
    QList<const AbstractDeviceCommandFactory *> cmdFactories() const override;
    RetrievePresetListRequest *sendRetrievePresetListRequest() override;
    ActivePresetIdRequest *sendActivePresetIdRequest() override;
    // A write into the active preset waits 2000 ms for its answer.
    SubmitPresetRequest *submitPresetToPresetIdx(const DevicePreset *preset, PresetInfoList::Index idx) override;
    RetrievePresetRequest *sendRetrievePresetRequest(PresetInfoList::Index idx, quint8 component) override;
    // Reads the device data back after the write, whether it succeeded or not.
    SubmitDeviceDataRequest *submitDeviceDataInternal(const DeviceData &data, const QByteArray &extension,
                                                      bool extensionOnly) override;
    DeviceCommunicator *communicator() override { return m_communicator; }
    // The record with this device's own firmware version: a device rejects a record that changes it.
    tDeviceData patchDeviceDataForMember(const tDeviceData &record, int member) const override;

    // Takes over what the first device-data answer told; with more than one component the device data are
    // read again, now from every component.
    void init(const DeviceData &data, BinaryConverter *converter, const AbstractPresetPreprocessor *preprocessor,
              int nComponents, const DeviceDataExtension &extension);
    // Sent; the result replaces the device data and extension when it finishes.
    RetrieveDeviceDataRequest *reloadDeviceData();

    void setConnectionAlive(bool alive);
    bool isConnectionAlive() const { return m_connectionAlive; }
    // Moves the device to another transport; its unsolicited messages are then taken from there.
    void setCommunicator(DeviceCommunicator *communicator);
    // A new protocol generation replaces the command factory; a new reach is handed to the factory and announced
    // with deviceDataChanged.
    void setContactData(const ConnectionInfo &info, AbstractHeader::ProtocolVersion protocolVersion);
    AbstractHeader::ProtocolVersion protocolVersion() const;

    // Not sent: the firmware uploader sends it. It keeps the local address through which the device is reached
    // now, since the device comes back from the restart into its boot loader under another identity.
    SimpleCommandRequest *prepareSwitchToBootloaderRequest(bool wholeDevice);

    quint32 uniqueId() const { return m_uniqueId; }
    const AbstractDeviceCommandFactory *cmdFactory() const { return m_cmdFactory.get(); }

    // The device group this device is a member of, none until a group takes it in.
    Device *group() const { return m_group; }
    void setGroup(Device *group) { m_group = group; }

public slots:
    void onPresetListRequestFinished();
    void onDeviceDataReceived();
    void onNonResponseReceived(BasicHeader header);

private:
    void connectCommunicator();

    QPointer<DeviceCommunicator> m_communicator;
    ConnectionInfo m_info;
    quint32 m_uniqueId;
    PresetInfoList m_presetInfoList;
    DeviceData m_deviceData;
    DeviceDataExtension m_extension;
    std::unique_ptr<AbstractDeviceCommandFactory> m_cmdFactory;
    int m_nComponents = 0;
    bool m_connectionAlive = true;
    QPointer<Device> m_group;
};
