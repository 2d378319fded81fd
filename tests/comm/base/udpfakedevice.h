#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QUdpSocket>

#include <functional>

// A device on loopback UDP: a socket bound to its own address that answers every datagram through a responder
// (FakeV1Device or FakeV2Device logic, or a test's own) back to the socket that sent it, and records what arrived.
class UdpFakeDevice : public QObject
{
    Q_OBJECT

public:
    using Responder = std::function<QList<QByteArray>(const QByteArray &received)>;

    struct Datagram
    {
        QByteArray bytes;
        QHostAddress sender;
        quint16 senderPort;
    };

    // port 0 binds any free port; devices that share one transport share its device port.
    explicit UdpFakeDevice(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);

    QHostAddress address() const { return m_socket.localAddress(); }
    quint16 port() const { return m_socket.localPort(); }
    bool isBound() const { return m_socket.state() == QAbstractSocket::BoundState; }

    // To the socket the last datagram came from.
    void sendToHost(const QByteArray &bytes);
    void sendTo(const Datagram &to, const QByteArray &bytes);

    // The second-generation pings among the received datagrams.
    QList<Datagram> pings() const;

    Responder responder;
    QList<Datagram> received;

signals:
    void datagramReceived(const QByteArray &bytes);

private:
    void readPending();

    QUdpSocket m_socket;
};
