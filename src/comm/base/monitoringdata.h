#pragma once

#include "comm/base/tloadindicatorextensionheader.h"
#include "comm/base/tsignalsummaryextensionblock.h"
#include "comm/base/tsignalsummaryextensionheader.h"

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QVector>

// One monitoring message of a device (the message data behind the header), parsed once at construction. The
// layout, little-endian:
//   0  u8 flag (0 marks an invalid message)    3  u8 nExt, number of extension table entries
//   1  u8 nInputs                              4  nExt x (u8 extension id, u8 block size)
//   2  u8 nOutputs
// then the extension blocks back to back in table order, nInputs and nOutputs float32 levels, and, when
// extension 4 is listed, one signal-summary record per output.
//
// The bytes come from a device: every read is checked against the message, and a read that does not fit gives
// the accessor's default. Invalid data gives empty levels and every default.
class MonitoringData
{
public:
    // Invalid, empty data.
    MonitoringData();
    explicit MonitoringData(const QByteArray &data);

    bool isValid() const { return m_valid; }

    QVector<float> inputLevels() const;
    QVector<float> outputLevels() const;

    // 4 x nInputs and 4 x nOutputs.
    int inputBlockSize() const;
    int outputBlockSize() const;
    // The size of the signal-summary records after the levels: 12 x nOutputs with extension 4, else 0.
    int extensionBlocksSize() const;

    bool hasExtension(int id) const { return m_extensions.contains(id); }

    // The record of the output, or the neutral record when there is none (no extension 4, output out of range).
    tSignalSummaryExtensionBlock signalSummaryExtensionBlock(int output) const;

    // Extension 1.
    quint8 cpuWorkload() const;
    quint8 mem1Utilistion() const;
    quint8 mem2Utilistion() const;
    // Extension 2. The minimum limiter factors are -1.0 when not reported.
    quint8 thermoTemp() const;
    quint8 powerSupplyTemp() const;
    float minPeakLimiterFactor() const;
    float minThermoLimiterFactor() const;
    float minPowerLimiterFactor() const;
    // Extension 3; the channel is taken modulo 32.
    bool isOmcAboveThreshold(int channel) const;
    bool isCompressorAboveThreshold(int channel) const;

private:
    enum ExtensionId {
        LoadIndicator = tLoadIndicatorExtensionHeader::Tag,
        LimiterSummary = 2,
        ThresholdMasks = 3,
        SignalSummary = tSignalSummaryExtensionHeader::Tag
    };

    struct Block
    {
        int offset = 0;
        int size = 0;
    };

    void parse();
    int nInputs() const;
    int nOutputs() const;
    // The field at offset..offset+width of the listed block, or nothing when the block is not listed or too short.
    const uchar *field(int id, int offset, int width) const;
    quint8 readU8(int id, int offset) const;
    float readFloat(int id, int offset, float fallback) const;
    bool maskBit(int id, int offset, int channel) const;
    QVector<float> levels(int offset, int count) const;

    QByteArray m_data;
    // Offsets into m_data: the first extension block, the input levels (E), the end of the output levels (L).
    int m_firstBlockOffset = -1;
    int m_levelsOffset = -1;
    int m_levelsEndOffset = -1;
    QHash<int, Block> m_extensions;
    bool m_valid = false;
};

Q_DECLARE_METATYPE(MonitoringData)
