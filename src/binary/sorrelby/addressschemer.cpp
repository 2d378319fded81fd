/*
 * Computes where each block of an image starts from the counts that a preset description allows.
 * The constructor fetches the counts first, then walks the blocks in image order, storing the
 * running m_totalSize as a block's start before adding the block's size. The position methods only
 * add index times stride to those starts. They do not check the index, so callers must keep it
 * below the channel count.
 */
#include "addressschemer.h"

#include "binary/shared/tbiquad.h"
#include "binary/shared/tcompressor.h"
#include "binary/shared/tfile.h"
#include "binary/shared/tlimiter.h"
#include "binary/sorrelby/namefield.h"
#include "binary/sorrelby/tdevicesetup.h"
#include "binary/sorrelby/tinput.h"
#include "binary/sorrelby/topenmiccontroller.h"
#include "binary/sorrelby/toutput.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/tuvtags.h"

#include <QString>

namespace Sorrelby {

namespace {

constexpr int RoutingWordSize = 2;

// The image keeps its counts in bytes; a description allowing more could only be cut, and a cut count would lay out
// an image too small for the presets of that description.
quint8 imageCount(int count, const QString &what)
{
    // Without this check 256 would wrap to 0 in the quint8.
    if (count < 0 || count > 255) {
        throw ConfigurationError(
            QStringLiteral("The description allows %1 %2; a Sorrelby image holds 0 to 255").arg(count).arg(what));
    }
    return quint8(count);
}

quint8 maxChildren(const PresetDescription *description, const QString &parent, const QString &child)
{
    return imageCount(description->nMaxChildren(parent, child),
                      QStringLiteral("\"%1\" children of \"%2\"").arg(child, parent));
}

} // namespace

AddressSchemer::AddressSchemer(const PresetDescription *description)
{
    using namespace TuvTags;
    m_nInputs = maxChildren(description, Device, Input);
    m_nOutputs = maxChildren(description, Device, Output);
    m_nOpenMicControllers = maxChildren(description, Device, OpenMicControl);
    m_nBiquadsInput = maxChildren(description, Input, Eq);
    m_nBiquadsOutput = maxChildren(description, Output, Eq);
    m_nLimiterInput = maxChildren(description, Input, Compressor);
    // Peak and RMS limiters share one run of records, so their sum is what must fit: 200 and 100
    // would each pass, but 300 throws.
    m_nLimiterOutput
        = imageCount(description->nMaxChildren(Output, Peaklimiter) + description->nMaxChildren(Output, Rmslimiter),
                     QStringLiteral("limiters per output"));

    const quint32 nI = m_nInputs;
    const quint32 nO = m_nOutputs;
    // The order of these steps is the image layout; swapping two of them moves every block from
    // there on.
    m_deviceBlock = m_totalSize;
    m_totalSize += tDeviceSetup::Size;
    m_inputs = m_totalSize;
    m_totalSize += tInput::Size * nI;
    m_outputs = m_totalSize;
    m_totalSize += tOutput::Size * nO;
    m_routingMatrix = m_totalSize;
    // One word for each pair of input and output: 4 inputs and 8 outputs take 64 bytes.
    m_totalSize += RoutingWordSize * nI * nO;
    m_inputBiquads = m_totalSize;
    m_totalSize += tBiquad::Size * m_nBiquadsInput * nI;
    m_outputBiquads = m_totalSize;
    m_totalSize += tBiquad::Size * m_nBiquadsOutput * nO;
    // One compressor per input, whatever the description allows.
    m_inputCompressors = m_totalSize;
    m_totalSize += tCompressor::Size * nI;
    m_outputLimiters = m_totalSize;
    m_totalSize += tLimiter::Size * m_nLimiterOutput * nO;
    m_openMicControllers = m_totalSize;
    m_totalSize += tOpenMicController::Size * m_nOpenMicControllers;
    m_groupBlock = m_totalSize;
    m_totalSize += GroupEntrySize * GroupCount;
    m_nameBlock = m_totalSize;
    // The extra field is the preset's own name, which comes first.
    m_totalSize += NameField::Size * (1 + nI + nO);
}

quint32 AddressSchemer::posInputBiquadBlock(quint8 input) const
{
    // With 10 biquads per input, input 2 starts 2 x 12 x 10 = 240 bytes into the block.
    return m_inputBiquads + quint32(input) * tBiquad::Size * m_nBiquadsInput;
}

quint32 AddressSchemer::posInputLimiterBlock(quint8 input) const
{
    // The stride is one compressor, not m_nLimiterInput of them, to match the space reserved in
    // the constructor.
    return m_inputCompressors + quint32(input) * tCompressor::Size;
}

quint32 AddressSchemer::posInputName(quint8 input) const
{
    return m_nameBlock + NameField::Size * (1 + quint32(input));
}

quint32 AddressSchemer::posInputFirBlock(quint8) const
{
    // The constructor reserves no such block, so the answer is 0 for every input.
    return 0;
}

quint32 AddressSchemer::posOutputBiquadBlock(quint8 output) const
{
    return m_outputBiquads + quint32(output) * tBiquad::Size * m_nBiquadsOutput;
}

quint32 AddressSchemer::posOutputLimiterBlock(quint8 output) const
{
    return m_outputLimiters + quint32(output) * tLimiter::Size * m_nLimiterOutput;
}

quint32 AddressSchemer::posOutputName(quint8 output) const
{
    // Skips the preset name and all input names: with 4 inputs, output 0 has name field 5.
    return m_nameBlock + NameField::Size * (1 + quint32(m_nInputs) + quint32(output));
}

} // namespace Sorrelby
