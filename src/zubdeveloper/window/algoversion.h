#pragma once

#include "editorwidgets/configurationblockreason.h"

class DevicePreset;

// The version of the FIR design algorithm that computed a preset's crossover filters, as far as it blocks the
// panes that would redesign them. Each output's "crossover-fir/algorithm-id" names it: 0 asks for a new design here,
// 2 is this application's version, lower values are older and higher values newer versions.
class AlgoVersion
{
public:
    static constexpr int CurrentVersion = 2;

    // Folds the ids of the active, designed filters in output order; outputs without them do not count.
    static Zub::ConfigurationBlockReason blockReason(const DevicePreset *preset);
    // Marks every output's filter for a new design, through the preset's write rules.
    static void unblockAlgorithm(DevicePreset *preset);

    // One step of the fold: the reason so far and the next filter's id.
    static Zub::ConfigurationBlockReason combine(Zub::ConfigurationBlockReason reason, int algorithmId);
};
