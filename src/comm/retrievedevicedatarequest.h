#pragma once

#include "comm/base/connectioninfo.h"
#include "comm/basicrequest.h"
#include "preset/devicedataextension.h"
#include "preset/tdevicedata.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>

class AbstractDeviceCommandFactory;
class DirectlyConnectedDevice;

// Reads the identity record of every component of a device, and the extension block a second-generation device
// sends behind it. It needs no device object: the device manager identifies a new device with a command factory
// and a transport alone, and takes the device's unique id from the first answer.
class RetrieveDeviceDataRequest : public BasicRequest
{
    Q_OBJECT

public:
    // The device's transport and command factory; every answer must carry the device's unique id.
    explicit RetrieveDeviceDataRequest(DirectlyConnectedDevice *device);
    // Any unique id in the first answer, the same in every later one. The factory is not owned and must live until
    // send() has returned. An owner holds the request as a device does: when the owner goes first, the request
    // fails with Aborted and goes with it rather than wait for ever on a transport that is gone.
    RetrieveDeviceDataRequest(const AbstractDeviceCommandFactory *factory, DeviceCommunicator *communicator,
                              QObject *owner = nullptr);

    void send() override;

    // The records of the accepted answers, in arrival order.
    const QList<tDeviceData> &deviceData() const { return m_records; }
    // Extension block i of the accepted second-generation answers; empty when there is no such block.
    DeviceDataExtension extension(int i) const;
    // The address the request was sent to, null for a device on a serial line.
    QHostAddress hostAddress() const;
    // The unique id demanded of the answers: after the first accepted answer the answering device's.
    quint32 uniqueId() const { return m_expectedUniqueId; }

protected:
    // Second generation: 2 bytes not read, the 68-byte record, then the extension block to the end. First
    // generation: the record from byte 0 on, further bytes ignored.
    void processResponse(const AbstractHeaderPtr &header, const QByteArray &data) override;

private:
    QPointer<DirectlyConnectedDevice> m_device;
    const AbstractDeviceCommandFactory *m_factory = nullptr;
    ConnectionInfo m_reach;
    QList<tDeviceData> m_records;
    QList<QByteArray> m_extensions;
    int m_nExpected = 0;
    int m_nReceived = 0;
    quint32 m_expectedUniqueId = 0;
};
