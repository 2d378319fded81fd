#pragma once

#include "comm/basicrequest.h"
#include "comm/device.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>

class AbstractDeviceCommandFactory;

// A request bound to a device: its commands come from each of the device's command factories, and it knows how
// many it sent, so concrete requests can tell when every answer is in.
class DeviceRequest : public BasicRequest
{
    Q_OBJECT

public:
    // Sends through the device's transport; the device is not owned.
    explicit DeviceRequest(Device *device);

    // Announces the request on the device, then sends the commands of every factory in factory order.
    void send() override;

    // Sends every later command from the local interface that reaches the device's host address now, so a
    // device that restarts into another mode (the boot loader) is still found on the same interface. Serial
    // devices have no host address and keep the transport's choice. Call it before send().
    void retainLocalIp();

    Device *device() const { return m_device; }
    QHostAddress retainedLocalIp() const { return m_retainedLocalIp; }
    // The number of commands the last send() handed to the transport.
    int nCmdsSent() const { return m_nCmdsSent; }

protected:
    virtual QList<DeviceCommand> buildCommands(const AbstractDeviceCommandFactory *factory) const = 0;

private:
    QPointer<Device> m_device;
    QHostAddress m_retainedLocalIp;
    int m_nCmdsSent = 0;
};
