/*
 * Incoming bytes go through the SLIP decoder, and each frame that unwraps to a payload is
 * recorded, announced and answered by the script. Sending runs through the layers the other way,
 * from payload to datagram to frame, and a test may enter at each of them. Reading depends on a
 * running event loop.
 */
#include "slipptydevice.h"

#include <QSerialPort>

SlipPtyDevice::SlipPtyDevice(const QString &path, QObject *parent)
    : QObject(parent)
    , m_port(new QSerialPort(this))
{
    m_port->setPortName(path);
    connect(m_port, &QSerialPort::readyRead, this, &SlipPtyDevice::onReadyRead);
    // A failed open is not reported here; callers check isOpen().
    m_port->open(QIODevice::ReadWrite);
}

SlipPtyDevice::~SlipPtyDevice() = default;

bool SlipPtyDevice::isOpen() const
{
    return m_port->isOpen();
}

QString SlipPtyDevice::errorString() const
{
    return m_port->errorString();
}

void SlipPtyDevice::sendPayload(const QByteArray &payload, quint16 sourcePort, quint16 destinationPort)
{
    sendDatagram(SlipUdpDatagram::build(payload, sourcePort, destinationPort));
}

void SlipPtyDevice::sendDatagram(const QByteArray &datagram)
{
    sendRaw(SlipCodec::encode(datagram));
}

void SlipPtyDevice::sendRaw(const QByteArray &bytes)
{
    m_port->write(bytes);
}

void SlipPtyDevice::onReadyRead()
{
    const QByteArray bytes = m_port->readAll();
    rawReceived.append(bytes);
    m_codec.decode(bytes, [this](const QByteArray &frame) {
        const auto datagram = SlipUdpDatagram::unwrap(frame, SlipUdpDatagram::DevicePort);
        if (!datagram)
            return;
        // Recorded before the signal and the script run, so both find this payload in the lists.
        received.append(datagram->payload);
        sourcePorts.append(datagram->sourcePort);
        emit payloadReceived(datagram->payload);
        if (script) {
            for (const QByteArray &answer : script(BasicHeader(datagram->payload)))
                sendPayload(answer, SlipUdpDatagram::DevicePort, datagram->sourcePort);
        }
    });
    // Emitted once per read, even when no frame was accepted.
    emit rawBytesReceived();
}
