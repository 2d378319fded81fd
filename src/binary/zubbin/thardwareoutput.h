#pragma once

#include <QtGlobal>

namespace ZubBin {

// One hardware output of an amplifier image: which output feeds it. 4 bytes.
struct tHardwareoutput
{
    static constexpr int Size = 4;
    // outputMap of a hardware output that no output feeds.
    static constexpr quint8 NoOutput = 255;
    // Flags byte.
    static constexpr quint8 PhaseInversionFlag = 0x01;

    quint8 outputMap;
    quint8 flags;
    quint8 reserved[2];
};

static_assert(sizeof(tHardwareoutput) == tHardwareoutput::Size, "tHardwareoutput is 4 bytes");

} // namespace ZubBin
