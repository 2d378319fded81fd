#pragma once

#include "binary/shared/lefield.h"

#include <QtGlobal>

#include <cstddef>

// One limiter of the Ryn and Sorrelby images: the power limiter, or a peak or RMS limiter of an input or output.
// 8 bytes; arrays of it have a stride of 8.
struct tLimiter
{
    static constexpr int Size = 8;
    // Flags byte.
    static constexpr quint8 ActiveFlag = 0x08;
    static constexpr quint8 LookaheadFlag = 0x10;
    static constexpr int KindShift = 5;
    static constexpr quint8 KindMask = 0x60;
    static constexpr quint8 PresentFlag = 0x80;

    enum Kind : quint8 {
        PowerLimiter = 1,
        PeakLimiter = 2,
        RmsLimiter = 3,
    };

    LeUInt16 attackRate; // the time constant for every kind but the peak limiter
    LeUInt16 releaseRate;
    LeUInt16 powerThreshold;
    quint8 flags;
    quint8 reserved;

    bool isPresent() const { return (flags & PresentFlag) != 0; }
    quint8 kind() const { return quint8((flags & KindMask) >> KindShift); }
};

static_assert(sizeof(tLimiter) == tLimiter::Size, "tLimiter is 8 bytes");
static_assert(offsetof(tLimiter, powerThreshold) == 4 && offsetof(tLimiter, flags) == 6, "tLimiter layout");
