#pragma once

#include <QtGlobal>

// The extension block that announces one signal-summary record per output after the output levels of a
// monitoring message. Its bytes carry nothing the application reads.
struct tSignalSummaryExtensionHeader
{
    static constexpr quint8 Tag = 4;
    static constexpr int Size = 8;

    quint8 reserved[Size] = {};
};

static_assert(sizeof(tSignalSummaryExtensionHeader) == tSignalSummaryExtensionHeader::Size,
              "tSignalSummaryExtensionHeader must stay an 8-byte record");
