/*
 * Talks to one device and keeps what it answers. The methods here create requests bound to the
 * device and send them, apart from the boot loader request, which is handed out unsent; finished
 * list and data requests lead back into slots that store the result first and then emit the
 * matching signal. Messages the device sends unasked come in through the transport's signal, which
 * connectCommunicator() hooks up and setCommunicator() moves to a new transport. After
 * construction, init() supplies the converter, the component count and the first device data.
 */
#include "comm/directlyconnecteddevice.h"

#include "comm/activepresetidrequest.h"
#include "comm/base/devicecommunicator.h"
#include "comm/base/hexid.h"
#include "comm/base/monitoringdata.h"
#include "comm/base/slipdataexchanger.h"
#include "comm/renamepresetrequest.h"
#include "comm/retrievedevicedatarequest.h"
#include "comm/retrievepresetlistrequest.h"
#include "comm/retrievepresetrequest.h"
#include "comm/simplecommandrequest.h"
#include "comm/submitdevicedatarequest.h"
#include "comm/submitpresetrequest.h"

#include <QDebug>

namespace {
constexpr int ActivePresetWriteTimeout_ms = 2000;
} // namespace

// The factory is made for one component while m_nComponents stays 0; that 0 is how init() tells
// its first call from a later one.
DirectlyConnectedDevice::DirectlyConnectedDevice(DeviceCommunicator *communicator, const ConnectionInfo &info,
                                                 quint32 uniqueId, AbstractHeader::ProtocolVersion protocolVersion,
                                                 QObject *parent)
    : Device(parent)
    , m_communicator(communicator)
    , m_info(info)
    , m_uniqueId(uniqueId)
    , m_cmdFactory(AbstractDeviceCommandFactory::createDeviceCommandFactory(protocolVersion, info, 1, 0))
{
    connectCommunicator();
}

DirectlyConnectedDevice::~DirectlyConnectedDevice() = default;

RenamePresetRequest *DirectlyConnectedDevice::renamePreset(int position, const QString &name)
{
    return renamePresetAt(position, name);
}

QBitArray DirectlyConnectedDevice::onlineStatus() const
{
    return QBitArray(1, m_connectionAlive);
}

QList<const AbstractDeviceCommandFactory *> DirectlyConnectedDevice::cmdFactories() const
{
    // The pointer stays owned by this device and dies when setContactData() replaces the factory,
    // so callers should ask again and not keep it.
    return {m_cmdFactory.get()};
}

RetrievePresetListRequest *DirectlyConnectedDevice::sendRetrievePresetListRequest()
{
    auto *request = new RetrievePresetListRequest(this);
    // Connected before send(), and straight to the slot, which finds its request through sender().
    connect(request, &BasicRequest::finished, this, &DirectlyConnectedDevice::onPresetListRequestFinished);
    request->send();
    return request;
}

ActivePresetIdRequest *DirectlyConnectedDevice::sendActivePresetIdRequest()
{
    auto *request = new ActivePresetIdRequest(this);
    request->send();
    return request;
}

SubmitPresetRequest *DirectlyConnectedDevice::submitPresetToPresetIdx(const DevicePreset *preset,
                                                                      PresetInfoList::Index idx)
{
    auto *request = new SubmitPresetRequest(this, preset, idx);
    // The timeout has to be in place before send() hands out the commands.
    if (idx == PresetInfoList::ActiveIndex)
        request->setCmdTimeout(ActivePresetWriteTimeout_ms);
    request->send();
    return request;
}

RetrievePresetRequest *DirectlyConnectedDevice::sendRetrievePresetRequest(PresetInfoList::Index idx, quint8 component)
{
    auto *request = new RetrievePresetRequest(this, idx, component);
    request->send();
    return request;
}

