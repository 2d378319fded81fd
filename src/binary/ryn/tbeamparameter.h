#pragma once

#include "binary/shared/lefield.h"

#include <QtGlobal>

#include <cstddef>

// One beam-steering parameter set of a Ryn image. 12 bytes.
struct tBeamParameter
{
    static constexpr int Size = 12;
    // Flags word.
    static constexpr quint16 PresentFlag = 0x0001;
    static constexpr quint16 MuteFlag = 0x0002;

    LeUInt16 flags;
    LeUInt16 beamWidth;
    LeInt16 beamTilt;
    LeUInt16 beamFocus; // or the reciprocal focus
    LeUInt16 gain;
    quint8 beamAc;
    quint8 reserved;
};

static_assert(sizeof(tBeamParameter) == tBeamParameter::Size, "tBeamParameter is 12 bytes");
static_assert(offsetof(tBeamParameter, beamTilt) == 4 && offsetof(tBeamParameter, beamAc) == 10,
              "tBeamParameter layout");
