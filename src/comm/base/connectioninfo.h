#pragma once

#include "comm/base/serialportinfo.h"

#include <QHostAddress>
#include <QMetaType>
#include <QString>

// How one device is reached: through a host address (network devices) or a serial port (devices on a USB serial
// line). The field that does not apply stays null.
class ConnectionInfo
{
public:
    // Neither address nor port.
    ConnectionInfo() = default;
    explicit ConnectionInfo(const QHostAddress &hostAddress);
    explicit ConnectionInfo(const SerialPortInfo &serialPort);

    // The port name of a serial reach, else the host address as text.
    QString toString() const;

    // Ports compare by system location alone, so a port listed again later is the same reach.
    friend bool operator==(const ConnectionInfo &a, const ConnectionInfo &b)
    {
        return a.hostAddress == b.hostAddress && a.serialPort == b.serialPort;
    }
    friend bool operator!=(const ConnectionInfo &a, const ConnectionInfo &b) { return !(a == b); }

    QHostAddress hostAddress;
    SerialPortInfo serialPort;
};

Q_DECLARE_METATYPE(ConnectionInfo)
