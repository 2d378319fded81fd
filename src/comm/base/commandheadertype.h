#pragma once

#include <QByteArray>
#include <QtGlobal>

// What a received packet is, by its first bytes; both protocol generations may arrive at one network address.
enum CommandHeaderType {
    HeaderTypeCommand = 0, // a first-generation command
    HeaderTypeResponse = 1, // a first-generation answer
    HeaderTypeBlockTxResponse = 2, // a first-generation block acknowledge
    HeaderTypeBlockData = 3, // a first-generation block of data
    HeaderTypeBasic = 4, // a second-generation message
    HeaderTypeUnknown = 5,
};

// The 7 bytes in front of every first-generation block of data.
constexpr char V1BlockTxMarker[] = {char(0xDE), char(0xAD), char(0xBA), char(0xBE), char(0x08), char(0x15), char(0xFF)};
constexpr int V1BlockTxMarkerSize = int(sizeof(V1BlockTxMarker));
// The first two bytes of a first-generation block acknowledge, 0xFEDC little-endian.
constexpr quint16 V1BlockTxResponseMarker = 0xFEDC;

int determineCommandHeaderType(const QByteArray &bytes);

// At least the 12 header bytes and the second-generation version byte: only such bytes may become a BasicHeader.
bool hasBasicHeader(const QByteArray &bytes);

quint32 buildUniqueId(quint32 high, quint32 low);

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial value 0xFFFF, MSB first, no reflection, no final XOR. A
// first-generation command carries it over its first 10 bytes.
quint16 crc16Ccitt(const char *data, int size);
