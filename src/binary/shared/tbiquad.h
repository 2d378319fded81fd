#pragma once

#include "binary/shared/lefield.h"

#include <QtGlobal>

#include <cstddef>

// One biquad slot of an image: a parametric EQ or one second-order section of a crossover filter. 12 bytes.
struct tBiquad
{
    static constexpr int Size = 12;
    // Flags word.
    static constexpr quint16 SpecialFlag = 0x0001;
    static constexpr int TypeShift = 8;
    static constexpr quint16 TypeMask = 0x0F00;
    static constexpr quint16 ActiveFlag = 0x1000;
    static constexpr quint16 EqFlag = 0x4000;
    static constexpr quint16 UsedFlag = 0x8000;

    LeUInt32 quality;
    LeUInt16 flags;
    LeUInt16 gain;
    LeUInt16 frequency;
    LeUInt16 reserved;

    // Only slots marked used and EQ are read back as EQs; computed filter sections lack the EQ bit.
    bool isEqSlot() const { return quint16(flags) >= (UsedFlag | EqFlag); }
};

static_assert(sizeof(tBiquad) == tBiquad::Size, "tBiquad is 12 bytes");
static_assert(offsetof(tBiquad, flags) == 4 && offsetof(tBiquad, frequency) == 8, "tBiquad layout");
