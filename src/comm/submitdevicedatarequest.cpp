/*
 * Sends the write commands for the members of a device in one go, then counts answers until their
 * number matches the commands sent. The constructors only store what is to be written; send() asks
 * buildCommands() for each member's share and sums the sizes, and processResponse() measures its
 * count against that sum. A send that yields no command ends as a failure, because no answer would
 * come to finish it.
 */
#include "comm/submitdevicedatarequest.h"

#include "comm/base/abstractdevicecommandfactory.h"
#include "comm/device.h"

#include <QDebug>

SubmitDeviceDataRequest::SubmitDeviceDataRequest(Device *device, const tDeviceData &record, const QByteArray &extension)
    : BasicRequest(device ? device->communicator() : nullptr)
    , m_device(device)
    , m_record(record)
    , m_extension(extension)
    , m_extensionOnly(false)
{
    bindToDevice(device);
}

SubmitDeviceDataRequest::SubmitDeviceDataRequest(Device *device, const QByteArray &extension)
    : BasicRequest(device ? device->communicator() : nullptr)
    , m_device(device)
    , m_extension(extension)
    , m_extensionOnly(true)
{
    bindToDevice(device);
}

void SubmitDeviceDataRequest::send()
{
    m_nTotal = 0;
    m_nReceived = 0;
    if (!m_device) {
        qWarning() << "Cannot write device data without the device";
        failWithoutSending(ErrorProcessing);
        return;
    }
    const QList<const AbstractDeviceCommandFactory *> factories = m_device->cmdFactories();
    for (int member = 0; member < factories.size(); ++member) {
        const QList<DeviceCommand> cmds = buildCommands(factories.at(member), member);
        for (const DeviceCommand &cmd : cmds)
            sendCommand(cmd);
        // Two members with one command each give a total of 2: the first answer leaves the request
        // running, the second finishes it.
        m_nTotal += cmds.size();
    }
    if (m_nTotal == 0) {
        qWarning().noquote() << "No device data can be written to" << m_device->toString();
        failWithoutSending(ErrorProcessing);
    }
}

QList<DeviceCommand> SubmitDeviceDataRequest::buildCommands(const AbstractDeviceCommandFactory *factory,
                                                            int member) const
{
    if (!m_device || !factory)
        return {};
    if (m_extensionOnly && factory->protocolVersion() != AbstractHeader::V2)
        return {};
    // For an extension block alone, m_record is still the default record, and the flag tells the
    // factory so.
    return factory->sendDeviceDataCmds(m_device->patchDeviceDataForMember(m_record, member), m_extension,
                                       m_extensionOnly);
}

void SubmitDeviceDataRequest::processResponse(const AbstractHeaderPtr &, const QByteArray &)
{
    if (++m_nReceived == m_nTotal)
        finish();
}
