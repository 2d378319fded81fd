#pragma once

#include "comm/base/abstractserialportenumerator.h"

#include <QStringList>

// The system's serial ports that belong to the amplifier family, followed by the paths listed in the
// environment variable QUORLIN_SERIAL_PORTS (colon-separated): adapters with other USB ids and the
// pseudo-terminals of simulated devices.
class SerialPortEnumerator : public AbstractSerialPortEnumerator
{
public:
    static constexpr const char *ExtraPortsVariable = "QUORLIN_SERIAL_PORTS";

    QList<SerialPortInfo> availablePorts() const override;

    // The family's USB vendor and product id, and a port name that does not begin with "tty.usb" (on some
    // systems the dial-in twin of the call-out device that is used).
    static bool isFamilyPort(const SerialPortInfo &port);

    // The paths of a QUORLIN_SERIAL_PORTS value in their order: empty entries dropped, each path once.
    static QStringList parsePathList(const QString &value);

    // The family ports of systemPorts in their order, then every extra path that exists now and names a file
    // not listed before. A listed path that does not exist yet (a simulator not yet started) is left out, so
    // that it appears as a new port once it does; a symbolic link to a file already listed is left out, so that
    // one device is never opened twice.
    static QList<SerialPortInfo> selectPorts(const QList<SerialPortInfo> &systemPorts, const QStringList &extraPaths);
};
