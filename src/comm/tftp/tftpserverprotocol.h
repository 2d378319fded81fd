#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

class QTimer;
class QUdpSocket;

// One transfer of the TFTP server's file to one receiver, from a socket of its own (its own transfer
// identifier). Each block is sent once fresh and resent at each of the next five expiries of the resend timer;
// the transfer gives up at the sixth without telling the receiver.
class TftpServerProtocol : public QObject
{
    Q_OBJECT

public:
    static constexpr int BlockSize = 512;
    static constexpr int MaxResends = 5;

    // Sends block 1 at once. The content is not copied: the server outlives its transfers.
    TftpServerProtocol(const QHostAddress &receiver, quint16 receiverPort, const QByteArray &content,
                       const QHostAddress &localAddress, QObject *parent, int resendInterval_ms = 500);

    QHostAddress receiver() const { return m_receiver; }
    // Size / 512 + 1: a size that is a multiple of 512 ends with an empty block.
    int nBlocks() const { return m_nBlocks; }
    quint16 localPort() const;

public slots:
    void sendBlock();
    void processAck();

signals:
    void finished(TftpServerProtocol *protocol);
    void failed(TftpServerProtocol *protocol);
    void progressed(TftpServerProtocol *protocol, double progress);

private:
    void sendNowAndResetTimer();
    void writeBlock();
    void handleAck(const QByteArray &datagram);

    QUdpSocket *m_socket;
    const QByteArray &m_content;
    QHostAddress m_receiver;
    quint16 m_receiverPort;
    int m_nBlocks;
    quint16 m_lastAcked = 0;
    QTimer *m_timer;
    int m_resends = 0;
    bool m_ended = false;
};
