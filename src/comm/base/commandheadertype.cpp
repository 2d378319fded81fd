/*
 * Classifies received packets by length, markers and checksum, and supplies the unique id and CRC
 * helpers. The checks run in a fixed order, and the first match wins.
 */
#include "comm/base/commandheadertype.h"

#include "comm/base/basicheader.h"

#include <QtEndian>

namespace {
// Does no bounds check; the caller must ensure that offset + 2 bytes exist.
quint16 readU16(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}
} // namespace

int determineCommandHeaderType(const QByteArray &bytes)
{
    const int n = bytes.size();
    if (n >= BasicHeader::HeaderSize) {
        if (quint8(bytes.at(1)) == BasicHeader::Version)
            return HeaderTypeBasic;
        if (readU16(bytes, 0) == V1BlockTxResponseMarker)
            return HeaderTypeBlockTxResponse;
    } else if (n < 8) {
        // Eight bytes are the shortest recognisable packet: a 7-byte block marker plus the index.
        return HeaderTypeUnknown;
    }
    if (bytes.startsWith(QByteArray::fromRawData(V1BlockTxMarker, V1BlockTxMarkerSize)))
        return HeaderTypeBlockData;
    if (n < 12)
        return HeaderTypeUnknown;
    if (readU16(bytes, 2) & 0x8000)
        return HeaderTypeResponse;
    // Checked last: a command has no marker, so only a matching checksum over bytes 0 to 9
    // identifies it.
    if (readU16(bytes, 10) == crc16Ccitt(bytes.constData(), 10))
        return HeaderTypeCommand;
    return HeaderTypeUnknown;
}

bool hasBasicHeader(const QByteArray &bytes)
{
    return bytes.size() >= BasicHeader::HeaderSize && quint8(bytes.at(1)) == BasicHeader::Version;
}

quint32 buildUniqueId(quint32 high, quint32 low)
{
    // Keeps only the low 16 bits of high: 0x12 and 0x3456 give 0x123456. A low above 0xFFFF
    // carries into the upper half.
    return (high << 16) + low;
}

quint16 crc16Ccitt(const char *data, int size)
{
    quint16 crc = 0xFFFF;
    for (int i = 0; i < size; ++i) {
        crc ^= quint16(quint8(data[i]) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}
