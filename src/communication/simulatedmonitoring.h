#pragma once

#include "comm/base/tloadindicatorextensionheader.h"
#include "comm/base/tsignalsummaryextensionblock.h"

#include <QByteArray>
#include <QVector>

// The monitoring messages of simulated amplifiers: 4 input and 6 output levels with the load-indicator and the
// signal-summary extensions, as an amplifier sends them while it is in live mode.
namespace SimulatedMonitoring {

constexpr int NInputs = 4;
constexpr int NOutputs = 6;

struct Levels
{
    QVector<float> inputs;
    QVector<float> outputs;
};

// The message data: validity byte, counts, extension headers and blocks, input and output levels (missing ones
// are 0, surplus ones are dropped) and one signal summary per output (missing ones are neutral).
QByteArray packet(const Levels &levels, const tLoadIndicatorExtensionHeader &load,
                  const QVector<tSignalSummaryExtensionBlock> &summaries);

// The next levels from the table that every simulated amplifier of the program walks through together; each call
// starts one table position earlier than the one before it ended.
Levels nextTableLevels();

// The summary that an output at a linear level shows: the limiter reduces a level above full scale to full scale.
tSignalSummaryExtensionBlock summaryForLevel(float level);

} // namespace SimulatedMonitoring
