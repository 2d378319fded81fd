#include "comm/base/slipport.h"

#include <QDebug>
#include <QMetaEnum>

SlipPort::SlipPort(const SerialPortInfo &port, QObject *parent)
    : QObject(parent)
    , m_port(port)
    , m_serialPort(new QSerialPort(this))
{
    qRegisterMetaType<QSerialPort::SerialPortError>("QSerialPort::SerialPortError");
    m_serialPort->setPortName(port.systemLocation());
    m_serialPort->setBaudRate(BaudRate, QSerialPort::AllDirections);
    connect(m_serialPort, &QSerialPort::readyRead, this, &SlipPort::onReadyRead);
    connect(m_serialPort, &QSerialPort::errorOccurred, this, &SlipPort::error);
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
    m_serialPort->close();
}

void SlipPort::sendPacket(const QByteArray &bytes)
{
    m_serialPort->write(SlipCodec::encode(bytes));
}

void SlipPort::onReadyRead()
{
    const QByteArray bytes = m_serialPort->readAll();
    m_codec.decode(bytes, [this](const QByteArray &frame) { emit packetReceived(frame); });
}
