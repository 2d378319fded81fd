/*
 * Passes each datagram received to the device simulator and returns the answers to its sender. The
 * sender's address is also remembered, which gives send its destination. The constructor does not
 * report a failed bind; isBound and errorString do.
 */
#include "simulatorudpline.h"

#include "devicesimulator.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

SimulatorUdpLine::SimulatorUdpLine(DeviceSimulator &device, const QHostAddress &address, quint16 port, QObject *parent)
    : QObject(parent)
    , m_device(device)
    , m_socket(new QUdpSocket(this))
{
    connect(m_socket, &QUdpSocket::readyRead, this, &SimulatorUdpLine::readPending);
    m_socket->bind(address, port);
}

bool SimulatorUdpLine::isBound() const
{
    return m_socket->state() == QAbstractSocket::BoundState;
}

quint16 SimulatorUdpLine::localPort() const
{
    return m_socket->localPort();
}

QString SimulatorUdpLine::errorString() const
{
    return m_socket->errorString();
}

void SimulatorUdpLine::send(const QByteArray &message)
{
    if (m_hostPort != 0)
        m_socket->writeDatagram(message, m_host, m_hostPort);
}

void SimulatorUdpLine::readPending()
{
    // Several datagrams can be waiting behind one readyRead, so the socket is emptied here.
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        m_host = datagram.senderAddress();
        m_hostPort = quint16(datagram.senderPort());
        for (const QByteArray &answer : m_device.handleMessage(datagram.data()))
            m_socket->writeDatagram(answer, m_host, m_hostPort);
    }
}
