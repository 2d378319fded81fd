#pragma once

#include <QByteArray>
#include <QtGlobal>

// Index and count of one block of a second-generation block transfer; on the wire 4 bytes, little-endian,
// in front of the block's data.
struct tV2BlockMsg
{
    static constexpr int Size = 4;
    // The most data bytes one block message carries.
    static constexpr int MaxBlockData = 512;
    // The most blocks one transfer has, and so the largest payload it moves: the count travels in 16 bits.
    static constexpr int MaxBlocks = 0xFFFF;
    static constexpr int MaxPayload = MaxBlocks * MaxBlockData;

    quint16 blockNo = 0;
    quint16 nBlocks = 0;

    QByteArray toByteArray() const;
};
