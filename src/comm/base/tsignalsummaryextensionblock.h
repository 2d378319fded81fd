#pragma once

#include <QtGlobal>

// The signal summary of one output in a monitoring message: 12 bytes, little-endian. A default-constructed
// record is the neutral one: no limiter reduction, RMS 0.
struct tSignalSummaryExtensionBlock
{
    static constexpr int Size = 12;

    // Gain factor of the output's peak limiter; 1.0 is no reduction.
    float peakLimiterFactor = 1.0f;
    // Gain factor of the output's RMS limiter; 1.0 is no reduction.
    float rmsLimiterFactor = 1.0f;
    // 0 to 255.
    quint8 rms = 0;
    quint8 reserved[3] = {};
};

static_assert(sizeof(tSignalSummaryExtensionBlock) == tSignalSummaryExtensionBlock::Size,
              "tSignalSummaryExtensionBlock must stay a 12-byte record");
