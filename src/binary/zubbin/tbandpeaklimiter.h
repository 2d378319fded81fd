#pragma once

#include "binary/shared/lefield.h"

#include <QtGlobal>

#include <cstddef>

namespace ZubBin {

// One band peak limiter of an output; its band is one biquad slot elsewhere in the image. 12 bytes.
struct tBandPeaklimiter
{
    static constexpr int Size = 12;
    // Flags byte.
    static constexpr quint8 ActiveFlag = 0x01;
    static constexpr quint8 LookaheadFlag = 0x02;

    LeUInt32 biquad;
    LeUInt16 attackRate;
    LeUInt16 releaseRate;
    LeUInt16 powerthreshold;
    quint8 flags;
    quint8 reserved;
};

static_assert(sizeof(tBandPeaklimiter) == tBandPeaklimiter::Size, "tBandPeaklimiter is 12 bytes");
static_assert(offsetof(tBandPeaklimiter, flags) == 0x0A, "tBandPeaklimiter layout");

} // namespace ZubBin
