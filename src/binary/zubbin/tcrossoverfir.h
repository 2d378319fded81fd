#pragma once

#include "binary/shared/lefield.h"

#include <QtGlobal>

#include <cstddef>

namespace ZubBin {

// The design settings of an output's FIR crossover: band 0 is its high-pass edge, band 1 its low-pass edge.
// 16 bytes.
struct tCrossoverFir
{
    static constexpr int Size = 16;
    static constexpr int NBands = 2;
    // Flags byte.
    static constexpr quint8 ActiveFlag = 0x01;
    static constexpr quint8 EqualizeMeasurementFlag = 0x02;
    static constexpr quint8 UseOptimizerFlag = 0x04;
    static constexpr quint8 LowPassOnlyFlag = 0x08;
    static constexpr quint8 IrWindowingFlag = 0x10;

    LeUInt16 frequency[NBands];
    quint8 characteristic[NBands];
    quint8 order[NBands];
    LeUInt16 targetDelay;
    quint8 targetSpl;
    quint8 smoothingOctFraction;
    quint8 algorithmId;
    quint8 flags;
    quint8 reserved[2];
};

static_assert(sizeof(tCrossoverFir) == tCrossoverFir::Size, "tCrossoverFir is 16 bytes");
static_assert(offsetof(tCrossoverFir, targetDelay) == 0x08 && offsetof(tCrossoverFir, flags) == 0x0D,
              "tCrossoverFir layout");

} // namespace ZubBin
