#pragma once

#include "binary/shared/lefield.h"

#include <QtGlobal>

#include <cstddef>

namespace Sorrelby {

// One input of a Sorrelby image. 28 bytes. Bits 9 to 15 of the flags word are the shared channel flags
// (Shared::ChannelFlag); the family's own bits are below.
struct tInput
{
    static constexpr int Size = 28;
    // Flags word.
    static constexpr quint16 AutomixerMask = 0x000F;
    static constexpr quint16 AutomixerSoloFlag = 0x0020;
    static constexpr quint16 InstalledFlag = 0x0100;

    LeUInt32 name;
    LeUInt32 biquads; // tBiquad array
    LeUInt32 compressor; // one tCompressor
    LeUInt16 reserved0;
    LeUInt16 settingsLibId;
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

static_assert(sizeof(tInput) == tInput::Size, "tInput is 28 bytes");
static_assert(offsetof(tInput, settingsLibId) == 0x0E && offsetof(tInput, flags) == 0x14
                  && offsetof(tInput, groupNo) == 0x1A,
              "tInput layout");

} // namespace Sorrelby
