#include "bandlimiterblock.h"

void BandLimiterBlock::setLimiterType(LimiterType type)
{
    raw()->flags |= quint8((quint8(type) << tBandLimiter::TypeShift) & tBandLimiter::TypeMask);
}

quint8 BandLimiterBlock::limiterType() const
{
    return quint8((raw()->flags & tBandLimiter::TypeMask) >> tBandLimiter::TypeShift);
}

void BandLimiterBlock::setFlag(quint8 bit, bool on)
{
    quint8 &flags = raw()->flags;
    flags = on ? quint8(flags | bit) : quint8(flags & ~bit);
}
