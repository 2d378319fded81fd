/*
 * Ties a band RMS limiter record to its biquad, which lies in an array separate from the peak
 * limiters'.
 */
#include "bandrmslimiterblock.h"

#include "binary/shared/tbiquad.h"
#include "binary/zubbin/addressschemer.h"

namespace ZubBin {

void BandRmslimiterBlock::init(const AddressSchemer &schemer, quint8 k)
{
    raw()->biquad = schemer.posBandRmslimiterBiquadBlock(k);
}

tBiquad *BandRmslimiterBlock::rawBiquad() const
{
    return resolve<tBiquad>(raw()->biquad);
}

} // namespace ZubBin
