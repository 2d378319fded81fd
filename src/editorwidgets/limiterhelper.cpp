/*
 * Builds predicates that tell the connector from the preset's current values whether a control is
 * shown. Each function works out its address once, and the returned lambda reads it afresh on each
 * call. widgetChecker and inactiveLabelChecker are exact opposites, so for one limiter just one of
 * the two gives Enabled.
 */
#include "editorwidgets/limiterhelper.h"

#include "preset/treeitemaddress.h"
#include "preset/tuvtags.h"

namespace LimiterHelper {

using Proxy = UiPresetConnector::PresetProxy;

UiPresetConnector::Checker eqChecker(const TreeItemAddress &limiterTypeAddress)
{
    return [limiterTypeAddress](const Proxy &preset) {
        // A reading that is no number converts to 0 and so hides the switch.
        return preset.read(limiterTypeAddress).toInt() == 2 ? UiPresetConnector::Enabled : UiPresetConnector::Hidden;
    };
}

UiPresetConnector::Checker widgetChecker(const TreeItemAddress &limiterAddress)
{
    const TreeItemAddress active = limiterAddress.child(TuvTags::Active);
    return [active](const Proxy &preset) {
        const QVariant value = preset.read(active);
        // An invalid reading counts as active; just a valid false hides the settings.
        return !value.isValid() || value.toBool() ? UiPresetConnector::Enabled : UiPresetConnector::Hidden;
    };
}

UiPresetConnector::Checker inactiveLabelChecker(const TreeItemAddress &limiterAddress)
{
    const TreeItemAddress active = limiterAddress.child(TuvTags::Active);
    return [active](const Proxy &preset) {
        const QVariant value = preset.read(active);
        return !value.isValid() || value.toBool() ? UiPresetConnector::Hidden : UiPresetConnector::Enabled;
    };
}

UiPresetConnector::Checker eqElementChecker(const TreeItemAddress &limiterAddress)
{
    const TreeItemAddress eqActive = limiterAddress.child(TuvTags::Eq).child(TuvTags::Active);
    return [eqActive](const Proxy &preset) {
        // The default is the other way round here: an invalid reading converts to false and hides
        // the element.
        return preset.read(eqActive).toBool() ? UiPresetConnector::Enabled : UiPresetConnector::Hidden;
    };
}

} // namespace LimiterHelper
