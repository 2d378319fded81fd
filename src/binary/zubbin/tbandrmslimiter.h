#pragma once

#include "binary/shared/lefield.h"

#include <QtGlobal>

#include <cstddef>

namespace ZubBin {

// One band RMS limiter of an output; its band is one biquad slot elsewhere in the image. 12 bytes.
struct tBandRmslimiter
{
    static constexpr int Size = 12;
    // Flags byte.
    static constexpr quint8 ActiveFlag = 0x01;

    LeUInt32 biquad;
    LeUInt16 timeconstant;
    LeUInt16 releaseRate;
    LeUInt16 powerthreshold;
    quint8 flags;
    quint8 reserved;
};

static_assert(sizeof(tBandRmslimiter) == tBandRmslimiter::Size, "tBandRmslimiter is 12 bytes");
static_assert(offsetof(tBandRmslimiter, flags) == 0x0A, "tBandRmslimiter layout");

} // namespace ZubBin
