/*
 * Builds a command and derives its log text and its identity from the shared header, with -1 in
 * place of what a missing header would give.
 */
#include "comm/base/devicecommand.h"

DeviceCommand::DeviceCommand(const ConnectionInfo &connectionInfo, const AbstractHeaderPtr &header,
                             const QByteArray &payload)
    : connectionInfo(connectionInfo)
    , header(header)
    , payload(payload)
    , cmdTimeout_ms(DefaultTimeout_ms)
    , blockTimeout_ms(DefaultTimeout_ms)
{
}

int DeviceCommand::seqNo() const
{
    return header ? int(header->seqNo()) : -1;
}

int DeviceCommand::componentId() const
{
    return header ? int(header->componentId()) : -1;
}

QString DeviceCommand::toString() const
{
    // The arguments are evaluated before the lambda runs, so each call below guards the null
    // header itself. Sequence number 26 prints as seq=0x1a.
    const auto hexOrNone = [this](quint32 value) { return header ? QString::number(value, 16) : QStringLiteral("-1"); };
    return QStringLiteral("DeviceCommand(%1, ver=%2, type=0x%3, seq=0x%4, cpnt=%5, %6)")
        .arg(connectionInfo.toString(), header ? QString::number(int(header->protocolVersion())) : QStringLiteral("-1"),
             hexOrNone(header ? header->msgType() : 0), hexOrNone(header ? header->seqNo() : 0),
             QString::number(componentId()),
             header && header->isRequest() ? QStringLiteral("REQ") : QStringLiteral("VAV"));
}

bool operator==(const DeviceCommand &a, const DeviceCommand &b)
{
    // Two commands without header agree on -1 for number and component, so their reach and payload
    // decide.
    return a.connectionInfo == b.connectionInfo && a.seqNo() == b.seqNo() && a.componentId() == b.componentId()
        && a.payload == b.payload;
}
