/*
 * Decodes a device monitoring message once and then serves single values from it on demand. The
 * constructor keeps the bytes and parse() works out where the sections start; the accessors add
 * their own offsets to those positions and read from the same bytes. The extension table and the
 * valid flag are set together as the last step of parse(), so a message that fails a length check
 * looks as if it had no inputs, outputs or extensions.
 */
#include "monitoringdata.h"

#include <QtEndian>

#include <cstring>

namespace {
constexpr int TableOffset = 4;
constexpr int LevelSize = 4;

// Assembling the bits as an integer first makes the result independent of the host's byte order,
// and memcpy allows any alignment. The caller must have checked that four bytes are readable.
float floatAt(const uchar *bytes)
{
    const quint32 bits = qFromLittleEndian<quint32>(bytes);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Devices' monitoring data reaches listeners through a signal; spies and queued connections need the type.
void registerMonitoringData()
{
    qRegisterMetaType<MonitoringData>("MonitoringData");
}
Q_CONSTRUCTOR_FUNCTION(registerMonitoringData)
} // namespace

MonitoringData::MonitoringData() = default;

MonitoringData::MonitoringData(const QByteArray &data)
    : m_data(data)
{
    parse();
}

// Walks the table once, adding up block sizes to find the levels. With two entries of sizes 4 and
// 16, 2 inputs and 4 outputs, the blocks start at 8, the levels at 28, and the levels end at 52.
void MonitoringData::parse()
{
    const int size = m_data.size();
    if (size < TableOffset)
        return;
    const auto *bytes = reinterpret_cast<const uchar *>(m_data.constData());
    const int nExt = bytes[3];
    m_firstBlockOffset = TableOffset + 2 * nExt;
    // The whole table must fit before the loop reads it, since the entry count comes from the
    // message itself.
    if (bytes[0] == 0 || size < m_firstBlockOffset)
        return;

    // Sizes count for every entry, known id or not; a repeated id keeps its last block. The sum stays far
    // below overflow: 255 entries of at most 255 bytes.
    QHash<int, Block> extensions;
    int offset = m_firstBlockOffset;
    for (int i = 0; i < nExt; ++i) {
        const int id = bytes[TableOffset + 2 * i];
        const int blockSize = bytes[TableOffset + 2 * i + 1];
        extensions.insert(id, Block {offset, blockSize});
        offset += blockSize;
    }
    m_levelsOffset = offset;
    m_levelsEndOffset = offset + LevelSize * (bytes[1] + bytes[2]);
    // Asks the local table because m_extensions is still empty here, so hasExtension() would
    // answer no. In the example above, four records of 12 bytes raise the required size from 52 to
    // 100. Extra bytes behind that are accepted.
    const int recordsSize = extensions.contains(SignalSummary) ? tSignalSummaryExtensionBlock::Size * bytes[2] : 0;
    if (size < m_levelsEndOffset + recordsSize)
        return;
    m_extensions = extensions;
    m_valid = true;
}

int MonitoringData::nInputs() const
{
    // The cast keeps counts above 127 positive where char is signed: 200 would otherwise read as
    // -56.
    return m_valid ? static_cast<uchar>(m_data.at(1)) : 0;
}

int MonitoringData::nOutputs() const
{
    return m_valid ? static_cast<uchar>(m_data.at(2)) : 0;
}

QVector<float> MonitoringData::levels(int offset, int count) const
{
    QVector<float> result;
    if (!m_valid || count <= 0 || offset < 0 || offset + LevelSize * count > m_data.size())
        return result;
    result.reserve(count);
    const auto *bytes = reinterpret_cast<const uchar *>(m_data.constData()) + offset;
    for (int i = 0; i < count; ++i)
        result.append(floatAt(bytes + LevelSize * i));
    return result;
}

QVector<float> MonitoringData::inputLevels() const
{
    return levels(m_levelsOffset, nInputs());
}

QVector<float> MonitoringData::outputLevels() const
{
    // The output levels follow the input levels directly, so the size of the input block is the
    // distance between them.
    return levels(m_levelsOffset + inputBlockSize(), nOutputs());
}

int MonitoringData::inputBlockSize() const
{
    return LevelSize * nInputs();
}

int MonitoringData::outputBlockSize() const
{
    return LevelSize * nOutputs();
}

int MonitoringData::extensionBlocksSize() const
{
    return hasExtension(SignalSummary) ? tSignalSummaryExtensionBlock::Size * nOutputs() : 0;
}

tSignalSummaryExtensionBlock MonitoringData::signalSummaryExtensionBlock(int output) const
{
    tSignalSummaryExtensionBlock record;
    if (!hasExtension(SignalSummary) || output < 0 || output >= nOutputs())
        return record;
    // The records follow the last output level. With levels ending at 52, output 2 has its record
    // at 52 + 2 x 12 = 76.
    const int offset = m_levelsEndOffset + tSignalSummaryExtensionBlock::Size * output;
    if (offset + tSignalSummaryExtensionBlock::Size > m_data.size())
        return record;
    const auto *bytes = reinterpret_cast<const uchar *>(m_data.constData()) + offset;
    record.peakLimiterFactor = floatAt(bytes);
    record.rmsLimiterFactor = floatAt(bytes + 4);
    record.rms = bytes[8];
    return record;
}

const uchar *MonitoringData::field(int id, int offset, int width) const
{
    const auto it = m_extensions.constFind(id);
    // Two limits apply: the size the table gives for the block, and the end of the message. The
    // returned pointer points into m_data, so callers read from it at once and do not keep it.
    if (it == m_extensions.constEnd() || offset + width > it->size || it->offset + offset + width > m_data.size())
        return nullptr;
    return reinterpret_cast<const uchar *>(m_data.constData()) + it->offset + offset;
}

quint8 MonitoringData::readU8(int id, int offset) const
{
    const uchar *bytes = field(id, offset, 1);
    return bytes ? *bytes : 0;
}

float MonitoringData::readFloat(int id, int offset, float fallback) const
{
    const uchar *bytes = field(id, offset, 4);
    return bytes ? floatAt(bytes) : fallback;
}

bool MonitoringData::maskBit(int id, int offset, int channel) const
{
    const uchar *bytes = field(id, offset, 4);
    if (!bytes)
        return false;
    // The remainder of a negative number is negative in C++, hence the second step: channel -1
    // gives bit 31, channel 35 gives bit 3.
    const int bit = ((channel % 32) + 32) % 32;
    return (qFromLittleEndian<quint32>(bytes) >> bit) & 1u;
}

quint8 MonitoringData::cpuWorkload() const
{
    return readU8(LoadIndicator, 0);
}

quint8 MonitoringData::mem1Utilistion() const
{
    return readU8(LoadIndicator, 1);
}

quint8 MonitoringData::mem2Utilistion() const
{
    return readU8(LoadIndicator, 2);
}

quint8 MonitoringData::thermoTemp() const
{
    return readU8(LimiterSummary, 0);
}

quint8 MonitoringData::powerSupplyTemp() const
{
    return readU8(LimiterSummary, 1);
}

float MonitoringData::minPeakLimiterFactor() const
{
    // Each factor is checked separately against the block size. A block of 8 bytes still yields
    // this one, while the two behind it fall back to -1.0.
    return readFloat(LimiterSummary, 4, -1.0f);
}

float MonitoringData::minThermoLimiterFactor() const
{
    return readFloat(LimiterSummary, 8, -1.0f);
}

float MonitoringData::minPowerLimiterFactor() const
{
    return readFloat(LimiterSummary, 12, -1.0f);
}

bool MonitoringData::isOmcAboveThreshold(int channel) const
{
    return maskBit(ThresholdMasks, 0, channel);
}

bool MonitoringData::isCompressorAboveThreshold(int channel) const
{
    // The second mask sits directly behind the first in the same block, so a block of 4 bytes
    // answers only for the first and gives false here.
    return maskBit(ThresholdMasks, 4, channel);
}
