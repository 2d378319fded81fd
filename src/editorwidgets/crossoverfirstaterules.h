#pragma once

#include "modelgui/uipresetconnector.h"
#include "preset/treeitemaddress.h"

#include <QLatin1String>

// The rules that hide, disable or enable the controls of an output's FIR crossover editor, from the device's crossover
// type and delay and SPL locks, the crossover locks between neighbouring outputs and the output's own FIR settings.
// Each rule reads every one of its values on every evaluation: the connector re-evaluates a rule only for the values
// its first evaluation read.
namespace CrossoverFirStateRules {

using Checker = UiPresetConnector::Checker;

// The editor's group box: without check box for the FIR types, with it for the custom design, hidden otherwise.
Checker groupRule();
// The low cut-off switch: disabled while a lock that ties this output's low cut-off locks any of its values.
Checker lowCutOffSwitchRule(const TreeItemAddress &crossoverFir);
// A cut-off control (frequency, characteristic or order) of the low (lowSide) or high side, free while the lock that
// names this output on that side leaves its value (lockFlag) unlocked.
Checker makeXoSyncChecker(const TreeItemAddress &crossoverFir, QLatin1String lockFlag, bool lowSide);
Checker targetLatencyRule(const TreeItemAddress &crossoverFir);
Checker targetSplRule(const TreeItemAddress &crossoverFir);
// Shown only for the custom design.
Checker customDesignRule(const TreeItemAddress &crossoverFir);
// Shown only while the measurement is equalized.
Checker smoothingRule(const TreeItemAddress &crossoverFir);

} // namespace CrossoverFirStateRules
