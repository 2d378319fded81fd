/*
 * Points an output record at its biquads, limiters and name, at positions taken from the address
 * schemer.
 */
#include "outputblock.h"

#include "binary/sorrelby/addressschemer.h"

namespace Sorrelby {

void OutputBlock::init(const AddressSchemer &schemer, quint8 index)
{
    raw()->biquads = schemer.posOutputBiquadBlock(index);
    raw()->limiters = schemer.posOutputLimiterBlock(index);
    raw()->name = schemer.posOutputName(index);
}

} // namespace Sorrelby
