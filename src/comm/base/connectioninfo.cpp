/*
 * Sets one of the two reaches; toString names the port whenever the port is not null.
 */
#include "comm/base/connectioninfo.h"

ConnectionInfo::ConnectionInfo(const QHostAddress &hostAddress)
    : hostAddress(hostAddress)
{
}

ConnectionInfo::ConnectionInfo(const SerialPortInfo &serialPort)
    : serialPort(serialPort)
{
}

QString ConnectionInfo::toString() const
{
    return serialPort.isNull() ? hostAddress.toString() : serialPort.portName();
}
