#pragma once

#include "modelgui/uipresetconnector.h"

class TreeItemAddress;

// Visibility rules shared by the band limiter editors. Each returns a new checker holding a copy of the address.
namespace LimiterHelper {

// The band cutoff switch exists only for the "Custom" limiter type (2) of the output at limiterTypeAddress.
UiPresetConnector::Checker eqChecker(const TreeItemAddress &limiterTypeAddress);
// The limiter's settings show unless its "active" reads false.
UiPresetConnector::Checker widgetChecker(const TreeItemAddress &limiterAddress);
// The "inactive" label shows only while the limiter's "active" reads false.
UiPresetConnector::Checker inactiveLabelChecker(const TreeItemAddress &limiterAddress);
// The cutoff frequency and quality show only while the limiter's cutoff EQ is on.
UiPresetConnector::Checker eqElementChecker(const TreeItemAddress &limiterAddress);

} // namespace LimiterHelper
