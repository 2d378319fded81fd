/*
 * Gives access to one output's record and to the blocks it points to: biquads, filters, crossover
 * data, band limiters and FIR coefficients. init must run first on a new image, as the other
 * methods follow the pointers and the FIR length it stores. Coefficients pass through fir and
 * setFir as they are, so scrambling and unscrambling them is left to the caller.
 */
#include "outputblock.h"

#include "binary/shared/tbiquad.h"
#include "binary/shared/tfilter.h"
#include "binary/zubbin/addressschemer.h"
#include "binary/zubbin/tcrossoverfir.h"
#include "preset/qelexception.h"

#include <QString>
#include <QtEndian>

namespace ZubBin {

namespace {

// Signed, so that byte offsets stay plain int products; even the longest 16-bit length, 65535,
// gives only 262140 bytes.
constexpr int CoefficientSize = int(sizeof(float));

} // namespace

void OutputBlock::init(const AddressSchemer &schemer, quint8 output)
{
    tOutput &record = *raw();
    record.biquads = schemer.posOutputBiquadBlock(output);
    record.filters = schemer.posOutputFilterBlock(output);
    record.crossoverFir = schemer.posOutputCrossoverFirBlock(output);
    record.bandPeaklimiters = schemer.posOutputBandPeaklimiterBlock(output);
    const int nPeak = schemer.nPeaklimitersPerOutput();
    // The limiters are reached through the pointer stored just above. Their index runs through the
    // whole device: with 3 per output, limiter 1 of output 2 gets 2 * 3 + 1 = 7.
    for (int j = 0; j < nPeak; ++j)
        bandPeaklimiter(j).init(schemer, quint8(output * nPeak + j));
    record.bandRmslimiters = schemer.posOutputBandRmslimiterBlock(output);
    const int nRms = schemer.nRmslimitersPerOutput();
    for (int j = 0; j < nRms; ++j)
        bandRmslimiter(j).init(schemer, quint8(output * nRms + j));
    record.fir = schemer.posOutputFirBlock(output);
    // This length later bounds both directions: fir reads exactly this many coefficients and
    // setFir refuses more.
    record.firLength = schemer.outputFirLength(output);
}

quint8 OutputBlock::limiterType() const
{
    return quint8((raw()->flags & tOutput::LimiterTypeMask) >> tOutput::LimiterTypeShift);
}

void OutputBlock::setLimiterType(quint8 type)
{
    // Needs type bits that are still zero, since OR cannot clear an earlier code. Only the low
    // four bits of the code are used.
    raw()->flags |= quint16((type & 0x0F) << tOutput::LimiterTypeShift);
}

QVector<float> OutputBlock::fir() const
{
    // An output without coefficients returns before its pointer is resolved, so that pointer need
    // not lead anywhere.
    const int n = raw()->firLength;
    if (n == 0)
        return {};
    // The whole run is checked, not only its start: the length word comes from the image.
    const char *words = resolve(raw()->fir, 0, n * CoefficientSize);
    QVector<float> coefficients(n);
    float *out = coefficients.data();
    for (int i = 0; i < n; ++i)
        out[i] = qFromLittleEndian<float>(words + i * CoefficientSize);
    return coefficients;
}

void OutputBlock::setFir(const QVector<float> &coefficients)
{
    const int n = coefficients.size();
    // Tested before any word is written, so a refused vector leaves the stored coefficients as
    // they were. A shorter vector is accepted; the words after it and the length field stay
    // unchanged.
    if (n > raw()->firLength)
        throw TreeImportFailure(
            QStringLiteral("%1 FIR coefficients do not fit the output's %2").arg(n).arg(quint16(raw()->firLength)));
    if (n == 0)
        return;
    char *words = resolve(raw()->fir, 0, n * CoefficientSize);
    const float *in = coefficients.constData();
    // Stored little-endian whatever the host's byte order, matching the conversion in fir.
    for (int i = 0; i < n; ++i)
        qToLittleEndian<float>(in[i], words + i * CoefficientSize);
}

tBiquad *OutputBlock::rawBiquad(int i) const
{
    return resolve<tBiquad>(raw()->biquads, i);
}

tFilter *OutputBlock::rawFilter(int i) const
{
    return resolve<tFilter>(raw()->filters, i);
}

tCrossoverFir *OutputBlock::rawCrossoverFir() const
{
    return resolve<tCrossoverFir>(raw()->crossoverFir);
}

tBandPeaklimiter *OutputBlock::rawBandPeaklimiter(int i) const
{
    return resolve<tBandPeaklimiter>(raw()->bandPeaklimiters, i);
}

BandPeaklimiterBlock OutputBlock::bandPeaklimiter(int i) const
{
    return wrap<BandPeaklimiterBlock>(raw()->bandPeaklimiters, i);
}

tBandRmslimiter *OutputBlock::rawBandRmslimiter(int i) const
{
    return resolve<tBandRmslimiter>(raw()->bandRmslimiters, i);
}

BandRmslimiterBlock OutputBlock::bandRmslimiter(int i) const
{
    return wrap<BandRmslimiterBlock>(raw()->bandRmslimiters, i);
}

} // namespace ZubBin
