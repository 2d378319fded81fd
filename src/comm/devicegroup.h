#pragma once

#include "comm/device.h"
#include "comm/groupmetarequest.h"

#include <QList>

#include <functional>

class DirectlyConnectedDevice;

// Several directly connected devices that the rest of the application treats as one device. Reads combine the
// members' answers (preset lists merged, one identity record per member, one online bit per member); writes go to
// every member through requests made for the group; the rest is answered by the first member, the lead member.
//
// The members are not owned and must outlive the group.
class DeviceGroup : public Device
{
    Q_OBJECT

public:
    // Takes the lead member's binary converter and preset preprocessor and makes itself every member's group.
    // Throws std::invalid_argument for an empty list or a null member: a group is answered for by its lead member.
    explicit DeviceGroup(const QList<DirectlyConnectedDevice *> &members, QObject *parent = nullptr);
    ~DeviceGroup() override;

    // Neither host address nor serial port: the members are reached each on its own.
    ConnectionInfo connectionInfo() const override;
    PresetInfoList presetInfoList() const override;
    // Each member's first record, in member order.
    DeviceData deviceData() const override;
    DeviceDataExtension deviceDataExtension() const override;
    QString name() const override;
    // The preset list is read again once the rename has finished. A position that is not listed gives a request
    // that fails without sending anything.
    RenamePresetRequest *renamePreset(int position, const QString &name) override;
    // One bit per member: whether that member is online.
    QBitArray onlineStatus() const override;
    int nComponents() const override;
    int nMembers() const override;
    QList<const AbstractDeviceCommandFactory *> cmdFactories() const override;
    // Every member's own request, already sent.
    GroupMetaRequest *sendRetrievePresetListRequest() override;
    ActivePresetIdRequest *sendActivePresetIdRequest() override;
    // A write into the active preset waits 2000 ms for its answers.
    SubmitPresetRequest *submitPresetToPresetIdx(const DevicePreset *preset, PresetInfoList::Index idx) override;
    // Component 254 reads the whole lead member; another component is the position of the member to read whole.
    // A position without member gives a request that fails without sending anything.
    RetrievePresetRequest *sendRetrievePresetRequest(PresetInfoList::Index idx, quint8 component) override;
    // The device data of every member are read again once the write has ended, whether it succeeded or not.
    SubmitDeviceDataRequest *submitDeviceDataInternal(const DeviceData &data, const QByteArray &extension,
                                                      bool extensionOnly) override;
    DeviceCommunicator *communicator() override;
    // The member's own record with the start-up preset and the generic flags of the given record. A position
    // without member gives the record unchanged.
    tDeviceData patchDeviceDataForMember(const tDeviceData &record, int member) const override;

    // Every member's own request, already sent.
    GroupMetaRequest *reloadDeviceData();

    const QList<DirectlyConnectedDevice *> &members() const { return m_members; }
    DirectlyConnectedDevice *leadMember() const { return m_members.first(); }

private:
    // One request standing for the requests that send() makes of every member, in member order.
    GroupMetaRequest *requestOfEveryMember(const std::function<BasicRequest *(DirectlyConnectedDevice *)> &send);

    QList<DirectlyConnectedDevice *> m_members;
};
