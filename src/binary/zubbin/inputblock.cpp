/*
 * Links an input's record to its own run of biquad slots: init stores the position, rawBiquad
 * resolves it.
 */
#include "inputblock.h"

#include "binary/shared/tbiquad.h"
#include "binary/zubbin/addressschemer.h"

namespace ZubBin {

void InputBlock::init(const AddressSchemer &schemer, quint8 input)
{
    raw()->biquads = schemer.posInputBiquadBlock(input);
}

tBiquad *InputBlock::rawBiquad(int i) const
{
    return resolve<tBiquad>(raw()->biquads, i);
}

} // namespace ZubBin
