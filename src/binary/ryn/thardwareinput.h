#pragma once

#include "binary/shared/lefield.h"

#include <QtGlobal>

#include <cstddef>

// One extra hardware input of a Ryn image. 8 bytes; there is no present bit.
struct tHardwareInput
{
    static constexpr int Size = 8;
    // Flags word.
    static constexpr quint16 ActiveFlag = 0x0001;
    static constexpr quint16 AesSpdifFlag = 0x0002;
    static constexpr quint16 StereoChannel1Flag = 0x0004;
    static constexpr quint16 StereoChannel2Flag = 0x0008;

    LeUInt16 gain;
    LeUInt16 flags;
    quint8 inputType;
    quint8 reserved[3];
};

static_assert(sizeof(tHardwareInput) == tHardwareInput::Size, "tHardwareInput is 8 bytes");
static_assert(offsetof(tHardwareInput, inputType) == 4, "tHardwareInput layout");
