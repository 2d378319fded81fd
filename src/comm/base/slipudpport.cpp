/*
 * Joins the datagram format to a serial line: outgoing payloads are built into datagrams and
 * handed to the SlipPort, and the frames it receives are unwrapped and passed on by signal.
 */
#include "comm/base/slipudpport.h"

#include "comm/base/slipport.h"
#include "comm/base/slipudpdatagram.h"

SlipUdpPort::SlipUdpPort(const SerialPortInfo &port, quint16 localPort, QObject *parent)
    : QObject(parent)
    , m_slipPort(new SlipPort(port, this))
    , m_localPort(localPort)
{
    connect(m_slipPort, &SlipPort::packetReceived, this, &SlipUdpPort::onSlipPacketReceived);
    connect(m_slipPort, &SlipPort::error, this, &SlipUdpPort::error);
}

SlipUdpPort::~SlipUdpPort() = default;

bool SlipUdpPort::sendPacket(const QByteArray &payload, quint16 remotePort)
{
    const QByteArray datagram = SlipUdpDatagram::build(payload, m_localPort, remotePort);
    // A built datagram has at least its 8 header bytes, even for an empty payload, so empty means
    // refused.
    if (datagram.isEmpty())
        return false;
    m_slipPort->sendPacket(datagram);
    return true;
}

void SlipUdpPort::onSlipPacketReceived(const QByteArray &datagram)
{
    if (const auto received = SlipUdpDatagram::unwrap(datagram, m_localPort))
        emit packetReceived(received->payload, received->sourcePort);
}
