#pragma once

#include "binary/shared/lefield.h"

#include <QtGlobal>

#include <cstddef>

namespace Sorrelby {

// One output of a Sorrelby image. 32 bytes. Bits 12 to 15 of the flags word are the shared channel flags
// (Shared::ChannelFlag).
struct tOutput
{
    static constexpr int Size = 32;
    // Flags word.
    static constexpr quint16 InstalledFlag = 0x0800;

    LeUInt32 name;
    LeUInt32 biquads; // tBiquad array
    LeUInt32 limiters; // tLimiter array
    LeUInt16 reserved0;
    LeUInt16 settingsLibId;
    LeUInt16 gain;
    LeUInt16 delay;
    LeUInt16 extGain;
    LeUInt16 maxV;
    LeUInt16 impedance;
    LeUInt16 maxW;
    LeUInt16 flags;
    quint8 hardwareoutput;
    quint8 groupNo;
};

static_assert(sizeof(tOutput) == tOutput::Size, "tOutput is 32 bytes");
static_assert(offsetof(tOutput, maxW) == 0x1A && offsetof(tOutput, flags) == 0x1C && offsetof(tOutput, groupNo) == 0x1F,
              "tOutput layout");

} // namespace Sorrelby
