#pragma once

#include "comm/basicrequest.h"
#include "preset/tdevicedata.h"

#include <QByteArray>
#include <QList>
#include <QPointer>

class AbstractDeviceCommandFactory;
class Device;

// Writes an identity record with an extension block, or an extension block alone, to every member of a device.
// The device's answers carry nothing to read; the device data are read back by whoever made the write.
class SubmitDeviceDataRequest : public BasicRequest
{
    Q_OBJECT

public:
    // The record (patched for each member) followed by the extension block.
    SubmitDeviceDataRequest(Device *device, const tDeviceData &record, const QByteArray &extension);
    // The extension block alone.
    SubmitDeviceDataRequest(Device *device, const QByteArray &extension);

    // Unlike the requests of a device, announces nothing on the device.
    void send() override;

    // The commands for one member of the device, built by that member's factory. A first-generation device
    // cannot take an extension block alone: its factory would write the empty record instead, so it gets none.
    QList<DeviceCommand> buildCommands(const AbstractDeviceCommandFactory *factory, int member) const;

    bool isExtensionOnly() const { return m_extensionOnly; }
    // Null once the device has gone.
    Device *device() const { return m_device; }

protected:
    void processResponse(const AbstractHeaderPtr &header, const QByteArray &data) override;

private:
    QPointer<Device> m_device;
    tDeviceData m_record;
    QByteArray m_extension;
    bool m_extensionOnly;
    int m_nTotal = 0;
    int m_nReceived = 0;
};
