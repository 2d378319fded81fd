#pragma once

#include "preset/routingitem.h"

#include <QtGlobal>

// A crosspoint of a routing matrix as the 16-bit word that devices store and receive: bits 0-5 gain + 63 dB, bits
// 6-14 delay in whole milliseconds (511 marks a crosspoint excluded from delay), bit 15 on. Used by the Sorrelby
// images and by the live commands.
namespace Shared {

namespace RoutingWord {
constexpr quint16 GainMask = 0x003F;
constexpr int DelayShift = 6;
constexpr quint16 DelayMask = 0x7FC0;
constexpr quint16 OnFlag = 0x8000;
constexpr int MinGainDb = -63;
constexpr int MaxGainDb = 0;
constexpr int MaxDelayMs = 510;
constexpr int ExcludedFromDelay = 511;
} // namespace RoutingWord

// ORs the crosspoint's gain and delay bits into the word and sets or clears its on bit; callers pass a zero word.
// The gain is clamped to -63..0 dB and the delay to 0..510 ms before they are truncated to whole units, so that a
// value outside the word's range is sent as its nearest end instead of wrapping (a NaN gain as -63 dB, a NaN delay
// as 0 ms).
void mapRoutingItemTo16Bit(quint16 &word, const RoutingItem &item);

// The crosspoint of a word. The delay 511 is the exclusion marker only where the word's producer knows it (images of
// file version 4 and later); elsewhere it is a delay of 511 ms.
RoutingItem routingItemFrom16Bit(quint16 word, bool hasExclusionMarker);

} // namespace Shared
