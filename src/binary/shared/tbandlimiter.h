#pragma once

#include "binary/shared/lefield.h"

#include <QtGlobal>

#include <cstddef>

// A limiter acting on a band shaped by its own biquads. 12 bytes; arrays of it have a stride of 12.
struct tBandLimiter
{
    static constexpr int Size = 12;
    // Flags byte.
    static constexpr quint8 ActiveFlag = 0x08;
    static constexpr quint8 LookaheadFlag = 0x10;
    static constexpr int TypeShift = 5;
    static constexpr quint8 TypeMask = 0x60;
    static constexpr quint8 PresentFlag = 0x80;

    LeUInt32 biquads; // pointer to the band's biquads (tBiquad)
    LeUInt16 timeconstant; // the attack rate of a peak band limiter
    LeUInt16 releaseRate;
    LeUInt16 powerThreshold;
    quint8 flags;
    quint8 groupNo;

    bool isPresent() const { return (flags & PresentFlag) != 0; }
};

static_assert(sizeof(tBandLimiter) == tBandLimiter::Size, "tBandLimiter is 12 bytes");
static_assert(offsetof(tBandLimiter, powerThreshold) == 8 && offsetof(tBandLimiter, groupNo) == 11,
              "tBandLimiter layout");
