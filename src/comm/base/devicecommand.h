#pragma once

#include "comm/base/abstractheader.h"
#include "comm/base/connectioninfo.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMetaType>
#include <QString>

// One command to a device as a request hands it to a transport. Copies share the header; the header's bytes are
// what is sent, the payload follows by block transfer once the device has accepted the header.
class DeviceCommand
{
public:
    static constexpr int DefaultTimeout_ms = 500;

    // No reach, no header, empty payload, both time-outs 0.
    DeviceCommand() = default;
    // No local address; both time-outs at their defaults.
    DeviceCommand(const ConnectionInfo &connectionInfo, const AbstractHeaderPtr &header, const QByteArray &payload);

    // -1 without header.
    int seqNo() const;
    int componentId() const;

    QString toString() const;

    // The same reach, sequence number, component and payload bytes: what identifies a command to its request and
    // to the queue that cancels it. Message type, flags, local address and time-outs do not count.
    friend bool operator==(const DeviceCommand &a, const DeviceCommand &b);
    friend bool operator!=(const DeviceCommand &a, const DeviceCommand &b) { return !(a == b); }
    // This command or a copy of it (copies share the header). Senders that number their commands on their own
    // (each device, the command console, discovery) build equal commands on one line; only the sender of a
    // command may take its answer, time-out or cancel.
    bool isSameCommand(const DeviceCommand &other) const { return header == other.header && *this == other; }

    ConnectionInfo connectionInfo;
    // The local interface to send from; null lets the transport choose.
    QHostAddress localIp;
    AbstractHeaderPtr header;
    QByteArray payload;
    int cmdTimeout_ms = 0;
    // The answer time-out while a first-generation block transfer makes progress.
    int blockTimeout_ms = 0;
};

Q_DECLARE_METATYPE(DeviceCommand)
