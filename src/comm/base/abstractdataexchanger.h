#pragma once

#include "comm/base/devicecommand.h"

#include <QByteArray>
#include <QObject>

class AbstractDEProtocol;

// The side of a transport that its protocol engines see. A transport derives from DeviceCommunicator first and
// from this second, and names it in Q_INTERFACES, so that qobject_cast<AbstractDataExchanger *> finds it.
// Engines never own their transport.
class AbstractDataExchanger
{
public:
    // Sends the bytes as one frame or datagram over the engine's link; false when the engine has no link or the
    // link is not ready.
    virtual bool sendDataForProtocol(const AbstractDEProtocol *engine, const QByteArray &bytes) = 0;
    // Whether the engine's link exists and is usable. Engines ask before every send of a command and give the
    // command up at once when the answer is no.
    virtual bool isReadyForComm(const AbstractDEProtocol *engine) const = 0;
    // The engine gives the command up: the transport reports it with cmdTimedOut.
    virtual void notifyTimeout(const DeviceCommand &cmd) = 0;
    // Called before each new command goes out, so that a transport with several local sockets can bind the engine
    // to the one that suits the command.
    virtual void redetermineBestSocket(const AbstractDEProtocol *engine, const DeviceCommand &cmd);

protected:
    AbstractDataExchanger() = default;
    AbstractDataExchanger(const AbstractDataExchanger &) = default;
    AbstractDataExchanger &operator=(const AbstractDataExchanger &) = default;
    // Never deleted through this interface.
    ~AbstractDataExchanger() = default;
};

Q_DECLARE_INTERFACE(AbstractDataExchanger, "org.quorlin.AbstractDataExchanger/1.0")
