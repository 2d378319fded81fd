#pragma once

#include "binary/shared/structwrapperbase.h"
#include "binary/shared/tbandlimiter.h"
#include "binary/shared/tbiquad.h"

#include <QtGlobal>

// One band limiter record inside an image. Its biquad pointer is filled by the family block that owns the band
// limiter when the image is built; nothing here changes it.
class BandLimiterBlock : public StructWrapperBase<tBandLimiter>
{
public:
    enum LimiterType : quint8 {
        PeakLimiter = 2,
        RmsLimiter = 3,
    };

    using StructWrapperBase::StructWrapperBase;

    // Biquad i of the band: the pointer at 0x00 resolved with element size 12.
    tBiquad *rawBiquad(int i) const { return resolve<tBiquad>(raw()->biquads, i); }

    quint16 timeconstant() const { return raw()->timeconstant; }
    void setTimeconstant(quint16 value) { raw()->timeconstant = value; }
    quint16 releaseRate() const { return raw()->releaseRate; }
    void setReleaseRate(quint16 value) { raw()->releaseRate = value; }
    quint16 powerThreshold() const { return raw()->powerThreshold; }
    void setPowerThreshold(quint16 value) { raw()->powerThreshold = value; }
    quint8 groupNo() const { return raw()->groupNo; }
    void setGroupNo(quint8 value) { raw()->groupNo = value; }

    // ORed into the flags byte without clearing an older type: write it into fresh records only.
    void setLimiterType(LimiterType type);
    // Bits 5-6 of the flags byte, whatever they hold.
    quint8 limiterType() const;

    quint8 flags() const { return raw()->flags; }
    bool isPresent() const { return raw()->isPresent(); }
    void setFlag(quint8 bit, bool on);
};
