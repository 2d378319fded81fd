/*
 * Lays out one crossover filter's settings as byte-aligned fields, with the layout checked at
 * compile time.
 */
#pragma once

#include "binary/shared/lefield.h"

#include <QtGlobal>

#include <cstddef>

// The settings of one crossover low or high pass. 8 bytes.
struct tFilter
{
    static constexpr int Size = 8;
    // Flags byte.
    static constexpr quint8 ActiveFlag = 0x01;
    // isPresent() tests this bit alone: 0x02 is a present but inactive filter, 0x03 a present and
    // active one.
    static constexpr quint8 PresentFlag = 0x02;
    static constexpr quint8 SpecialFlag = 0x04;

    LeUInt16 frequency;
    quint8 maxOrder;
    quint8 reserved;
    quint8 filterType;
    quint8 characteristic;
    quint8 order;
    quint8 flags;

    bool isPresent() const { return (flags & PresentFlag) != 0; }
};

static_assert(sizeof(tFilter) == tFilter::Size, "tFilter is 8 bytes");
static_assert(offsetof(tFilter, filterType) == 4 && offsetof(tFilter, flags) == 7, "tFilter layout");
