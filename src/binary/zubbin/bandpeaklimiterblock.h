/*
 * Gives typed access to a band peak limiter record inside an image. The getters and setters pass
 * the stored integers through without converting units.
 */
#pragma once

#include "binary/shared/structwrapperbase.h"
#include "binary/shared/flagfield.h"
#include "binary/zubbin/tbandpeaklimiter.h"

#include <QtGlobal>

// Declared outside ZubBin because the biquad record is shared; inside the namespace it would name
// a different type.
struct tBiquad;

namespace ZubBin {

class AddressSchemer;

class BandPeaklimiterBlock : public StructWrapperBase<tBandPeaklimiter>
{
public:
    using StructWrapperBase::StructWrapperBase;

    // k counts the band peak limiters of all outputs.
    void init(const AddressSchemer &schemer, quint8 k);

    quint16 attackRate() const { return raw()->attackRate; }
    void setAttackRate(quint16 rate) { raw()->attackRate = rate; }
    quint16 releaseRate() const { return raw()->releaseRate; }
    void setReleaseRate(quint16 rate) { raw()->releaseRate = rate; }
    quint16 powerthreshold() const { return raw()->powerthreshold; }
    void setPowerthreshold(quint16 threshold) { raw()->powerthreshold = threshold; }
    bool isActive() const { return raw()->flags & tBandPeaklimiter::ActiveFlag; }
    // Active and lookahead share one flags word, so each is changed through setFlag; assigning the
    // word would lose the other bit.
    void setActive(bool on) { Shared::setFlag(raw()->flags, tBandPeaklimiter::ActiveFlag, on); }
    bool isLookahead() const { return raw()->flags & tBandPeaklimiter::LookaheadFlag; }
    void setLookahead(bool on) { Shared::setFlag(raw()->flags, tBandPeaklimiter::LookaheadFlag, on); }

    // The limiter's band.
    tBiquad *rawBiquad() const;
};

} // namespace ZubBin
