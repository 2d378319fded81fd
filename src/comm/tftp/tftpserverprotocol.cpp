#include "comm/tftp/tftpserverprotocol.h"

#include <QDebug>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

namespace {
constexpr quint16 OpData = 3;
constexpr quint16 OpAck = 4;
constexpr int AckSize = 4;
} // namespace

TftpServerProtocol::TftpServerProtocol(const QHostAddress &receiver, quint16 receiverPort, const QByteArray &content,
                                       const QHostAddress &localAddress, QObject *parent, int resendInterval_ms)
    : QObject(parent)
    , m_socket(new QUdpSocket(this))
    , m_content(content)
    , m_receiver(receiver)
    , m_receiverPort(receiverPort)
    , m_nBlocks(content.size() / BlockSize + 1)
    , m_timer(new QTimer(this))
{
    qDebug() << "Started TftpServerProtocol, preparing to send" << m_nBlocks << "blocks.";
    if (!m_socket->bind(localAddress, 0))
        qWarning().noquote() << "Failed to bind the TFTP transfer socket:" << m_socket->errorString();
    connect(m_socket, &QUdpSocket::readyRead, this, &TftpServerProtocol::processAck);
    m_timer->setInterval(resendInterval_ms);
    connect(m_timer, &QTimer::timeout, this, &TftpServerProtocol::sendBlock);
    sendNowAndResetTimer();
}

quint16 TftpServerProtocol::localPort() const
{
    return m_socket->localPort();
}

void TftpServerProtocol::sendNowAndResetTimer()
{
    // A fresh send is no resend: an acknowledgement that came after the last resend of the previous block must not
    // count against the next one.
    m_resends = 0;
    writeBlock();
    m_timer->start();
}

void TftpServerProtocol::sendBlock()
{
    if (m_ended)
        return;
    if (m_resends++ >= MaxResends) {
        qWarning() << "Maximum number of resends reached at block #" << m_lastAcked + 1 << ". Giving up.";
        m_ended = true;
        m_timer->stop();
        emit failed(this);
        return;
    }
    writeBlock();
}

void TftpServerProtocol::writeBlock()
{
    const int block = m_lastAcked + 1;
    const int offset = (block - 1) * BlockSize;
    const int size = qBound(0, m_content.size() - offset, BlockSize);
    QByteArray packet(4, '\0');
    qToBigEndian<quint16>(OpData, packet.data());
    qToBigEndian<quint16>(quint16(block), packet.data() + 2);
    packet.append(m_content.constData() + offset, size);
    m_socket->writeDatagram(packet, m_receiver, m_receiverPort);
}

void TftpServerProtocol::processAck()
{
    // Every datagram waiting is one acknowledgement; one left unread would not announce itself again.
    while (m_socket->hasPendingDatagrams()) {
        // Bytes of a shorter datagram that are missing stay zero; a longer one is cut to its first four.
        QByteArray datagram(AckSize, '\0');
        QHostAddress sender;
        quint16 senderPort = 0;
        if (m_socket->readDatagram(datagram.data(), AckSize, &sender, &senderPort) < 0)
            continue;
        // Only the receiver may move the transfer on: an acknowledgement from anywhere else would let blocks go
        // unseen by the receiver and the transfer count as finished.
        if (senderPort != m_receiverPort || !sender.isEqual(m_receiver, QHostAddress::ConvertV4MappedToIPv4)) {
            qWarning().noquote() << "Ignoring a datagram from" << sender.toString() << ":" << senderPort
                                 << ", which is not the receiver of this transfer.";
            continue;
        }
        handleAck(datagram);
    }
}

void TftpServerProtocol::handleAck(const QByteArray &datagram)
{
    if (m_ended)
        return;
    if (qFromBigEndian<quint16>(datagram.constData()) != OpAck) {
        qWarning().noquote() << "Expecting ack, received unrecognised header:" << datagram.toHex();
        return;
    }
    const quint16 block = qFromBigEndian<quint16>(datagram.constData() + 2);
    if (block <= m_lastAcked) {
        qDebug() << "Received repeated ack for block #" << block << ". Ignoring.";
        return;
    }
    if (block > m_lastAcked + 1) {
        qWarning() << "Received ack for unsent block #" << block << ". Ignoring.";
        return;
    }
    m_lastAcked = block;
    emit progressed(this, double(block) / m_nBlocks);
    if (block < m_nBlocks) {
        sendNowAndResetTimer();
        return;
    }
    qDebug() << "Transfer finished.";
    m_ended = true;
    m_timer->stop();
    emit finished(this);
}
