#pragma once

#include "comm/base/abstractheader.h"
#include "comm/base/devicecommand.h"
#include "comm/device.h"

#include <QByteArray>
#include <QPair>

#include <memory>

class MockCommunicator;
class V2DeviceCommandFactory;

// A device that exists only inside the application: one component of the second protocol generation, reached
// through an in-process transport that hands each command, after the answer delay, to executeCmd. The concrete
// simulated device keeps the device's state and answers the commands; offline it answers nothing, so commands
// time out.
class MockDevice : public Device
{
    Q_OBJECT

public:
    // The answer header and the data that a block transfer would have brought with it.
    using Answer = QPair<AbstractHeaderPtr, QByteArray>;

    // Online from the start; answers come on a later turn of the event loop (answer delay 0 until set).
    MockDevice(BinaryConverter *converter, const AbstractPresetPreprocessor *preprocessor, QObject *parent = nullptr);
    ~MockDevice() override;

    ConnectionInfo connectionInfo() const override;
    // A position that is not listed gives a request that fails without sending anything; the preset list is read
    // again once the rename has finished.
    RenamePresetRequest *renamePreset(int position, const QString &name) override;
    QBitArray onlineStatus() const override;
    int nComponents() const override { return 1; }
    QList<const AbstractDeviceCommandFactory *> cmdFactories() const override;
    BasicRequest *sendRetrievePresetListRequest() override;
    ActivePresetIdRequest *sendActivePresetIdRequest() override;
    SubmitPresetRequest *submitPresetToPresetIdx(const DevicePreset *preset, PresetInfoList::Index idx) override;
    RetrievePresetRequest *sendRetrievePresetRequest(PresetInfoList::Index idx, quint8 component) override;
    SubmitDeviceDataRequest *submitDeviceDataInternal(const DeviceData &data, const QByteArray &extension,
                                                      bool extensionOnly) override;
    DeviceCommunicator *communicator() override;
    tDeviceData patchDeviceDataForMember(const tDeviceData &record, int member) const override;

    // The answer to one command; called once per command while the device is online. A QelException it throws
    // rejects the command.
    virtual Answer executeCmd(const DeviceCommand &cmd) = 0;

    // Emits onlineStateChanged when the state changes.
    void setOnline(bool online);
    void setAnswerDelay(int ms);

private:
    MockCommunicator *m_mockCommunicator;
    std::unique_ptr<V2DeviceCommandFactory> m_cmdFactory;
    bool m_online = true;
};
