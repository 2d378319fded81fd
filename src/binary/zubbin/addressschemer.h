#pragma once

#include "binary/shared/abstractaddressschemer.h"

#include <QList>
#include <QtGlobal>

class PresetDescription;

namespace ZubBin {

// The layout of an amplifier image, factory or user preset: the header, the device record, the inputs and
// outputs, the power limiter and hardware outputs, then the arrays of biquad slots, filter records, crossover
// records and band limiters (each output's elements as one run, in output order), the name and the FIR
// coefficients of all outputs back to back. Blocks follow one another without gaps.
//
// Refuses with TreeImportFailure a layout whose blocks could not be addressed: 65536 or more FIR coefficients in
// all (the device counts them in 16 bits), or more band limiters of one kind than 256 (their biquads are indexed
// in 8 bits).
class AddressSchemer : public AbstractAddressSchemer
{
public:
    static constexpr quint8 BiquadsPerOutput = 32;
    static constexpr int NameSize = 24;
    static constexpr quint32 MaxCompleteFirLength = 0xFFFF;

    // The counts of biquad slots per input, filter records and band limiters per output come from the description,
    // which is not kept. One FIR length per output; missing ones count as 0.
    AddressSchemer(const PresetDescription *description, quint8 nInputs, quint8 nOutputs, quint8 nHardwareoutputs,
                   const QList<quint16> &firLengths);

    quint8 nInputs() const override { return m_nInputs; }
    quint8 nOutputs() const override { return m_nOutputs; }
    quint8 nGroups() const override { return 0; }
    quint8 nHardwareoutputs() const override { return m_nHardwareoutputs; }
    quint8 nBiquadsInput() const override { return m_nBiquadsInput; }
    quint8 nBiquadsOutput() const override { return BiquadsPerOutput; }
    quint8 nLimiterInput() const override { return 0; }
    // Peak and RMS limiters per output together.
    quint8 nLimiterOutput() const override { return quint8(m_nPeaklimiters + m_nRmslimiters); }
    quint32 posDeviceBlock() const override { return tFile::Size; }
    quint32 posNameBlock() const override { return m_name; }
    quint32 posGroupBlock() const override { return 0; }
    quint32 posInputBiquadBlock(quint8 input) const override;
    quint32 posInputLimiterBlock(quint8) const override { return 0; }
    quint32 posInputName(quint8) const override { return 0; }
    quint32 posInputFirBlock(quint8) const override { return 0; }

    quint8 nFiltersPerOutput() const { return m_nFilters; }
    quint8 nPeaklimitersPerOutput() const { return m_nPeaklimiters; }
    quint8 nRmslimitersPerOutput() const { return m_nRmslimiters; }

    quint32 posInputBlock() const { return m_inputs; }
    quint32 posOutputBlock() const { return m_outputs; }
    quint32 posPowerlimiterBlock() const { return m_powerlimiter; }
    quint32 posDeviceHardwareoutputBlock() const { return m_hardwareoutputs; }
    quint32 posOutputBiquadBlock(quint8 output) const;
    quint32 posOutputFilterBlock(quint8 output) const;
    quint32 posOutputCrossoverFirBlock(quint8 output) const;
    quint32 posOutputBandPeaklimiterBlock(quint8 output) const;
    quint32 posOutputBandRmslimiterBlock(quint8 output) const;
    // k counts the limiters of all outputs: output o's limiter j is o x (limiters per output) + j.
    quint32 posBandPeaklimiterBiquadBlock(quint8 k) const;
    quint32 posBandRmslimiterBiquadBlock(quint8 k) const;
    // Where the coefficients of the output begin; for output 0 the start of all coefficients.
    quint32 posOutputFirBlock(quint8 output) const;
    quint16 outputFirLength(quint8 output) const;
    quint16 completeFirLength() const { return quint16(m_completeFirLength); }

private:
    quint8 m_nInputs;
    quint8 m_nOutputs;
    quint8 m_nHardwareoutputs;
    quint8 m_nBiquadsInput;
    quint8 m_nFilters;
    quint8 m_nPeaklimiters;
    quint8 m_nRmslimiters;
    QList<quint16> m_firLengths;
    quint32 m_completeFirLength = 0;

    quint32 m_inputs = 0;
    quint32 m_outputs = 0;
    quint32 m_powerlimiter = 0;
    quint32 m_hardwareoutputs = 0;
    quint32 m_inputBiquads = 0;
    quint32 m_outputBiquads = 0;
    quint32 m_filters = 0;
    quint32 m_crossoverFirs = 0;
    quint32 m_bandPeaklimiters = 0;
    quint32 m_bandRmslimiters = 0;
    quint32 m_peaklimiterBiquads = 0;
    quint32 m_rmslimiterBiquads = 0;
    quint32 m_name = 0;
    quint32 m_fir = 0;
};

} // namespace ZubBin
