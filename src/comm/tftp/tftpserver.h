#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class QUdpSocket;
class TftpServerProtocol;

// A read-only TFTP server (RFC 1350, octet mode, 512-byte blocks) that offers one file, held in memory, to any
// host that asks for it by name. Each accepted read request gets a TftpServerProtocol of its own; one host has
// at most one transfer at a time. It has no parent so that it can be moved to a thread of its own; start() and
// stop() are slots for that thread's signals and queued invocations.
class TftpServer : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 69;
    static constexpr int DefaultResendInterval_ms = 500;
    // Block numbers are 16 bits wide and do not wrap.
    static constexpr int MaxBlocks = 0xFFFF;
    // Whether a file of that many bytes fits the 16-bit block numbers.
    static bool canServe(qint64 size);

    struct ReadRequest
    {
        QString fileName;
        QString mode;
    };
    // A read request of 10 to 127 bytes (of the buffer's) with at least a file name and a mode; anything else is
    // logged and gives nothing.
    static std::optional<ReadRequest> parseReadRequest(const QByteArray &buffer, qint64 size);

    // Reads the whole file now. A file that cannot be read, or one too large for 16-bit block numbers, makes
    // start() fail.
    TftpServer(const QString &path, const QHostAddress &localAddress, quint16 port = DefaultPort);
    ~TftpServer() override;

    bool hasFile() const { return m_fileOk; }
    QString servedFileName() const { return m_fileName; }
    // The port bound by start(); the one given when not started.
    quint16 localPort() const;
    // For the transfers started afterwards.
    void setResendInterval(int ms) { m_resendInterval_ms = ms; }

public slots:
    void start();
    // Stops listening; transfers already running go on until they end by themselves.
    void stop();
    void processIncomingRequest();
    void onProtocolFinished(TftpServerProtocol *protocol);
    void onProtocolFailed(TftpServerProtocol *protocol);
    void onProtocolProgressed(TftpServerProtocol *protocol, double progress);

signals:
    void startingTransfer(const QHostAddress &destination);
    void transferFinished(const QHostAddress &destination);
    void transferFailed(const QHostAddress &destination);
    void transferProgressed(double progress, const QHostAddress &destination);
    void finished();
    void started();
    void startFailed();

private:
    void handleRequest(const QByteArray &datagram, qint64 size, const QHostAddress &sender, quint16 senderPort);
    void endTransfer(TftpServerProtocol *protocol);

    QHostAddress m_localAddress;
    quint16 m_port;
    QUdpSocket *m_socket;
    QString m_fileName;
    QByteArray m_content;
    bool m_fileOk = false;
    QSet<QHostAddress> m_receivers;
    int m_resendInterval_ms = DefaultResendInterval_ms;
};
