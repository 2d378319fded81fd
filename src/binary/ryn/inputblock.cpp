/*
 * Connects an input record with its blocks elsewhere in the image: init stores their offsets, and
 * the FIR methods follow the stored one.
 */
#include "inputblock.h"

#include "binary/ryn/addressschemer.h"
#include "binary/ryn/firfield.h"
#include "binary/shared/flagfield.h"

namespace Ryn {

namespace {

constexpr int Taps = AddressSchemer::InputFirTaps;

} // namespace

void InputBlock::init(const AddressSchemer &schemer, quint8 index)
{
    raw()->biquads = schemer.posInputBiquadBlock(index);
    raw()->limiters = schemer.posInputLimiterBlock(index);
    raw()->fir = schemer.posInputFirBlock(index);
}

FloatVector InputBlock::fir() const
{
    return FirField::read(resolve(raw()->fir, 0, Taps * FirField::FloatSize), Taps);
}

void InputBlock::setFir(const QVector<float> &coefficients)
{
    // Checked before resolve, so a FIR that is too long is refused for its length before its block
    // is looked up.
    FirField::checkCapacity(coefficients.size(), Taps);
    FirField::write(resolve(raw()->fir, 0, Taps * FirField::FloatSize), Taps, coefficients);
}

void InputBlock::setFlag(quint16 bit, bool on)
{
    Shared::setFlag(raw()->flags, bit, on);
}

} // namespace Ryn
