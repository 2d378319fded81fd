#pragma once

#include "comm/base/abstractheader.h"
#include "comm/base/basicheader.h"
#include "comm/base/devicecommand.h"

#include <QByteArray>
#include <QObject>

// The side of a transport that requests see. Requests reach it only through queued invocations by name,
// "queueCmd" and "cancelCmd" with one "DeviceCommand" argument, and recognise their commands in its signals by
// command equality. Every queued command ends with receivedResponse or cmdTimedOut.
class DeviceCommunicator : public QObject
{
    Q_OBJECT

public:
    // Registers "DeviceCommand", "AbstractHeaderPtr" and "BasicHeader" for queued calls and connections.
    explicit DeviceCommunicator(QObject *parent = nullptr);
    ~DeviceCommunicator() override;

signals:
    void cmdTimedOut(const DeviceCommand &cmd);
    void cmdProgressed(const DeviceCommand &cmd, double progress);
    // blockData: the data a block transfer brought with the answer, empty otherwise.
    void receivedResponse(const DeviceCommand &cmd, AbstractHeaderPtr header, QByteArray blockData);
    // A second-generation message that answers nothing: the device sent it on its own.
    void receivedNonResponse(BasicHeader header);

public slots:
    virtual void queueCmd(DeviceCommand cmd) = 0;
    // Removes a waiting command, or aborts the one in flight where the protocol allows; nothing is reported.
    virtual void cancelCmd(DeviceCommand cmd) = 0;
};
