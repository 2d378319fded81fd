/*
 * Gives typed access to a band RMS limiter record inside an image, with values in the record's own
 * integer units.
 */
#pragma once

#include "binary/shared/structwrapperbase.h"
#include "binary/shared/flagfield.h"
#include "binary/zubbin/tbandrmslimiter.h"

#include <QtGlobal>

// Must stay at global scope to match the shared biquad record.
struct tBiquad;

namespace ZubBin {

class AddressSchemer;

class BandRmslimiterBlock : public StructWrapperBase<tBandRmslimiter>
{
public:
    using StructWrapperBase::StructWrapperBase;

    // k counts the band RMS limiters of all outputs.
    void init(const AddressSchemer &schemer, quint8 k);

    // One time constant stands here where the peak limiter record has an attack rate.
    quint16 timeconstant() const { return raw()->timeconstant; }
    void setTimeconstant(quint16 timeconstant) { raw()->timeconstant = timeconstant; }
    quint16 releaseRate() const { return raw()->releaseRate; }
    void setReleaseRate(quint16 rate) { raw()->releaseRate = rate; }
    quint16 powerthreshold() const { return raw()->powerthreshold; }
    void setPowerthreshold(quint16 threshold) { raw()->powerthreshold = threshold; }
    bool isActive() const { return raw()->flags & tBandRmslimiter::ActiveFlag; }
    // Goes through setFlag so that the other bits of the flags word are kept.
    void setActive(bool on) { Shared::setFlag(raw()->flags, tBandRmslimiter::ActiveFlag, on); }

    // The limiter's band.
    tBiquad *rawBiquad() const;
};

} // namespace ZubBin