SubmitDeviceDataRequest *DirectlyConnectedDevice::submitDeviceDataInternal(const DeviceData &data,
                                                                           const QByteArray &extension,
                                                                           bool extensionOnly)
{
    // With extensionOnly set, data is ignored and only the extension is written.
    auto *request = extensionOnly ? new SubmitDeviceDataRequest(this, extension)
                                  : new SubmitDeviceDataRequest(this, data.data(), extension);
    // Success and failure both start a new read, whose end reaches onDeviceDataReceived().
    // Listeners thus learn through deviceDataChanged what the device really holds after the write.
    connect(request, &BasicRequest::finished, this, &DirectlyConnectedDevice::reloadDeviceData);
    connect(request, &BasicRequest::failed, this, &DirectlyConnectedDevice::reloadDeviceData);
    request->send();
    return request;
}

tDeviceData DirectlyConnectedDevice::patchDeviceDataForMember(const tDeviceData &record, int) const
{
    // Works the other way round from the group: the given record is the base and only the firmware
    // version is replaced. The member position has no meaning for a single device.
    tDeviceData patched = record;
    patched.setFirmwareVersion(m_deviceData.data().firmwareVersion());
    return patched;
}

void DirectlyConnectedDevice::init(const DeviceData &data, BinaryConverter *converter,
                                   const AbstractPresetPreprocessor *preprocessor, int nComponents,
                                   const DeviceDataExtension &extension)
{
    qDebug().noquote() << "Init device: uniqueId" << hexId(m_uniqueId) << ", FW"
                       << data.firmwareVersion().toString();
    // A device found again (it went away and came back, perhaps restarted) brings data its listeners have not seen.
    const bool foundAgain = m_nComponents > 0;
    setBinaryConverter(converter);
    setPresetPreprocessor(preprocessor);
    m_deviceData = data;
    m_extension = extension;
    // Overwritten only after foundAgain has looked at the old value; earlier, every first call
    // would pass for a device found again.
    m_nComponents = nComponents;
    // The factory must know the count before the reload below, or its commands would still be
    // built for the old number of components.
    m_cmdFactory->setNComponents(nComponents);
    // Emitted once all members are set, so a listener that reads the device in its slot sees the
    // new state throughout.
    if (foundAgain)
        emit deviceDataChanged(this);
    // The data passed in are enough for one component. From two on, this read fetches the records
    // of all of them, and deviceDataChanged follows when it finishes.
    if (nComponents >= 2)
        reloadDeviceData();
}

RetrieveDeviceDataRequest *DirectlyConnectedDevice::reloadDeviceData()
{
    // Each call makes a request of its own; the stored data stay as they are until it finishes,
    // and a failed read leaves them untouched.
    auto *request = new RetrieveDeviceDataRequest(this);
    connect(request, &BasicRequest::finished, this, &DirectlyConnectedDevice::onDeviceDataReceived);
    request->send();
    return request;
}

void DirectlyConnectedDevice::setConnectionAlive(bool alive)
{
    // Repeated reports of the same state are dropped, so onlineStateChanged is emitted only on a
    // real change.
    if (alive == m_connectionAlive)
        return;
    m_connectionAlive = alive;
    emit onlineStateChanged(this);
}

void DirectlyConnectedDevice::setCommunicator(DeviceCommunicator *communicator)
{
    if (communicator == m_communicator)
        return;
    // Drops every connection from the old transport to this device. Without it, messages from
    // there would still change the device's state after the move.
    if (m_communicator)
        disconnect(m_communicator, nullptr, this, nullptr);
    m_communicator = communicator;
    connectCommunicator();
}

void DirectlyConnectedDevice::setContactData(const ConnectionInfo &info,
                                             AbstractHeader::ProtocolVersion protocolVersion)
{
    // The new factory counts its sequence numbers from 0 again and gets the known component count;
    // with m_nComponents still 0, qMax gives 1. The old factory is destroyed here, along with the
    // validity of pointers handed out before.
    if (protocolVersion != m_cmdFactory->protocolVersion())
        // Before init() the device has one component, as at construction.
        m_cmdFactory = AbstractDeviceCommandFactory::createDeviceCommandFactory(protocolVersion, info,
                                                                                qMax(1, m_nComponents), 0);
    // With the same reach nothing is announced, even if the factory was just replaced.
    if (info == m_info)
        return;
    m_info = info;
    m_cmdFactory->setConnectionInfo(info);
    emit deviceDataChanged(this);
}

