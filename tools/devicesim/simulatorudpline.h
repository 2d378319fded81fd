#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

class DeviceSimulator;
class QUdpSocket;

// The simulated device on a UDP socket of its own, as a device on the network: it answers every datagram to the
// socket that sent it and sends its own messages to the host that spoke to it last.
class SimulatorUdpLine : public QObject
{
    Q_OBJECT

public:
    // Port 0 takes a free one.
    SimulatorUdpLine(DeviceSimulator &device, const QHostAddress &address, quint16 port, QObject *parent = nullptr);

    bool isBound() const;
    quint16 localPort() const;
    QString errorString() const;

    // A message of the device's own; dropped while no host has spoken to the device.
    void send(const QByteArray &message);

private:
    void readPending();

    DeviceSimulator &m_device;
    QUdpSocket *m_socket;
    QHostAddress m_host;
    quint16 m_hostPort = 0;
};
