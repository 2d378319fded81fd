/*
 * Lays one output's settings out as fixed-width fields and packs its switches and limiter type
 * into one 16-bit word; compile-time checks pin the size and four offsets.
 */
#pragma once

#include "binary/shared/lefield.h"

#include <QtGlobal>

#include <cstddef>

namespace ZubBin {

// One output of an amplifier image. 60 bytes.
struct tOutput
{
    static constexpr int Size = 60;
    // Flags word.
    static constexpr quint16 ActiveFlag = 0x0001;
    static constexpr quint16 MuteFlag = 0x0002;
    static constexpr quint16 PhaseInversionFlag = 0x0004;
    static constexpr quint16 IgnoredbypowerlimiterFlag = 0x0008;
    static constexpr int LimiterTypeShift = 4;
    // Bits 4 to 7 hold a type from 0 to 15: type 3 is 3 << 4 = 0x0030, which touches neither the
    // bits below nor SpecialFlag.
    static constexpr quint16 LimiterTypeMask = 0x00F0;
    static constexpr quint16 SpecialFlag = 0x0100;
    static constexpr quint16 LimiterConfigurableFlag = 0x0200;

    LeUInt32 fir;
    LeUInt32 biquads;
    LeUInt32 filters;
    LeUInt32 crossoverFir;
    LeUInt32 bandPeaklimiters;
    LeUInt32 bandRmslimiters;
    // Six 4-byte fields and these 14 bytes end at 38, the 0x26 asserted for postFirDelay.
    quint8 reserved[14];
    LeUInt16 postFirDelay;
    LeUInt16 measurementId;
    LeUInt16 gain;
    LeUInt16 delay;
    LeUInt16 impedance;
    LeUInt16 maxv;
    LeUInt16 maxw;
    LeUInt16 extgain;
    LeUInt16 firLength;
    LeUInt16 flags;
    quint8 inputtype;
    quint8 reserved2;
};

static_assert(sizeof(tOutput) == tOutput::Size, "tOutput is 60 bytes");
static_assert(offsetof(tOutput, postFirDelay) == 0x26 && offsetof(tOutput, firLength) == 0x36
                  && offsetof(tOutput, flags) == 0x38 && offsetof(tOutput, inputtype) == 0x3A,
              "tOutput layout");

} // namespace ZubBin
