#pragma once

#include "binary/shared/lefield.h"

#include <QtGlobal>

#include <cstddef>

namespace Ryn {

// One output of a Ryn image. 32 bytes. The flags word holds the bits of Shared::ChannelFlag.
struct tOutput
{
    static constexpr int Size = 32;

    LeUInt32 name; // the output's name field
    LeUInt32 biquads; // tBiquad array
    LeUInt32 bandLimiters; // four tBandLimiter
    LeUInt32 fir; // 512 floats
    LeUInt16 gain;
    LeUInt16 delay;
    LeUInt16 extGain;
    LeUInt16 maxV;
    LeUInt16 impedance;
    LeUInt16 maxW;
    LeUInt16 flags;
    quint8 groupNo;
    quint8 reserved;
};

static_assert(sizeof(tOutput) == tOutput::Size, "Ryn::tOutput is 32 bytes");
static_assert(offsetof(tOutput, gain) == 0x10 && offsetof(tOutput, flags) == 0x1C && offsetof(tOutput, groupNo) == 0x1E,
              "Ryn::tOutput layout");

} // namespace Ryn
