#pragma once

#include "binary/shared/lefield.h"

#include <QtGlobal>

#include <cstddef>

// A compressor of the Sorrelby images. 8 bytes; it has no present bit, every record is read.
struct tCompressor
{
    static constexpr int Size = 8;
    // Flags byte.
    static constexpr quint8 ActiveFlag = 0x01;
    static constexpr quint8 AutoGainFlag = 0x02;

    LeUInt16 attack;
    LeUInt16 release;
    quint8 threshold;
    quint8 flags;
    quint8 ratio;
    quint8 reserved;
};

static_assert(sizeof(tCompressor) == tCompressor::Size, "tCompressor is 8 bytes");
static_assert(offsetof(tCompressor, threshold) == 4 && offsetof(tCompressor, ratio) == 6, "tCompressor layout");
