/*
 * Answers datagrams on a bound UDP socket: readPending records an arrival, sends the responder's
 * answers back to its sender and then signals it.
 */
#include "udpfakedevice.h"

#include "comm/base/basicheader.h"
#include "comm/base/commandheadertype.h"

#include <QNetworkDatagram>

UdpFakeDevice::UdpFakeDevice(const QHostAddress &address, quint16 port)
{
    m_socket.bind(address, port);
    connect(&m_socket, &QUdpSocket::readyRead, this, &UdpFakeDevice::readPending);
}

void UdpFakeDevice::sendToHost(const QByteArray &bytes)
{
    if (!received.isEmpty())
        sendTo(received.last(), bytes);
}

void UdpFakeDevice::sendTo(const Datagram &to, const QByteArray &bytes)
{
    m_socket.writeDatagram(bytes, to.sender, to.senderPort);
}

QList<UdpFakeDevice::Datagram> UdpFakeDevice::pings() const
{
    QList<Datagram> pings;
    for (const Datagram &datagram : received) {
        // The order matters: bytes without a basic header never reach the BasicHeader constructor.
        if (hasBasicHeader(datagram.bytes) && BasicHeader(datagram.bytes).msgType() == BasicHeader::MsgPing)
            pings.append(datagram);
    }
    return pings;
}

void UdpFakeDevice::readPending()
{
    // Drains the socket, because Qt does not signal readyRead again while datagrams stay unread.
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        if (!datagram.isValid())
            break;
        // A copy of its own, so a responder or slot that changes received cannot invalidate it.
        const Datagram from {datagram.data(), datagram.senderAddress(), quint16(datagram.senderPort())};
        received.append(from);
        if (responder) {
            for (const QByteArray &answer : responder(from.bytes))
                sendTo(from, answer);
        }
        emit datagramReceived(from.bytes);
    }
}
