#include "inputblock.h"

#include "binary/sorrelby/addressschemer.h"
#include "binary/sorrelby/namefield.h"

namespace Sorrelby {

void InputBlock::init(const AddressSchemer &schemer, quint8 index)
{
    raw()->biquads = schemer.posInputBiquadBlock(index);
    raw()->compressor = schemer.posInputLimiterBlock(index);
    raw()->name = schemer.posInputName(index);
}

QString InputBlock::name() const
{
    return NameField::read(resolve(raw()->name, 0, NameField::Size));
}

void InputBlock::setName(const QString &name)
{
    NameField::write(resolve(raw()->name, 0, NameField::Size), name);
}

void InputBlock::setFlag(quint16 bit, bool on)
{
    if (on)
        raw()->flags |= bit;
    else
        raw()->flags &= quint16(~bit);
}

} // namespace Sorrelby
