/*
 * Wraps a payload in a header of ports, length and checksum for sending, and checks and strips
 * that header on receipt. Both directions share the offsets below and onesComplementSum, which
 * sender and receiver must apply to the same bytes for the checksum to match. Nothing is kept
 * between calls.
 */
#include "comm/base/slipudpdatagram.h"

#include <QDebug>
#include <QtEndian>

namespace {
constexpr int SourcePortOffset = 0;
constexpr int DestinationPortOffset = 2;
constexpr int LengthOffset = 4;
constexpr int ChecksumOffset = 6;

quint16 readBigEndian16(const QByteArray &bytes, int offset)
{
    return qFromBigEndian<quint16>(bytes.constData() + offset);
}
} // namespace

QByteArray SlipUdpDatagram::build(const QByteArray &payload, quint16 sourcePort, quint16 destinationPort)
{
    if (payload.size() > MaxPayloadSize) {
        qWarning() << "Payload too large for a datagram:" << payload.size() << "bytes, at most" << MaxPayloadSize;
        return QByteArray();
    }
    QByteArray datagram;
    datagram.reserve(HeaderSize + payload.size());
    // The checksum field must still be zero when the sum is taken, as the receiver's test relies
    // on that.
    datagram.append(HeaderSize, '\0');
    char *header = datagram.data();
    qToBigEndian<quint16>(sourcePort, header + SourcePortOffset);
    qToBigEndian<quint16>(destinationPort, header + DestinationPortOffset);
    // The size check above keeps this cast lossless: the largest payload, 65527 bytes, gives
    // exactly 65535.
    qToBigEndian<quint16>(static_cast<quint16>(payload.size() + HeaderSize), header + LengthOffset);
    datagram.append(payload);

    // A computed checksum is never 0: 0 tells the receiver that there is none.
    quint16 checksum = static_cast<quint16>(~onesComplementSum(datagram));
    if (checksum == 0)
        checksum = 0xFFFF;
    qToBigEndian<quint16>(checksum, datagram.data() + ChecksumOffset);
    return datagram;
}

std::optional<SlipUdpDatagram::Received> SlipUdpDatagram::unwrap(const QByteArray &datagram, quint16 localPort)
{
    if (datagram.size() < HeaderSize) {
        qDebug() << "Ignoring packet shorter than its header, size is" << datagram.size();
        return std::nullopt;
    }
    const quint16 destinationPort = readBigEndian16(datagram, DestinationPortOffset);
    if (destinationPort != localPort) {
        qDebug() << "Ignoring packet on port" << destinationPort;
        return std::nullopt;
    }
    const quint16 length = readBigEndian16(datagram, LengthOffset);
    if (length != datagram.size()) {
        qDebug() << "Ignoring packet with wrong length header:" << length << ", actual size is" << datagram.size();
        return std::nullopt;
    }
    // Adding the complement to the sum it was made from gives 0xFFFF. From port 5002 to 5001 with
    // the single payload byte 01, the words add up to 0x281C, the sender stores 0xD7E3, and the
    // receiver's sum is 0xFFFF.
    if (readBigEndian16(datagram, ChecksumOffset) != 0) {
        const quint16 sum = onesComplementSum(datagram);
        if (sum != 0xFFFF && sum != 0) {
            qDebug().noquote()
                << QStringLiteral("Bad UDP checksum (0x%1), dropping packet.").arg(QString::number(qbswap(sum), 16));
            return std::nullopt;
        }
    }
    return Received {datagram.mid(HeaderSize), readBigEndian16(datagram, SourcePortOffset)};
}

quint16 SlipUdpDatagram::onesComplementSum(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const quint8 *>(bytes.constData());
    const int size = bytes.size();
    quint32 sum = 0;
    for (int i = 0; i < size; i += 2) {
        const quint32 word = quint32(data[i]) << 8 | (i + 1 < size ? data[i + 1] : 0u);
        sum += word;
        // Folds the carry back in at once. The sum before the addition is at most 0xFFFF, so the
        // largest value here is 0x1FFFE, which folds to 0xFFFF: one fold is enough.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<quint16>(sum);
}
