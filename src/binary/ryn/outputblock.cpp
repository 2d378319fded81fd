/*
 * Connects an output record with its name, biquads, band limiters and FIR elsewhere in the image.
 * init stores the offsets, and the other methods follow them, so it has to run first on a new
 * image.
 */
#include "outputblock.h"

#include "binary/ryn/addressschemer.h"
#include "binary/ryn/firfield.h"
#include "binary/shared/flagfield.h"
#include "binary/ryn/namefield.h"

namespace Ryn {

namespace {

constexpr int Taps = AddressSchemer::OutputFirTaps;

} // namespace

void OutputBlock::init(const AddressSchemer &schemer, quint8 index)
{
    raw()->biquads = schemer.posOutputBiquadBlock(index);
    raw()->bandLimiters = schemer.posOutputLimiterBlock(index);
    raw()->name = schemer.posOutputName(index);
    raw()->fir = schemer.posOutputFirBlock(index);
    // rawBandLimiter follows the bandLimiters offset stored above, so this loop has to stay behind
    // that assignment.
    for (quint8 l = 0; l < AddressSchemer::NBandLimitersPerOutput; ++l)
        rawBandLimiter(l)->biquads = schemer.posOutputLimiterBiquadBlock(index, l);
}

FloatVector OutputBlock::fir() const
{
    return FirField::read(resolve(raw()->fir, 0, Taps * FirField::FloatSize), Taps);
}

void OutputBlock::setFir(const QVector<float> &coefficients)
{
    // Refuses a FIR of more than 512 coefficients before its block is even looked up.
    FirField::checkCapacity(coefficients.size(), Taps);
    FirField::write(resolve(raw()->fir, 0, Taps * FirField::FloatSize), Taps, coefficients);
}

char *OutputBlock::nameField() const
{
    return resolve(raw()->name, 0, NameField::Size);
}

QString OutputBlock::name() const
{
    return NameField::read(nameField());
}

void OutputBlock::setName(const QString &name)
{
    NameField::write(nameField(), name);
}

void OutputBlock::setFlag(quint16 bit, bool on)
{
    Shared::setFlag(raw()->flags, bit, on);
}

} // namespace Ryn
