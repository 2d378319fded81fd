/*
 * Fixes the byte layout of an open-mic controller record: seven 16-bit words, then six single
 * bytes. The struct lies outside namespace Sorrelby, and forward declarations must match that.
 */
#pragma once

#include "binary/shared/lefield.h"

#include <QtGlobal>

#include <cstddef>

// One open-mic controller (automixer gate) of a Sorrelby image. 20 bytes. The five thresholds and gains are signed.
struct tOpenMicController
{
    static constexpr int Size = 20;
    // Flags word.
    static constexpr quint16 NumberMask = 0x000F;
    static constexpr quint16 ActivityDiscriminatorFlag = 0x1000;
    static constexpr quint16 AutoMuteFlag = 0x2000;
    static constexpr quint16 ActiveFlag = 0x4000;
    // Separate from ActiveFlag: a record can be present and yet inactive.
    static constexpr quint16 PresentFlag = 0x8000;

    LeUInt16 reserved0;
    LeUInt16 settingsLibId;
    LeUInt16 flags;
    LeUInt16 timeToRise;
    LeUInt16 timeToFall;
    LeUInt16 timeToRiseSolo;
    LeUInt16 timeToFallSolo;
    qint8 activityThreshold;
    qint8 muteThreshold;
    qint8 gainInactiveMic;
    qint8 thresholdIncPerMic;
    qint8 activityThresholdSolo;
    quint8 reserved1;

    bool isPresent() const { return (quint16(flags) & PresentFlag) != 0; }
};

static_assert(sizeof(tOpenMicController) == tOpenMicController::Size, "tOpenMicController is 20 bytes");
// The seven words take 14 bytes, so the signed bytes start at 0x0E and the fifth is at 0x12.
static_assert(offsetof(tOpenMicController, activityThreshold) == 0x0E
                  && offsetof(tOpenMicController, activityThresholdSolo) == 0x12,
              "tOpenMicController layout");
