/*
 * Ties a band peak limiter record to its biquad through a position stored in the record.
 */
#include "bandpeaklimiterblock.h"

#include "binary/shared/tbiquad.h"
#include "binary/zubbin/addressschemer.h"

namespace ZubBin {

void BandPeaklimiterBlock::init(const AddressSchemer &schemer, quint8 k)
{
    // Other fields keep their values.
    raw()->biquad = schemer.posBandPeaklimiterBiquadBlock(k);
}

tBiquad *BandPeaklimiterBlock::rawBiquad() const
{
    return resolve<tBiquad>(raw()->biquad);
}

} // namespace ZubBin
