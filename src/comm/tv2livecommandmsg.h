#pragma once

#include <QByteArray>
#include <QtEndian>
#include <QtGlobal>

// One second-generation live command: a value change of one item of the device's active preset. 16 bytes,
// little-endian:
//   0      flags: bit 0 set when the value travels as text in a payload behind the message
//   1      delayRecompute: bit 0 set when further values follow, so the device may put off recomputing
//   2..11  five (level code, level index) pairs naming the item's address below its first level, the addressed item
//          itself in pair 0 and the level right below the first in the last pair used; unused pairs are zero
//   12..15 value: the item's device integer (a negative one as its two's complement), a routing word, or the length
//          of the text payload
struct tV2LiveCommandMsg
{
    static constexpr int Size = 16;
    static constexpr int NLevelPairs = 5;
    static constexpr quint8 TextPayloadFlag = 0x01;
    static constexpr int ValueOffset = 12;

    struct LevelPair
    {
        quint8 code = 0;
        quint8 index = 0;
    };

    quint8 flags = 0;
    quint8 delayRecompute = 0;
    LevelPair levels[NLevelPairs];
    quint32 value = 0;

    // The message in the first Size bytes; the caller makes sure that they are there.
    static tV2LiveCommandMsg fromBytes(const char *bytes)
    {
        tV2LiveCommandMsg msg;
        msg.flags = quint8(bytes[0]);
        msg.delayRecompute = quint8(bytes[1]);
        for (int i = 0; i < NLevelPairs; ++i) {
            msg.levels[i].code = quint8(bytes[2 + 2 * i]);
            msg.levels[i].index = quint8(bytes[3 + 2 * i]);
        }
        msg.value = qFromLittleEndian<quint32>(bytes + ValueOffset);
        return msg;
    }

    QByteArray toByteArray() const
    {
        QByteArray bytes(Size, '\0');
        bytes[0] = char(flags);
        bytes[1] = char(delayRecompute);
        for (int i = 0; i < NLevelPairs; ++i) {
            bytes[2 + 2 * i] = char(levels[i].code);
            bytes[3 + 2 * i] = char(levels[i].index);
        }
        qToLittleEndian<quint32>(value, bytes.data() + ValueOffset);
        return bytes;
    }
};

static_assert(sizeof(tV2LiveCommandMsg) == tV2LiveCommandMsg::Size, "tV2LiveCommandMsg must stay a 16-byte record");
