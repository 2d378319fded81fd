/*
 * Counts the answers to the commands that an injected builder made and finishes when they match
 * the number sent.
 */
#include "comm/simplecommandrequest.h"

#include <QTimer>

#include <utility>

SimpleCommandRequest::SimpleCommandRequest(Device *device, CommandBuilder builder)
    : DeviceRequest(device)
    , m_builder(std::move(builder))
{
}

void SimpleCommandRequest::send()
{
    m_nReceived = 0;
    DeviceRequest::send();
    // With this request as its context, the timer calls nothing if the request is deleted first.
    if (nCmdsSent() == 0 && device())
        QTimer::singleShot(0, this, [this] { finish(); });
}

QList<DeviceCommand> SimpleCommandRequest::buildCommands(const AbstractDeviceCommandFactory *factory) const
{
    return m_builder(factory);
}

void SimpleCommandRequest::processResponse(const AbstractHeaderPtr &, const QByteArray &)
{
    if (++m_nReceived == nCmdsSent())
        finish();
}
