#include "comm/base/slipport.h"

#include <QDebug>
#include <QMetaEnum>
#include <QMetaObject>

SlipPort::SlipPort(const SerialPortInfo &port, QObject *parent)
    : QObject(parent)
    , m_port(port)
    , m_serialPort(new QSerialPort(this))
{
    qRegisterMetaType<QSerialPort::SerialPortError>("QSerialPort::SerialPortError");
    m_serialPort->setPortName(port.systemLocation());
    m_serialPort->setBaudRate(BaudRate, QSerialPort::AllDirections);
    connect(m_serialPort, &QSerialPort::readyRead, this, &SlipPort::onReadyRead);
    connect(m_serialPort, &QSerialPort::errorOccurred, this, &SlipPort::onError);
    if (!m_serialPort->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError code = m_serialPort->error();
        qWarning().noquote() << "Open failed:" << QMetaEnum::fromType<QSerialPort::SerialPortError>().valueToKey(code)
                             << "(" + m_serialPort->errorString() + ")";
    }
}

SlipPort::~SlipPort() = default;

bool SlipPort::ready() const
{
    return m_serialPort->isOpen();
}

void SlipPort::close()
{
    if (m_serialPort->isOpen())
        m_serialPort->close();
}

void SlipPort::sendPacket(const QByteArray &bytes)
{
    m_serialPort->write(SlipCodec::encode(bytes));
}

void SlipPort::onError(QSerialPort::SerialPortError code)
{
    emit error(code);
    if ((code != QSerialPort::ReadError && code != QSerialPort::ResourceError) || !ready() || m_closePending)
        return;
    // A line whose far end has gone reports a failed read at every turn of the event loop for as long as it is
    // open. Closed once the serial port has returned from the read that failed.
    qWarning().noquote() << "Closing" << m_port.systemLocation()
                         << "after a failed read:" << m_serialPort->errorString();
    m_closePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_closePending = false;
            // Closed by its owner meanwhile: nothing left to tell.
            if (!ready())
                return;
            close();
            emit lineFailed();
        },
        Qt::QueuedConnection);
}

void SlipPort::onReadyRead()
{
    m_received.append(m_serialPort->readAll());
    if (m_decodePending)
        return;
    // Decoded outside the serial port's signal: a receiver may wait in an event loop of its own (a message box on an
    // answer), and the serial port signals no bytes that arrive while its signal is still being handled.
    m_decodePending = true;
    QMetaObject::invokeMethod(this, &SlipPort::decodeReceived, Qt::QueuedConnection);
}

void SlipPort::decodeReceived()
{
    m_decodePending = false;
    QByteArray bytes;
    bytes.swap(m_received);
    // A line closed meanwhile has no one left to hear it.
    if (!ready())
        return;
    m_codec.decode(bytes, [this](const QByteArray &frame) { emit packetReceived(frame); });
}
