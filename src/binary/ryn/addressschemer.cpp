/*
 * Computes where each block of a Ryn image lies. The constructor first takes the counts from the
 * preset description and then places the blocks one after another, with m_totalSize as the running
 * end of the image. The position methods only add an index times a record size to a stored block
 * start. They do not check the index, so callers must keep it below the matching count.
 */
#include "addressschemer.h"

#include "binary/ryn/tbeamparameter.h"
#include "binary/ryn/tdevicesetup.h"
#include "binary/ryn/thardwareinput.h"
#include "binary/ryn/tinput.h"
#include "binary/ryn/toutput.h"
#include "binary/shared/tbandlimiter.h"
#include "binary/shared/tbiquad.h"
#include "binary/shared/tlimiter.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/tuvtags.h"

#include <QString>

namespace Ryn {

namespace {

constexpr quint32 GroupEntrySize = 8;
constexpr quint32 FloatSize = 4;

quint8 countOf(const PresetDescription *description, const QString &parent, const QString &child)
{
    const int n = description->nMaxChildren(parent, child);
    // Checked before the cast because a byte would wrap: 256 children would become 0.
    if (n < 0 || n > 255) {
        throw TreeImportFailure(
            QStringLiteral("Too many %1 children of %2 for the image: %3").arg(child, parent).arg(n));
    }
    return quint8(n);
}

} // namespace

AddressSchemer::AddressSchemer(const PresetDescription *description)
{
    using namespace TuvTags;
    // The counts must be known before the first place call, as the block sizes are products of
    // them.
    m_nInputs = countOf(description, Device, Input);
    m_nBeams = countOf(description, Device, BeamParameter);
    m_nHardwareInputs = countOf(description, Device, Xhardwareinput);
    m_nBiquadsInput = countOf(description, Input, Eq);
    m_nBiquadsOutput = countOf(description, Output, Eq);

    // The order of these calls is the layout: moving one shifts the offsets of the blocks between
    // its old and new place.
    m_device = place(tDeviceSetup::Size);
    m_inputs = place(quint32(tInput::Size) * m_nInputs);
    m_outputs = place(quint32(tOutput::Size) * NOutputs);
    m_powerLimiter = place(tLimiter::Size);
    m_hardwareInputs = place(quint32(tHardwareInput::Size) * m_nHardwareInputs);
    m_inputBiquads = place(quint32(tBiquad::Size) * m_nBiquadsInput * m_nInputs);
    m_outputBiquads = place(quint32(tBiquad::Size) * m_nBiquadsOutput * NOutputs);
    // 1 biquad x 4 band limiters x 8 outputs makes 32 records.
    m_bandLimiterBiquads = place(quint32(tBiquad::Size) * NBiquadsPerBandLimiter * NBandLimitersPerOutput * NOutputs);
    m_bandLimiters = place(quint32(tBandLimiter::Size) * NBandLimitersPerOutput * NOutputs);
    m_beamParameters = place(quint32(tBeamParameter::Size) * m_nBeams);
    m_groupBlock = place(GroupEntrySize * NGroups);
    m_inputFirBlocks = place(FloatSize * InputFirTaps * m_nInputs);
    m_outputFirBlocks = place(FloatSize * OutputFirTaps * NOutputs);
    // With 2 inputs this is 1 + 2 + 8 = 11 fields of 24 bytes, 264 bytes in all.
    m_nameBlock = place(quint32(NameSize) * (1 + m_nInputs + NOutputs));
}

// A size of 0 moves nothing, so an empty block shares its offset with the block after it.
quint32 AddressSchemer::place(quint32 size)
{
    const quint32 position = m_totalSize;
    m_totalSize += size;
    return position;
}

quint32 AddressSchemer::posInputBiquadBlock(quint8 input) const
{
    return m_inputBiquads + quint32(input) * tBiquad::Size * m_nBiquadsInput;
}

quint32 AddressSchemer::posInputLimiterBlock(quint8 input) const
{
    Q_UNUSED(input)
    return m_bandLimiters;
}

// The first NameSize steps over the preset name: input 0 is at byte 24 of the block, input 1 at
// 48.
quint32 AddressSchemer::posInputName(quint8 input) const
{
    return m_nameBlock + NameSize + quint32(NameSize) * input;
}

quint32 AddressSchemer::posInputFirBlock(quint8 input) const
{
    return m_inputFirBlocks + FloatSize * InputFirTaps * input;
}

quint32 AddressSchemer::posOutputBiquadBlock(quint8 output) const
{
    return m_outputBiquads + quint32(output) * tBiquad::Size * m_nBiquadsOutput;
}

quint32 AddressSchemer::posOutputLimiterBlock(quint8 output) const
{
    return m_bandLimiters + quint32(output) * tBandLimiter::Size * NBandLimitersPerOutput;
}

// Biquads are numbered through all outputs: limiter 3 of output 2 has number 2 * 4 + 3 = 11.
quint32 AddressSchemer::posOutputLimiterBiquadBlock(quint8 output, quint8 limiter) const
{
    return m_bandLimiterBiquads
        + (quint32(output) * NBandLimitersPerOutput + limiter) * tBiquad::Size * NBiquadsPerBandLimiter;
}

// Output names follow those of all inputs. With 2 inputs, output 0 starts at 24 + 24 * 2 = 72.
quint32 AddressSchemer::posOutputName(quint8 output) const
{
    return m_nameBlock + NameSize + quint32(NameSize) * (m_nInputs + output);
}

quint32 AddressSchemer::posOutputFirBlock(quint8 output) const
{
    return m_outputFirBlocks + FloatSize * OutputFirTaps * output;
}

} // namespace Ryn
