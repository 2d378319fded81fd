/*
 * Listens on a UDP port for read requests and hands each accepted one to a transfer object with
 * its own socket. The constructor loads the file, start() checks it and binds the port, and each
 * waiting datagram then passes through parseReadRequest() and the checks of handleRequest().
 * Refused requests are only logged; the sender gets no error packet. The set of receivers ties
 * both ends together: a host enters it when its transfer starts and leaves it when the transfer
 * finishes or fails.
 */
#include "comm/tftp/tftpserver.h"

#include "comm/base/ipdataexchanger.h" // the meta type of QHostAddress
#include "comm/tftp/tftpserverprotocol.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QUdpSocket>
#include <QtEndian>

namespace {
// One byte more than the longest request accepted: a longer datagram is cut to 128 bytes, which
// still exceeds 127, so it is refused rather than parsed in part.
constexpr int RequestBufferSize = 128;
// Opcode, a one-character name and its zero byte, "octet" and its zero byte.
constexpr int MinRequestSize = 10;
constexpr int MaxRequestSize = 127;
constexpr quint16 OpReadRequest = 1;
} // namespace

TftpServer::TftpServer(const QString &path, const QHostAddress &localAddress, quint16 port)
    // A device on a serial line leaves no local address to keep; the server then listens on every interface.
    : m_localAddress(localAddress.isNull() ? QHostAddress(QHostAddress::Any) : localAddress)
    , m_port(port)
    , m_socket(new QUdpSocket(this))
    , m_fileName(QFileInfo(path).fileName())
{
    // Signals that carry a QHostAddress can be queued to another thread only once the type is
    // registered.
    qRegisterMetaType<QHostAddress>();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // No signal can reach anyone from the constructor, so m_fileOk stays false and start()
        // reports the failure.
        qWarning().noquote() << QStringLiteral("Failed to open file: %1").arg(QFileInfo(path).absoluteFilePath());
        return;
    }
    m_content = file.readAll();
    // readAll() returns what it got before an error, so only the error state tells a complete file
    // from a partial one.
    m_fileOk = file.error() == QFileDevice::NoError;
    if (!m_fileOk)
        qWarning().noquote() << "Failed to read file:" << QFileInfo(path).absoluteFilePath() << file.errorString();
}

TftpServer::~TftpServer() = default;

quint16 TftpServer::localPort() const
{
    // When the port given is 0 the system picks one at binding, and only the socket knows it.
    return m_socket->state() == QAbstractSocket::BoundState ? m_socket->localPort() : m_port;
}

// The largest size that fits is 33553919 bytes: 33553919 / 512 + 1 = 65535. One byte more is 65535
// whole blocks, and the empty block after them would be number 65536.
bool TftpServer::canServe(qint64 size)
{
    // The last block is always one shorter than a full one, an empty one after a file of whole blocks.
    return size / TftpServerProtocol::BlockSize + 1 <= MaxBlocks;
}

void TftpServer::start()
{
    if (!m_fileOk) {
        qWarning().noquote() << "The TFTP server has no file to serve.";
        emit startFailed();
        return;
    }
    if (!canServe(m_content.size())) {
        qWarning().noquote() << "The file" << m_fileName << "is too large for TFTP:" << m_content.size() << "bytes.";
        emit startFailed();
        return;
    }
    qDebug().noquote() << "Starting server on" << m_localAddress.toString() << "...";
    if (!m_socket->bind(m_localAddress, m_port)) {
        qWarning().noquote() << "Failed to bind TFTP socket on port" << m_port << ":" << m_socket->errorString();
        emit startFailed();
        return;
    }
    connect(m_socket, &QUdpSocket::readyRead, this, &TftpServer::processIncomingRequest, Qt::UniqueConnection);
    emit started();
}

void TftpServer::stop()
{
    disconnect(m_socket, nullptr, this, nullptr);
    m_socket->close();
    emit finished();
}

