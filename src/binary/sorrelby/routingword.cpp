/*
 * Packs a crosspoint into its 16-bit word and unpacks it again. Fractions are lost on the way.
 */
#include "routingword.h"

#include <cmath>

namespace Shared {

namespace {

quint16 gainBits(double gain)
{
    // NaN fails every comparison, so clamping could not be relied on to bring it into range before
    // the integer conversion.
    if (std::isnan(gain))
        return 0;
    const double clamped = qBound(double(RoutingWord::MinGainDb), gain, double(RoutingWord::MaxGainDb));
    // -10.5 dB gives 52.5, is stored as 52 and reads back as -11 dB.
    return quint16(std::trunc(clamped - RoutingWord::MinGainDb));
}

quint16 delayBits(double delaySeconds)
{
    if (std::isnan(delaySeconds))
        return 0;
    const double ms = qBound(0.0, delaySeconds * 1000.0, double(RoutingWord::MaxDelayMs));
    return quint16(std::trunc(ms));
}

} // namespace

void mapRoutingItemTo16Bit(quint16 &word, const RoutingItem &item)
{
    // The marker bypasses delayBits, whose limit of 510 keeps a real delay from ever being written
    // as 511.
    const quint16 delay = item.excludeFromDelay() ? quint16(RoutingWord::ExcludedFromDelay) : delayBits(item.delay());
    word |= quint16((delay << RoutingWord::DelayShift) & RoutingWord::DelayMask);
    word |= quint16(gainBits(item.gain()) & RoutingWord::GainMask);
    if (item.onOffState())
        word |= RoutingWord::OnFlag;
    else
        word &= quint16(~RoutingWord::OnFlag);
}

RoutingItem routingItemFrom16Bit(quint16 word, bool hasExclusionMarker)
{
    RoutingItem item;
    item.setGain(double(int(word & RoutingWord::GainMask) + RoutingWord::MinGainDb));
    const int delay = (word & RoutingWord::DelayMask) >> RoutingWord::DelayShift;
    const bool excluded = hasExclusionMarker && delay == RoutingWord::ExcludedFromDelay;
    item.setExcludeFromDelay(excluded);
    item.setDelay(excluded ? 0.0 : delay / 1000.0);
    item.setOnOffState((word & RoutingWord::OnFlag) != 0);
    return item;
}

} // namespace Shared
