#pragma once

#include "binary/shared/abstractaddressschemer.h"

#include <QtGlobal>

class PresetDescription;

namespace Ryn {

// The layout of a Ryn image. A Ryn image always has the largest shape its preset description allows: the counts
// come from the description alone, never from a preset. Blocks, in this order, each where the one before ends:
// header, device record, inputs, 8 outputs, power limiter, hardware inputs, input biquads, output biquads, band
// limiter biquads, band limiters (4 per output), beam parameters, 8 group entries, input FIR blocks, output FIR
// blocks, name block (the preset name, then one name field per input and per output).
class AddressSchemer : public AbstractAddressSchemer
{
public:
    static constexpr int NOutputs = 8;
    static constexpr int NGroups = 8;
    static constexpr int NBandLimitersPerOutput = 4;
    static constexpr int NBiquadsPerBandLimiter = 1;
    static constexpr int InputFirTaps = 1024;
    static constexpr int OutputFirTaps = 512;
    static constexpr int NameSize = 24;

    // TreeImportFailure when a count of the description does not fit into its byte of the image.
    explicit AddressSchemer(const PresetDescription *description);

    quint8 nInputs() const override { return m_nInputs; }
    quint8 nOutputs() const override { return NOutputs; }
    quint8 nGroups() const override { return NGroups; }
    quint8 nHardwareoutputs() const override { return 0; }
    quint8 nBiquadsInput() const override { return m_nBiquadsInput; }
    quint8 nBiquadsOutput() const override { return m_nBiquadsOutput; }
    quint8 nLimiterInput() const override { return 0; }
    quint8 nLimiterOutput() const override { return NBandLimitersPerOutput; }
    quint32 posDeviceBlock() const override { return m_device; }
    quint32 posNameBlock() const override { return m_nameBlock; }
    quint32 posGroupBlock() const override { return m_groupBlock; }
    quint32 posInputBiquadBlock(quint8 input) const override;
    // There is no input limiter area: every input points at the band limiters.
    quint32 posInputLimiterBlock(quint8 input) const override;
    // Referred to by no record.
    quint32 posInputName(quint8 input) const override;
    quint32 posInputFirBlock(quint8 input) const override;

    quint8 nBeams() const { return m_nBeams; }
    quint8 nHardwareInputs() const { return m_nHardwareInputs; }
    quint8 nBiquadsBandLimiterOutput() const { return NBiquadsPerBandLimiter; }

    quint32 posInputs() const { return m_inputs; }
    quint32 posOutputs() const { return m_outputs; }
    quint32 posPowerLimiter() const { return m_powerLimiter; }
    quint32 posHardwareInputs() const { return m_hardwareInputs; }
    quint32 posInputBiquads() const { return m_inputBiquads; }
    quint32 posOutputBiquads() const { return m_outputBiquads; }
    quint32 posBandLimiterBiquads() const { return m_bandLimiterBiquads; }
    quint32 posBandLimiters() const { return m_bandLimiters; }
    quint32 posBeamParameters() const { return m_beamParameters; }
    quint32 posInputFirBlocks() const { return m_inputFirBlocks; }
    quint32 posOutputFirBlocks() const { return m_outputFirBlocks; }

    quint32 posOutputBiquadBlock(quint8 output) const;
    quint32 posOutputLimiterBlock(quint8 output) const;
    quint32 posOutputLimiterBiquadBlock(quint8 output, quint8 limiter) const;
    quint32 posOutputName(quint8 output) const;
    quint32 posOutputFirBlock(quint8 output) const;

private:
    // Places a block of size bytes at the end of the image so far and returns its offset.
    quint32 place(quint32 size);

    quint8 m_nInputs = 0;
    quint8 m_nBeams = 0;
    quint8 m_nHardwareInputs = 0;
    quint8 m_nBiquadsInput = 0;
    quint8 m_nBiquadsOutput = 0;

    quint32 m_device = 0;
    quint32 m_inputs = 0;
    quint32 m_outputs = 0;
    quint32 m_powerLimiter = 0;
    quint32 m_hardwareInputs = 0;
    quint32 m_inputBiquads = 0;
    quint32 m_outputBiquads = 0;
    quint32 m_bandLimiterBiquads = 0;
    quint32 m_bandLimiters = 0;
    quint32 m_beamParameters = 0;
    quint32 m_groupBlock = 0;
    quint32 m_inputFirBlocks = 0;
    quint32 m_outputFirBlocks = 0;
    quint32 m_nameBlock = 0;
};

} // namespace Ryn
