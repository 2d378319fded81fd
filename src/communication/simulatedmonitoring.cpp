/*
 * Builds the data of a monitoring message and the levels that go into it. nextTableLevels walks a
 * fixed table with a cursor that outlives the call, summaryForLevel derives an output's limiter
 * figures from its level, and packet lays levels and summaries out as bytes.
 */
#include "communication/simulatedmonitoring.h"

#include "comm/base/tsignalsummaryextensionheader.h"

#include <QtEndian>

#include <array>
#include <cstring>

namespace SimulatedMonitoring {

namespace {
constexpr std::array<float, 11> LevelTable {0.2f, 0.25f, 0.5f, 0.45f, 0.6f, 0.7f, 0.9f, 1.5f, 0.6f, 0.8f, 0.4f};
constexpr int TableSize = int(LevelTable.size());

// Shared by all simulated amplifiers, on the main thread.
int levelCursor = 0;

void appendFloat(QByteArray &bytes, float value)
{
    quint32 bits = 0;
    // Copying the bit pattern gives an integer that can be written little-endian on a host of
    // either byte order.
    std::memcpy(&bits, &value, sizeof bits);
    char raw[4];
    qToLittleEndian<quint32>(bits, raw);
    bytes.append(raw, 4);
}

void appendLevels(QByteArray &bytes, const QVector<float> &levels, int count)
{
    for (int i = 0; i < count; ++i)
        appendFloat(bytes, i < levels.size() ? levels.at(i) : 0.0f);
}
} // namespace

QByteArray packet(const Levels &levels, const tLoadIndicatorExtensionHeader &load,
                  const QVector<tSignalSummaryExtensionBlock> &summaries)
{
    QByteArray data;
    data.append(char(1));
    data.append(char(NInputs));
    data.append(char(NOutputs));
    data.append(char(2));
    data.append(char(tLoadIndicatorExtensionHeader::Tag));
    data.append(char(tLoadIndicatorExtensionHeader::Size));
    data.append(char(tSignalSummaryExtensionHeader::Tag));
    data.append(char(tSignalSummaryExtensionHeader::Size));
    data.append(char(load.cpuWorkload));
    data.append(char(load.mem1Utilisation));
    data.append(char(load.mem2Utilisation));
    data.append(char(load.reserved));
    data.append(QByteArray(tSignalSummaryExtensionHeader::Size, '\0'));
    appendLevels(data, levels.inputs, NInputs);
    appendLevels(data, levels.outputs, NOutputs);
    for (int i = 0; i < NOutputs; ++i) {
        const tSignalSummaryExtensionBlock summary = summaries.value(i);
        appendFloat(data, summary.peakLimiterFactor);
        appendFloat(data, summary.rmsLimiterFactor);
        data.append(char(summary.rms));
        // Pads an output's entry to 12 bytes: two 4-byte factors, the rms byte and three zeros.
        data.append(QByteArray(3, '\0'));
    }
    return data;
}

Levels nextTableLevels()
{
    const int start = (levelCursor + 1) % TableSize;
    Levels levels;
    for (int i = 0; i < NInputs; ++i)
        levels.inputs.append(LevelTable[size_t((start + i) % TableSize)]);
    for (int j = 0; j < NOutputs; ++j)
        levels.outputs.append(LevelTable[size_t((start + NInputs + j) % TableSize)]);
    // The first call starts at entry 1, reads up to entry 10 and leaves the cursor at 10; the next
    // starts at (10 + 1) % 11 = 0, so the start moves back one entry per call.
    levelCursor = (start + 9) % TableSize;
    return levels;
}

tSignalSummaryExtensionBlock summaryForLevel(float level)
{
    tSignalSummaryExtensionBlock summary;
    // Level 1.5 gives a factor of about 0.667; a level of 0 never reaches the division.
    summary.peakLimiterFactor = level > 1.0f ? 1.0f / level : 1.0f;
    summary.rmsLimiterFactor = 1.0f;
    // Level 1.5 gives 175; the fraction is cut off, and the mask wraps results from 256 up.
    summary.rms = quint8(int(level * 50.0f + 100.0f) & 0xFF);
    return summary;
}

} // namespace SimulatedMonitoring
