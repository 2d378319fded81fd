/*
 * Fixes the byte layout of an amplifier image's root record and the masks for its packed flags
 * word; the static assertions stop the build when the size or a checked offset moves.
 */
#pragma once

#include "binary/shared/lefield.h"

#include <QtGlobal>

#include <cstddef>

namespace ZubBin {

// The root record of an amplifier image. 52 bytes.
struct tDevice
{
    static constexpr int Size = 52;
    // Flags word.
    static constexpr quint16 AutoPreDelayFlag = 0x0001;
    static constexpr int XoverTypeShift = 1;
    // Four bits from bit 1, so a type ranges from 0 to 15: type 5 is stored as 5 << 1 = 0x000A,
    // clear of bit 0 and of 0x0020.
    static constexpr quint16 XoverTypeMask = 0x001E;
    static constexpr quint16 FallbackToAnalogFlag = 0x0020;
    static constexpr quint16 FallbackToAesFlag = 0x0040;

    LeUInt32 name;
    LeUInt32 input;
    LeUInt32 output;
    LeUInt32 powerlimiter;
    LeUInt32 fir;
    LeUInt32 hardwareoutput;
    quint8 reserved[12];
    LeUInt16 gain;
    LeUInt16 analogGain;
    LeUInt16 aesGain;
    LeUInt16 ultimoGain;
    LeUInt16 completeFirLength;
    LeUInt16 flags;
    quint8 samplerate;
    quint8 stereoLinks;
    quint8 reserved2[2];
};

static_assert(sizeof(tDevice) == tDevice::Size, "tDevice is 52 bytes");
static_assert(offsetof(tDevice, gain) == 0x24 && offsetof(tDevice, completeFirLength) == 0x2C
                  && offsetof(tDevice, samplerate) == 0x30 && offsetof(tDevice, stereoLinks) == 0x31,
              "tDevice layout");

} // namespace ZubBin
