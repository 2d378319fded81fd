#pragma once

#include "comm/base/basicheader.h"
#include "comm/base/slipcodec.h"
#include "comm/base/slipudpdatagram.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QSerialPort;

// The device end of a serial line in a test, opened on a pseudo-terminal (PtyPair::pathB): it speaks SLIP and
// the datagram port header like a device on port 5001, and answers each second-generation message it receives
// with the payloads its script returns (none when there is no script). It can also put any bytes on the line.
class SlipPtyDevice : public QObject
{
    Q_OBJECT

public:
    using Script = std::function<QList<QByteArray>(const BasicHeader &received)>;

    explicit SlipPtyDevice(const QString &path, QObject *parent = nullptr);
    ~SlipPtyDevice() override;

    bool isOpen() const;
    QString errorString() const;

    // One payload as a checksummed datagram.
    void sendPayload(const QByteArray &payload, quint16 sourcePort = SlipUdpDatagram::DevicePort,
                     quint16 destinationPort = SlipUdpDatagram::HostPort);
    // A datagram (header included) as one SLIP frame.
    void sendDatagram(const QByteArray &datagram);
    // The bytes exactly as given.
    void sendRaw(const QByteArray &bytes);

    Script script;
    // Every byte read from the line, in order.
    QByteArray rawReceived;
    // The payloads of the datagrams addressed to port 5001 that passed their checks, and their source ports.
    QList<QByteArray> received;
    QList<quint16> sourcePorts;

signals:
    void payloadReceived(const QByteArray &payload);
    void rawBytesReceived();

private:
    void onReadyRead();

    QSerialPort *m_port;
    SlipCodec m_codec;
};
