#pragma once

#include "binary/shared/lefield.h"

#include <QtGlobal>

#include <cstddef>

namespace Ryn {

// One input of a Ryn image. 28 bytes. The flags word holds the bits of Shared::ChannelFlag and the pilot tone's
// active bit.
struct tInput
{
    static constexpr int Size = 28;
    static constexpr quint16 PilotActiveFlag = 0x0001;

    LeUInt16 pilotFrequency;
    quint8 pilotThreshold;
    quint8 reserved0;
    LeUInt32 biquads; // tBiquad array
    LeUInt32 limiters; // tLimiter array; the layout has no room of its own for them
    LeUInt32 fir; // 1024 floats
    LeUInt16 gain;
    LeUInt16 delay;
    LeUInt16 flags;
    quint8 hardwareinput;
    quint8 analogInputSensitivity;
    quint8 analogInputSenseMin;
    quint8 analogInputSenseMax;
    quint8 groupNo;
    quint8 reserved1;
};

static_assert(sizeof(tInput) == tInput::Size, "Ryn::tInput is 28 bytes");
static_assert(offsetof(tInput, fir) == 0x0C && offsetof(tInput, flags) == 0x14 && offsetof(tInput, groupNo) == 0x1A,
              "Ryn::tInput layout");

} // namespace Ryn
