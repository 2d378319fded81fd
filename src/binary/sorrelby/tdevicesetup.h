#pragma once

#include "binary/shared/lefield.h"

#include <QtGlobal>

#include <cstddef>

namespace Sorrelby {

// The root record of a Sorrelby image. 28 bytes.
struct tDeviceSetup
{
    static constexpr int Size = 28;

    LeUInt32 reserved0;
    LeUInt32 name; // the preset name, first field of the name block
    LeUInt32 inputs; // tInput array
    LeUInt32 outputs; // tOutput array
    LeUInt32 openMicControllers; // tOpenMicController array
    LeUInt32 routingMatrix; // one 16-bit routing word per input and output, input-major
    quint8 reserved1;
    quint8 sampleRate;
    quint8 groupNo;
    quint8 nOpenMicControllers;
};

static_assert(sizeof(tDeviceSetup) == tDeviceSetup::Size, "tDeviceSetup is 28 bytes");
static_assert(offsetof(tDeviceSetup, routingMatrix) == 0x14 && offsetof(tDeviceSetup, nOpenMicControllers) == 0x1B,
              "tDeviceSetup layout");

} // namespace Sorrelby