AbstractHeader::ProtocolVersion DirectlyConnectedDevice::protocolVersion() const
{
    return m_cmdFactory->protocolVersion();
}

SimpleCommandRequest *DirectlyConnectedDevice::prepareSwitchToBootloaderRequest(bool wholeDevice)
{
    // wholeDevice is captured by value because the request outlives this call and the function
    // runs later.
    auto *request = new SimpleCommandRequest(this, [wholeDevice](const AbstractDeviceCommandFactory *factory) {
        return QList<DeviceCommand> {factory->switchToBootloaderCmd(wholeDevice)};
    });
    // Done now, while the device can still be reached at its present address.
    request->retainLocalIp();
    return request;
}

void DirectlyConnectedDevice::onPresetListRequestFinished()
{
    // sender() is valid only while a signal is being delivered; a plain call outside a slot gets
    // null here and changes nothing.
    auto *request = qobject_cast<RetrievePresetListRequest *>(sender());
    if (!request)
        return;
    // Stored before the signal, so that listeners asking for presetInfoList() get the new list.
    m_presetInfoList = request->presetInfoList();
    emit retrievedPresetList(this);
}

void DirectlyConnectedDevice::onDeviceDataReceived()
{
    auto *request = qobject_cast<RetrieveDeviceDataRequest *>(sender());
    if (!request)
        return;
    // Data and extension are both replaced before the signal, so listeners do not see a new record
    // beside an old extension. Of the extensions in the answer, only the one at 0 is kept.
    m_deviceData = DeviceData(request->deviceData());
    m_extension = request->extension(0);
    emit deviceDataChanged(this);
}

void DirectlyConnectedDevice::onNonResponseReceived(BasicHeader header)
{
    // The transport can carry messages of other devices too; those with a different unique id are
    // left to their own device objects.
    if (header.uniqueId() != m_uniqueId)
        return;
    switch (header.msgType()) {
    case BasicHeader::MsgActivePreset: {
        const QByteArray msg = header.msgData();
        // A message too short to decode gives an empty optional; the active preset then stays as
        // last known.
        const std::optional<ActivePresetIdRequest::V2State> state = ActivePresetIdRequest::decodeV2Message(msg);
        if (!state) {
            qWarning() << "Received presetRecall notification too small" << msg.size();
            return;
        }
        setActivePreset(state->active, state->base, state->dirty);
        break;
    }
    case BasicHeader::MsgMonitoring: {
        const MonitoringData data(header.msgData());
        // The component id goes along with the data, so listeners can tell apart the components of
        // one device.
        if (data.isValid())
            emit receivedMonitoringData(this, data, header.componentId());
        else
            qWarning().noquote() << "Received invalid MonitoringData from" << name();
        break;
    }
    default:
        qDebug() << "Ignoring unsupported non-response:" << header.msgType();
        break;
    }
}

void DirectlyConnectedDevice::connectCommunicator()
{
    // A device without transport, or whose transport has been destroyed, simply stays unconnected
    // until setCommunicator() gives it another.
    if (!m_communicator)
        return;
    // Another amplifier of the same unique id may stay on the serial line this device was found on before: only the
    // line the device is on now speaks for it.
    if (auto *slip = qobject_cast<SlipDataExchanger *>(m_communicator)) {
        // The port is compared when a message arrives, not when connecting, so a new serial port
        // from setContactData() takes effect without connecting again.
        connect(slip, &SlipDataExchanger::receivedNonResponseOnPort, this,
                [this](const SerialPortInfo &port, const BasicHeader &header) {
                    if (port == m_info.serialPort)
                        onNonResponseReceived(header);
                });
        // Leaves before the general signal is connected, as that one carries no port to compare.
        return;
    }
    connect(m_communicator, &DeviceCommunicator::receivedNonResponse, this,
            &DirectlyConnectedDevice::onNonResponseReceived);
}
