#pragma once

#include <QByteArray>
#include <QtEndian>
#include <QtGlobal>

// The message body of a preset recall: a little-endian 16-bit flags word (bit 0 silent, bit 9 user preset), the
// preset number and a zero byte.
struct tV2PresetRecallMsg
{
    static constexpr int Size = 4;
    static constexpr int SilentBit = 0;
    static constexpr int UserPresetBit = 9;

    quint8 presetNo = 0;
    bool silent = false;
    bool isUserPreset = false;

    QByteArray toByteArray() const
    {
        QByteArray bytes(Size, '\0');
        const quint16 flags = quint16((silent ? 1u << SilentBit : 0u) | (isUserPreset ? 1u << UserPresetBit : 0u));
        qToLittleEndian<quint16>(flags, bytes.data());
        bytes[2] = char(presetNo);
        return bytes;
    }
};
