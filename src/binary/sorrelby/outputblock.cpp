#include "outputblock.h"

#include "binary/sorrelby/addressschemer.h"
#include "binary/sorrelby/namefield.h"

namespace Sorrelby {

void OutputBlock::init(const AddressSchemer &schemer, quint8 index)
{
    raw()->biquads = schemer.posOutputBiquadBlock(index);
    raw()->limiters = schemer.posOutputLimiterBlock(index);
    raw()->name = schemer.posOutputName(index);
}

QString OutputBlock::name() const
{
    return NameField::read(resolve(raw()->name, 0, NameField::Size));
}

void OutputBlock::setName(const QString &name)
{
    NameField::write(resolve(raw()->name, 0, NameField::Size), name);
}

void OutputBlock::setFlag(quint16 bit, bool on)
{
    if (on)
        raw()->flags |= bit;
    else
        raw()->flags &= quint16(~bit);
}

} // namespace Sorrelby
