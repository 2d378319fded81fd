#pragma once

#include <QtGlobal>

// The extension block of a monitoring message with the processor and memory loads (unsigned 8-bit each, units
// not interpreted by the application).
struct tLoadIndicatorExtensionHeader
{
    static constexpr quint8 Tag = 1;
    static constexpr int Size = 4;

    quint8 cpuWorkload = 0;
    quint8 mem1Utilisation = 0;
    quint8 mem2Utilisation = 0;
    quint8 reserved = 0;
};

static_assert(sizeof(tLoadIndicatorExtensionHeader) == tLoadIndicatorExtensionHeader::Size,
              "tLoadIndicatorExtensionHeader must stay a 4-byte record");
