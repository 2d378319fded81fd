#pragma once

#include "comm/base/serialportinfo.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>

class SlipPort;

// A SLIP line seen as a UDP-like socket: outgoing payloads get the 8-byte port header with a checksum, incoming
// datagrams are checked against the local port, their length field and checksum, and reach the user as payload
// and remote port. Datagrams that fail a check are dropped with a debug message.
class SlipUdpPort : public QObject
{
    Q_OBJECT

public:
    // Opens the serial port at once; slipPort()->ready() tells whether that worked.
    SlipUdpPort(const SerialPortInfo &port, quint16 localPort, QObject *parent = nullptr);
    ~SlipUdpPort() override;

    SlipPort *slipPort() const { return m_slipPort; }
    quint16 localPort() const { return m_localPort; }

    // Sends the payload from the local port to the remote port. False, with a warning, when it does not fit into
    // a datagram. Readiness is the caller's to check.
    bool sendPacket(const QByteArray &payload, quint16 remotePort);

signals:
    void packetReceived(const QByteArray &payload, quint16 remotePort);
    void error(QSerialPort::SerialPortError error);

private slots:
    void onSlipPacketReceived(const QByteArray &datagram);

private:
    SlipPort *m_slipPort;
    const quint16 m_localPort;
};
