/*
 * Computes the block positions of an amplifier image once, in the constructor, from the channel
 * counts, the description's maxima and the FIR lengths. Counts that cannot be addressed are
 * refused before any position is set. The constructor then walks the image from front to back, and
 * the position methods only add an element's offset to a stored block start. Apart from the two
 * FIR methods they do not check the index, so callers must stay within the counts.
 */
#include "addressschemer.h"

#include "binary/shared/tbiquad.h"
#include "binary/shared/tfilter.h"
#include "binary/zubbin/tbandpeaklimiter.h"
#include "binary/zubbin/tbandrmslimiter.h"
#include "binary/zubbin/tcrossoverfir.h"
#include "binary/zubbin/tdevice.h"
#include "binary/zubbin/thardwareoutput.h"
#include "binary/zubbin/tinput.h"
#include "binary/zubbin/toutput.h"
#include "binary/zubbin/tpowerlimiter.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/tuvtags.h"

#include <QString>

namespace ZubBin {

namespace {

// Limiter biquads are indexed over all outputs in 8 bits.
constexpr int MaxLimitersOfOneKind = 256;

} // namespace

AddressSchemer::AddressSchemer(const PresetDescription *description, quint8 nInputs, quint8 nOutputs,
                               quint8 nHardwareoutputs, const QList<quint16> &firLengths)
    : m_nInputs(nInputs)
    , m_nOutputs(nOutputs)
    , m_nHardwareoutputs(nHardwareoutputs)
{
    using namespace TuvTags;
    // These are the most children the description allows, not the number a preset uses, so the
    // layout stays the same however many slots are filled.
    m_nBiquadsInput = quint8(description->nMaxChildren(Input, Eq));
    m_nFilters = quint8(description->nMaxChildren(Output, Filter));
    // Both RMS limiter types of the description share one array of records; the peak limiters
    // below are counted the same way.
    m_nRmslimiters
        = quint8(description->nMaxChildren(Output, BandRmslimiter) + description->nMaxChildren(Output, Rmslimiter));
    m_nPeaklimiters
        = quint8(description->nMaxChildren(Output, BandPeaklimiter) + description->nMaxChildren(Output, Peaklimiter));
    // Eight outputs with 32 limiters of a kind make exactly 256, whose last index 255 still fits
    // in 8 bits; with 33 each there would be 264 and the layout is refused.
    if (nOutputs * m_nPeaklimiters > MaxLimitersOfOneKind || nOutputs * m_nRmslimiters > MaxLimitersOfOneKind)
        throw TreeImportFailure(QStringLiteral("Too many band limiters for one image: %1 outputs with %2 each")
                                    .arg(nOutputs)
                                    .arg(qMax(m_nPeaklimiters, m_nRmslimiters)));

    for (int o = 0; o < nOutputs; ++o) {
        const quint16 length = o < firLengths.size() ? firLengths.at(o) : 0;
        m_firLengths.append(length);
        // Summed in 32 bits, so that a total beyond 16 bits is still seen by the check below.
        m_completeFirLength += length;
    }
    // Past this the device's 16-bit total would wrap and coefficients would lie beyond the image.
    if (m_completeFirLength > MaxCompleteFirLength)
        throw TreeImportFailure(QStringLiteral("Too many FIR coefficients for one image: %1, at most %2")
                                    .arg(m_completeFirLength)
                                    .arg(MaxCompleteFirLength));

    // m_totalSize doubles as the running position: each block takes it as its start and then adds
    // its own size. The order of these pairs is therefore the image layout, and moving one moves
    // every block after it. posDeviceBlock relies on the device record directly following the
    // header.
    m_totalSize = tFile::Size;
    m_totalSize += tDevice::Size;
    m_inputs = m_totalSize;
    m_totalSize += tInput::Size * nInputs;
    m_outputs = m_totalSize;
    m_totalSize += tOutput::Size * nOutputs;
    m_powerlimiter = m_totalSize;
    m_totalSize += tPowerlimiter::Size;
    m_hardwareoutputs = m_totalSize;
    m_totalSize += tHardwareoutput::Size * nHardwareoutputs;
    m_inputBiquads = m_totalSize;
    m_totalSize += tBiquad::Size * m_nBiquadsInput * nInputs;
    m_outputBiquads = m_totalSize;
    m_totalSize += tBiquad::Size * BiquadsPerOutput * nOutputs;
    m_filters = m_totalSize;
    m_totalSize += tFilter::Size * m_nFilters * nOutputs;
    m_crossoverFirs = m_totalSize;
    // Every output has a crossover record, even one with no FIR coefficients.
    m_totalSize += tCrossoverFir::Size * nOutputs;
    m_bandPeaklimiters = m_totalSize;
    m_totalSize += tBandPeaklimiter::Size * m_nPeaklimiters * nOutputs;
    m_bandRmslimiters = m_totalSize;
    m_totalSize += tBandRmslimiter::Size * m_nRmslimiters * nOutputs;
    m_peaklimiterBiquads = m_totalSize;
    m_totalSize += tBiquad::Size * m_nPeaklimiters * nOutputs;
    m_rmslimiterBiquads = m_totalSize;
    m_totalSize += tBiquad::Size * m_nRmslimiters * nOutputs;
    m_name = m_totalSize;
    m_totalSize += NameSize;
    // The coefficients come last, so a changed FIR length shifts only the coefficients of later
    // outputs and the image's end, no other block.
    m_fir = m_totalSize;
    m_totalSize += quint32(sizeof(float)) * m_completeFirLength;
}

quint32 AddressSchemer::posInputBiquadBlock(quint8 input) const
{
    return m_inputBiquads + quint32(input) * m_nBiquadsInput * tBiquad::Size;
}

quint32 AddressSchemer::posOutputBiquadBlock(quint8 output) const
{
    return m_outputBiquads + quint32(output) * BiquadsPerOutput * tBiquad::Size;
}

quint32 AddressSchemer::posOutputFilterBlock(quint8 output) const
{
    return m_filters + quint32(output) * m_nFilters * tFilter::Size;
}

quint32 AddressSchemer::posOutputCrossoverFirBlock(quint8 output) const
{
    return m_crossoverFirs + quint32(output) * tCrossoverFir::Size;
}

quint32 AddressSchemer::posOutputBandPeaklimiterBlock(quint8 output) const
{
    return m_bandPeaklimiters + quint32(output) * m_nPeaklimiters * tBandPeaklimiter::Size;
}

quint32 AddressSchemer::posOutputBandRmslimiterBlock(quint8 output) const
{
    return m_bandRmslimiters + quint32(output) * m_nRmslimiters * tBandRmslimiter::Size;
}

quint32 AddressSchemer::posBandPeaklimiterBiquadBlock(quint8 k) const
{
    // With 4 peak limiters per output, limiter 1 of output 2 has k = 9 and lies nine biquads into
    // the block.
    return m_peaklimiterBiquads + quint32(k) * tBiquad::Size;
}

quint32 AddressSchemer::posBandRmslimiterBiquadBlock(quint8 k) const
{
    return m_rmslimiterBiquads + quint32(k) * tBiquad::Size;
}

quint32 AddressSchemer::posOutputFirBlock(quint8 output) const
{
    quint32 position = m_fir;
    // The lengths differ between outputs, so the preceding ones are added up. With lengths 100, 0
    // and 50, outputs 1 and 2 both begin 400 bytes into the block. An output past the list gets
    // the end of all coefficients.
    for (int o = 0; o < output && o < m_firLengths.size(); ++o)
        position += quint32(sizeof(float)) * m_firLengths.at(o);
    return position;
}

quint16 AddressSchemer::outputFirLength(quint8 output) const
{
    return output < m_firLengths.size() ? m_firLengths.at(output) : 0;
}

} // namespace ZubBin
