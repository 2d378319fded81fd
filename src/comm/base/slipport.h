#pragma once

#include "comm/base/serialportinfo.h"
#include "comm/base/slipcodec.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>

// One serial line to a device: opens the port by its system location at 115200 baud (8N1, no flow control),
// sends datagrams as SLIP frames and cuts the incoming byte stream into datagrams.
//
// Datagrams are emitted from this object's handling of the received bytes, before the rest of them are looked at. A
// receiver must therefore not delete the port directly from its slot (deleteLater).
class SlipPort : public QObject
{
    Q_OBJECT

public:
    static constexpr qint32 BaudRate = 115200;

    // Opens the port at once. A port that does not open leaves an object that is not ready, after the warning
    // "Open failed:". A line that fails to read (its far end has gone) is closed and not ready either.
    explicit SlipPort(const SerialPortInfo &port, QObject *parent = nullptr);
    ~SlipPort() override;

    SerialPortInfo port() const { return m_port; }
    // The serial port is open.
    bool ready() const;

    // Closes the serial port at once, so that the device path is free before this object goes; not ready after.
    void close();

    // Writes END, the escaped datagram and END. Readiness is the caller's to check.
    void sendPacket(const QByteArray &bytes);

signals:
    // A complete frame of at least a datagram header's size.
    void packetReceived(const QByteArray &bytes);
    // Errors of the serial port, forwarded unchanged.
    void error(QSerialPort::SerialPortError error);
    // The line failed to read and has been closed: whatever answers on the path later may be another device.
    void lineFailed();

private slots:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError code);

private:
    void decodeReceived();

    SerialPortInfo m_port;
    QSerialPort *m_serialPort;
    SlipCodec m_codec;
    // Read from the serial port, not yet decoded.
    QByteArray m_received;
    bool m_decodePending = false;
    bool m_closePending = false;
};
