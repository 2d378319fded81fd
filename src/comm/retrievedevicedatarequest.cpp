/*
 * Collects device identity records, one answer per command sent, and finishes when as many answers
 * have been accepted as commands were sent. Each answer passes checks of its size, its sender's
 * unique id and its name field before it is stored; the first that fails one fails the whole
 * request.
 */
#include "comm/retrievedevicedatarequest.h"

#include "comm/base/abstractdevicecommandfactory.h"
#include "comm/base/hexid.h"
#include "comm/directlyconnecteddevice.h"

#include <QDebug>

namespace {
constexpr int V2RecordOffset = 2;
// Counted from the start of the record, so in a second-generation payload the name begins at byte
// 2 + 33 = 35.
constexpr int NameOffset = 33;
} // namespace

RetrieveDeviceDataRequest::RetrieveDeviceDataRequest(DirectlyConnectedDevice *device)
    : BasicRequest(device ? device->communicator() : nullptr)
    , m_device(device)
    , m_expectedUniqueId(device ? device->uniqueId() : 0)
{
    if (device)
        m_reach = device->connectionInfo();
    bindToDevice(device);
}

RetrieveDeviceDataRequest::RetrieveDeviceDataRequest(const AbstractDeviceCommandFactory *factory,
                                                     DeviceCommunicator *communicator, QObject *owner)
    : BasicRequest(communicator)
    , m_factory(factory)
{
    if (factory)
        m_reach = factory->connectionInfo();
    bindToDevice(owner);
}

void RetrieveDeviceDataRequest::send()
{
    // A device may have replaced its factory since the request was made; its current one reaches it.
    const AbstractDeviceCommandFactory *factory = m_device ? m_device->cmdFactory() : m_factory;
    // A request made from a device leaves m_factory null. If that device has been destroyed,
    // m_device is null too and the request ends here.
    if (!factory) {
        qWarning() << "Cannot read device data without a command factory";
        failWithoutSending(ErrorProcessing);
        return;
    }
    // Taken again from the factory in use, so that hostAddress() names the address this send goes
    // to.
    m_reach = factory->connectionInfo();
    m_nReceived = 0;
    const QList<DeviceCommand> cmds = factory->retrieveDeviceDataCmds();
    for (const DeviceCommand &cmd : cmds)
        sendCommand(cmd);
    m_nExpected = cmds.size();
}

DeviceDataExtension RetrieveDeviceDataRequest::extension(int i) const
{
    // QList::value() gives an empty array for an index out of range, so i needs no check by the
    // caller.
    return DeviceDataExtension(m_extensions.value(i));
}

QHostAddress RetrieveDeviceDataRequest::hostAddress() const
{
    return m_reach.hostAddress;
}

void RetrieveDeviceDataRequest::processResponse(const AbstractHeaderPtr &header, const QByteArray &data)
{
    const QByteArray payload = data.isEmpty() ? header->msgData() : data;
    const bool v2 = header->protocolVersion() == AbstractHeader::V2;
    const int recordOffset = v2 ? V2RecordOffset : 0;
    // Must come before the record is read at its offset: a second-generation payload needs at
    // least 2 + 68 = 70 bytes, a first-generation one 68.
    if (payload.size() < recordOffset + tDeviceData::Size) {
        qWarning() << "Size of received data is too small:" << payload.size();
        fail(ErrorProcessing);
        return;
    }
    const tDeviceData record = *tDeviceData::fromBytes(payload, recordOffset);
    const QByteArray extension = v2 ? payload.mid(recordOffset + tDeviceData::Size) : QByteArray();

    // Zero stands for an id not yet known. The first answer then sets it and later answers are
    // held to it; a request made from a device starts with the device's id.
    if (m_expectedUniqueId == 0) {
        m_expectedUniqueId = header->uniqueId();
    } else if (header->uniqueId() != m_expectedUniqueId) {
        qWarning().noquote() << "The request sent to" << hexId(m_expectedUniqueId) << "was answered by"
                             << hexId(header->uniqueId()) << ". Is there an IP conflict?";
        fail(ErrorProcessing);
        return;
    }

    // A name of 32 characters would run into the bytes behind it wherever the device's name is read.
    if (!payload.mid(recordOffset + NameOffset, tDeviceData::NameFieldSize).contains('\0')) {
        qWarning() << "Received invalid data.";
        fail(ErrorProcessing);
        return;
    }

    // Reached only after every check, so a rejected answer leaves no record behind.
    m_records.append(record);
    if (v2)
        m_extensions.append(extension);
    if (++m_nReceived == m_nExpected)
        finish();
}
