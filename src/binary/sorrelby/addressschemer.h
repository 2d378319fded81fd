#pragma once

#include "binary/shared/abstractaddressschemer.h"

#include <QtGlobal>

class PresetDescription;

namespace Sorrelby {

// The layout of a Sorrelby image. It depends on the description alone: every image of one description has a record
// for every channel the description allows, present or not, so all its images have the same size. Blocks follow one
// another without gaps: header, device block, inputs, outputs, routing matrix, input biquads, output biquads, input
// compressors (one per input), output limiters, open-mic controllers, group block, name block (preset name, input
// names, output names).
class AddressSchemer : public AbstractAddressSchemer
{
public:
    static constexpr quint8 GroupCount = 8;
    static constexpr int GroupEntrySize = 8;

    // Throws ConfigurationError when a count the description allows does not fit the image's 8-bit count fields.
    explicit AddressSchemer(const PresetDescription *description);

    quint8 nInputs() const override { return m_nInputs; }
    quint8 nOutputs() const override { return m_nOutputs; }
    quint8 nGroups() const override { return GroupCount; }
    quint8 nHardwareoutputs() const override { return 0; }
    quint8 nBiquadsInput() const override { return m_nBiquadsInput; }
    quint8 nBiquadsOutput() const override { return m_nBiquadsOutput; }
    quint8 nLimiterInput() const override { return m_nLimiterInput; }
    quint8 nLimiterOutput() const override { return m_nLimiterOutput; }
    quint8 nOpenMicControllers() const { return m_nOpenMicControllers; }

    quint32 posDeviceBlock() const override { return m_deviceBlock; }
    quint32 posNameBlock() const override { return m_nameBlock; }
    quint32 posGroupBlock() const override { return m_groupBlock; }
    quint32 posInputBiquadBlock(quint8 input) const override;
    quint32 posInputLimiterBlock(quint8 input) const override;
    quint32 posInputName(quint8 input) const override;
    quint32 posInputFirBlock(quint8 input) const override;

    quint32 posInputs() const { return m_inputs; }
    quint32 posOutputs() const { return m_outputs; }
    quint32 posRoutingMatrix() const { return m_routingMatrix; }
    quint32 posOpenMicControllers() const { return m_openMicControllers; }
    quint32 posOutputBiquadBlock(quint8 output) const;
    quint32 posOutputLimiterBlock(quint8 output) const;
    quint32 posOutputName(quint8 output) const;

private:
    quint8 m_nInputs = 0;
    quint8 m_nOutputs = 0;
    quint8 m_nOpenMicControllers = 0;
    quint8 m_nBiquadsInput = 0;
    quint8 m_nBiquadsOutput = 0;
    quint8 m_nLimiterInput = 0;
    quint8 m_nLimiterOutput = 0;

    quint32 m_deviceBlock = 0;
    quint32 m_inputs = 0;
    quint32 m_outputs = 0;
    quint32 m_routingMatrix = 0;
    quint32 m_inputBiquads = 0;
    quint32 m_outputBiquads = 0;
    quint32 m_inputCompressors = 0;
    quint32 m_outputLimiters = 0;
    quint32 m_openMicControllers = 0;
    quint32 m_groupBlock = 0;
    quint32 m_nameBlock = 0;
};

} // namespace Sorrelby
