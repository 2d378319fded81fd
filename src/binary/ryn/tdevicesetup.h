#pragma once

#include "binary/shared/lefield.h"

#include <QtGlobal>

#include <cstddef>

namespace Ryn {

// The root record of a Ryn image, right after the header. 36 bytes.
struct tDeviceSetup
{
    static constexpr int Size = 36;

    LeUInt32 reserved0;
    LeUInt32 name; // the preset name: the first field of the name block
    LeUInt32 inputs; // tInput array
    LeUInt32 outputs; // tOutput array
    LeUInt32 beamParameters; // tBeamParameter array
    LeUInt32 powerLimiter; // one tLimiter
    LeUInt32 hardwareInputs; // tHardwareInput array
    quint8 reserved1;
    quint8 sampleRate;
    quint8 algorithmId;
    quint8 nBeams;
    quint8 slsType;
    quint8 nHardwareInputs;
    quint8 nBiquadsBandLimiterOutput;
    quint8 reserved2;
};

static_assert(sizeof(tDeviceSetup) == tDeviceSetup::Size, "Ryn::tDeviceSetup is 36 bytes");
static_assert(offsetof(tDeviceSetup, hardwareInputs) == 0x18 && offsetof(tDeviceSetup, sampleRate) == 0x1D
                  && offsetof(tDeviceSetup, nBiquadsBandLimiterOutput) == 0x22,
              "Ryn::tDeviceSetup layout");

} // namespace Ryn
