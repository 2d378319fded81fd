/*
 * Packs the limiter type and single flags into the record's flags field.
 */
#include "bandlimiterblock.h"

#include "binary/shared/flagfield.h"

void BandLimiterBlock::setLimiterType(LimiterType type)
{
    // The mask keeps an oversized type out of the neighbouring bits.
    raw()->flags |= quint8((quint8(type) << tBandLimiter::TypeShift) & tBandLimiter::TypeMask);
}

quint8 BandLimiterBlock::limiterType() const
{
    return quint8((raw()->flags & tBandLimiter::TypeMask) >> tBandLimiter::TypeShift);
}

void BandLimiterBlock::setFlag(quint8 bit, bool on)
{
    Shared::setFlag(raw()->flags, bit, on);
}