void TftpServer::processIncomingRequest()
{
    // Several datagrams may wait behind one readyRead(), and the signal does not come again while
    // one is left unread.
    while (m_socket->hasPendingDatagrams()) {
        QByteArray buffer(RequestBufferSize, '\0');
        QHostAddress sender;
        quint16 senderPort = 0;
        // A failed read gives -1, which parseReadRequest() refuses as too short.
        const qint64 size = m_socket->readDatagram(buffer.data(), RequestBufferSize, &sender, &senderPort);
        handleRequest(buffer, size, sender, senderPort);
    }
}

std::optional<TftpServer::ReadRequest> TftpServer::parseReadRequest(const QByteArray &buffer, qint64 size)
{
    if (size < MinRequestSize || size > MaxRequestSize || size > buffer.size()) {
        qWarning() << "Ignoring request, erroneous size:" << size;
        return std::nullopt;
    }
    const quint16 opcode = qFromBigEndian<quint16>(buffer.constData());
    if (opcode != OpReadRequest) {
        qWarning() << "Received unsupported request, opcode:" << opcode;
        return std::nullopt;
    }
    // After the opcode, "fw.bin", a zero byte, "octet" and a zero byte split into "fw.bin",
    // "octet" and an empty piece. Data without a zero byte give one piece and are refused below.
    const QByteArray rest = buffer.mid(2, int(size) - 2);
    const QList<QByteArray> pieces = rest.split('\0');
    if (pieces.size() < 2) {
        qWarning().noquote() << "Malformed request, ignoring:" << rest.toHex();
        return std::nullopt;
    }
    // Options after the mode are ignored.
    return ReadRequest {QString::fromLatin1(pieces.at(0)), QString::fromLatin1(pieces.at(1))};
}

void TftpServer::handleRequest(const QByteArray &buffer, qint64 size, const QHostAddress &sender, quint16 senderPort)
{
    qDebug().noquote() << "Received request from" << sender.toString() << ":" << senderPort;
    const std::optional<ReadRequest> request = parseReadRequest(buffer, size);
    if (!request)
        return;
    const QString &name = request->fileName;
    const QString &mode = request->mode;
    qDebug().noquote() << "Received RRQ, filename:" << name << ", mode:" << mode;
    if (mode.toLower() != QLatin1String("octet")) {
        qWarning().noquote() << "Unsupported transfer mode, ignoring:" << mode;
        return;
    }
    // m_fileName has no directory, so a request that names a path does not match; unlike the mode,
    // the name is compared with its case.
    if (name != m_fileName) {
        qWarning().noquote() << "Request for unknown file:" << name;
        return;
    }
    if (m_receivers.contains(sender)) {
        qWarning().noquote() << "There is already one transfer going on to" << sender.toString()
                             << ". Ignoring this request";
        return;
    }
    m_receivers.insert(sender);
    // The constructor already sends block 1. Connecting afterwards misses nothing, since
    // acknowledgements and timeouts are handled only from the event loop.
    auto *protocol = new TftpServerProtocol(sender, senderPort, m_content, m_localAddress, this, m_resendInterval_ms);
    connect(protocol, &TftpServerProtocol::finished, this, &TftpServer::onProtocolFinished);
    connect(protocol, &TftpServerProtocol::failed, this, &TftpServer::onProtocolFailed);
    connect(protocol, &TftpServerProtocol::progressed, this, &TftpServer::onProtocolProgressed);
    emit startingTransfer(sender);
}

void TftpServer::endTransfer(TftpServerProtocol *protocol)
{
    m_receivers.remove(protocol->receiver());
    // The protocol is still inside the signal that led here, so it must not be deleted at once.
    // The callers also read its receiver after this.
    protocol->deleteLater();
}

void TftpServer::onProtocolFinished(TftpServerProtocol *protocol)
{
    endTransfer(protocol);
    emit transferFinished(protocol->receiver());
}

void TftpServer::onProtocolFailed(TftpServerProtocol *protocol)
{
    endTransfer(protocol);
    emit transferFailed(protocol->receiver());
}

void TftpServer::onProtocolProgressed(TftpServerProtocol *protocol, double progress)
{
    emit transferProgressed(progress, protocol->receiver());
}
