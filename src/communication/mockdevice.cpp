/*
 * Connects the general Device interface to an in-process communicator and a single command
 * factory. The methods that talk to the device create a request for it, send it and return it to
 * the caller. The request's commands pass through the communicator's queue and end in executeCmd
 * of the concrete class, which holds the simulated state.
 */
#include "communication/mockdevice.h"

#include "comm/activepresetidrequest.h"
#include "comm/base/v2devicecommandfactory.h"
#include "comm/renamepresetrequest.h"
#include "comm/retrievepresetlistrequest.h"
#include "comm/retrievepresetrequest.h"
#include "comm/submitdevicedatarequest.h"
#include "comm/submitpresetrequest.h"
#include "communication/mockcommunicator.h"

#include <QBitArray>

// The communicator is a child of this device and is deleted with it, so a plain pointer is enough.
MockDevice::MockDevice(BinaryConverter *converter, const AbstractPresetPreprocessor *preprocessor, QObject *parent)
    : Device(parent)
    , m_mockCommunicator(new MockCommunicator(this))
    , m_cmdFactory(std::make_unique<V2DeviceCommandFactory>(ConnectionInfo(), 1, 1))
{
    setBinaryConverter(converter);
    setPresetPreprocessor(preprocessor);
}

// Defined here because the header only declares V2DeviceCommandFactory, and the unique_ptr needs
// the complete type.
MockDevice::~MockDevice() = default;

// Default-constructed and the same for all mock devices, so it cannot tell two of them apart.
ConnectionInfo MockDevice::connectionInfo() const
{
    return ConnectionInfo();
}

RenamePresetRequest *MockDevice::renamePreset(int position, const QString &name)
{
    return renamePresetAt(position, name);
}

QBitArray MockDevice::onlineStatus() const
{
    // One bit, to match the single component reported by nComponents.
    return QBitArray(1, m_online);
}

QList<const AbstractDeviceCommandFactory *> MockDevice::cmdFactories() const
{
    // The factory stays owned by this device; the pointer is good as long as the device lives.
    return {m_cmdFactory.get()};
}

BasicRequest *MockDevice::sendRetrievePresetListRequest()
{
    auto *request = new RetrievePresetListRequest(this);
    request->send();
    return request;
}

ActivePresetIdRequest *MockDevice::sendActivePresetIdRequest()
{
    auto *request = new ActivePresetIdRequest(this);
    request->send();
    return request;
}

SubmitPresetRequest *MockDevice::submitPresetToPresetIdx(const DevicePreset *preset, PresetInfoList::Index idx)
{
    auto *request = new SubmitPresetRequest(this, preset, idx);
    request->send();
    return request;
}

RetrievePresetRequest *MockDevice::sendRetrievePresetRequest(PresetInfoList::Index idx, quint8 component)
{
    auto *request = new RetrievePresetRequest(this, idx, component);
    request->send();
    return request;
}

SubmitDeviceDataRequest *MockDevice::submitDeviceDataInternal(const DeviceData &data, const QByteArray &extension,
                                                              bool extensionOnly)
{
    // With extensionOnly the record in data is ignored and the request carries the extension
    // alone.
    auto *request = extensionOnly ? new SubmitDeviceDataRequest(this, extension)
                                  : new SubmitDeviceDataRequest(this, data.data(), extension);
    request->send();
    return request;
}

DeviceCommunicator *MockDevice::communicator()
{
    return m_mockCommunicator;
}

// With one component there is nothing to adapt for a member, so the index is ignored.
tDeviceData MockDevice::patchDeviceDataForMember(const tDeviceData &record, int) const
{
    return record;
}

void MockDevice::setOnline(bool online)
{
    if (online == m_online)
        return;
    // Changed before the signal, so that a slot asking for onlineStatus gets the new state.
    // Commands already queued are not touched; they meet the new state when their turn comes.
    m_online = online;
    emit onlineStateChanged(this);
}

void MockDevice::setAnswerDelay(int ms)
{
    m_mockCommunicator->setAnswerDelay(ms);
}
