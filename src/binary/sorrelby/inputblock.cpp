/*
 * Points an input record at its biquads, compressor and name, at positions taken from the address
 * schemer.
 */
#include "inputblock.h"

#include "binary/sorrelby/addressschemer.h"

namespace Sorrelby {

void InputBlock::init(const AddressSchemer &schemer, quint8 index)
{
    raw()->biquads = schemer.posInputBiquadBlock(index);
    raw()->compressor = schemer.posInputLimiterBlock(index);
    raw()->name = schemer.posInputName(index);
}

} // namespace Sorrelby
