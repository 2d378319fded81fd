#pragma once

#include "comm/devicerequest.h"

#include <functional>

// The request of every operation whose answers carry nothing to read: the device only confirms. The caller
// hands over a function that makes the operation's commands from a command factory; the request sends them to
// every unit of the device and finishes when each command has been answered.
class SimpleCommandRequest : public DeviceRequest
{
    Q_OBJECT

public:
    using CommandBuilder = std::function<QList<DeviceCommand>(const AbstractDeviceCommandFactory *)>;

    // Sends nothing yet. An empty builder throws std::bad_function_call when the request is sent.
    SimpleCommandRequest(Device *device, CommandBuilder builder);

    // A builder that gives no command leaves nothing to wait for: the request then finishes on the next turn
    // of the event loop, after the caller has connected to it.
    void send() override;

protected:
    QList<DeviceCommand> buildCommands(const AbstractDeviceCommandFactory *factory) const override;
    void processResponse(const AbstractHeaderPtr &header, const QByteArray &data) override;

private:
    CommandBuilder m_builder;
    int m_nReceived = 0;
};
