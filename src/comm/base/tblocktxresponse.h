#pragma once

#include <QByteArray>
#include <QtGlobal>

// The acknowledge of the first-generation block transfer, sent in both directions; 12 bytes, little-endian:
//   0  u16 0xFEDC
//   2  u64 the blocks still to be transferred, bit i for block i
//   10 u16 0x8000
struct tBlockTxResponse
{
    static constexpr int Size = 12;
    static constexpr quint16 Marker = 0xFEDC;
    static constexpr quint16 Trailer = 0x8000;

    // Reads the bitmap of a received acknowledge; bytes missing from a short array read as 0.
    static tBlockTxResponse fromByteArray(const QByteArray &bytes);
    QByteArray toByteArray() const;

    quint64 pendingBlocks = 0;
};
