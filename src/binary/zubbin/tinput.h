/*
 * Lays one input's settings out as fixed bytes, with compile-time checks that the size and two
 * offsets stay put.
 */
#pragma once

#include "binary/shared/lefield.h"

#include <QtGlobal>

#include <cstddef>

namespace ZubBin {

// One input of an amplifier image. 28 bytes.
struct tInput
{
    static constexpr int Size = 28;
    // Flags word.
    static constexpr quint16 MuteFlag = 0x0001;
    static constexpr quint16 PhaseInversionFlag = 0x0002;

    LeUInt32 biquads;
    quint8 reserved[16];
    LeUInt16 gain;
    LeUInt16 delay;
    LeUInt16 flags;
    quint8 inputtype;
    quint8 reserved2;
};

static_assert(sizeof(tInput) == tInput::Size, "tInput is 28 bytes");
// Four bytes of biquads and 16 reserved put gain at 20, which is 0x14.
static_assert(offsetof(tInput, gain) == 0x14 && offsetof(tInput, inputtype) == 0x1A, "tInput layout");

} // namespace ZubBin
