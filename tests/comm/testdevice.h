#pragma once

#include "comm/base/abstractdevicecommandfactory.h"
#include "comm/device.h"

#include <QBitArray>

#include <memory>
#include <vector>

class DeviceCommunicator;

// A device for request tests: a transport, some command factories of one protocol generation (one per
// reachable unit) and identity data and a preset list the test sets. The requests of operations that belong to
// later device classes are not made here.
class TestDevice : public Device
{
    Q_OBJECT

public:
    TestDevice(DeviceCommunicator *communicator, const ConnectionInfo &info, int nFactories = 1,
               AbstractHeader::ProtocolVersion version = AbstractHeader::V2, int nComponents = 1,
               QObject *parent = nullptr);
    ~TestDevice() override;

    ConnectionInfo connectionInfo() const override { return m_info; }
    PresetInfoList presetInfoList() const override { return presetList; }
    DeviceData deviceData() const override { return data; }
    DeviceDataExtension deviceDataExtension() const override { return DeviceDataExtension(); }
    RenamePresetRequest *renamePreset(int, const QString &) override { return nullptr; }
    QBitArray onlineStatus() const override { return online; }
    int nComponents() const override { return m_nComponents; }
    QList<const AbstractDeviceCommandFactory *> cmdFactories() const override;
    RetrievePresetListRequest *sendRetrievePresetListRequest() override;
    ActivePresetIdRequest *sendActivePresetIdRequest() override;
    SubmitPresetRequest *submitPresetToPresetIdx(const DevicePreset *, PresetInfoList::Index) override
    {
        return nullptr;
    }
    RetrievePresetRequest *sendRetrievePresetRequest(PresetInfoList::Index, quint8) override { return nullptr; }
    SubmitDeviceDataRequest *submitDeviceDataInternal(const DeviceData &, const QByteArray &, bool) override
    {
        return nullptr;
    }
    DeviceCommunicator *communicator() override { return m_communicator; }
    tDeviceData patchDeviceDataForMember(const tDeviceData &record, int) const override { return record; }

    // Reach the reservation sets of the base class.
    QSet<PresetInfoList::Index> &scheduledPositions() { return m_scheduledPosOnDevices; }
    QSet<PresetInfoList::Index> &uploadedPositions() { return m_uploadedPosOnDevices; }

    PresetInfoList presetList;
    DeviceData data;
    QBitArray online {1, true};

private:
    DeviceCommunicator *m_communicator;
    ConnectionInfo m_info;
    int m_nComponents;
    std::vector<std::unique_ptr<AbstractDeviceCommandFactory>> m_factories;
};

// A preset list of one component with the given (number, user flag) entries, named "P<number>".
PresetInfoList makePresetList(const QList<PresetInfoList::Index> &entries);
// A second-generation preset-list answer of one component with those entries.
QByteArray presetListAnswer(const QList<PresetInfoList::Index> &entries);
// The (number, user flag) a preset command (read, write, erase) addresses.
PresetInfoList::Index addressedPresetIdx(const DeviceCommand &cmd);
