#pragma once

#include <QByteArray>
#include <QtGlobal>

// The message body that names one stored preset in a preset read or write: 4 bytes, the user flag in bit 0 of
// byte 0 and the preset number in byte 2.
struct tV2PresetTransferMsg
{
    static constexpr int Size = 4;

    quint8 presetNo = 0;
    bool isUserPreset = false;

    QByteArray toByteArray() const
    {
        QByteArray bytes(Size, '\0');
        bytes[0] = char(isUserPreset ? 1 : 0);
        bytes[2] = char(presetNo);
        return bytes;
    }
};
