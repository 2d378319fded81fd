#include "zubcontroller/livemodecmdgroup.h"

#include "algo/preset/presetfilterbridge.h"
#include "comm/livecmdhelper.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "presetlogic/userpresetcontext.h"
#include "presetlogic/zubuserpreset.h"

namespace Zub {

using namespace TuvTags;

namespace {

// The EQ bands of the filter's output that run it: each section's type, frequency and quality, then each band's
// "active"; bands beyond the sections only go off.
void appendFilterBands(QVector<tV2LiveCommandMsg> &group, const DevicePreset *preset, const TreeItemAddress &filter)
{
    const TreeItemAddress output = filter.parent();
    const QVector<int> bands = biquadIndicesForFilter(preset, filter);
    if (!preset->readValue(filter.child(Active)).toBool()) {
        for (int band : bands)
            group.append(buildLiveModeCmd(output.child(Eq, band).child(Active), 0, false));
        return;
    }
    const std::unique_ptr<QelAlgo::IirFilter> design
        = QelAlgo::buildFilterFromFilterItem(preset->itemForAddress(filter));
    const auto &sections = design->sections();
    const int s = int(sections.size());
    const PresetDescription *description = preset->presetDescription();
    for (int j = 0; j < bands.size(); ++j) {
        const TreeItemAddress eq = output.child(Eq, bands.at(j));
        if (j < s) {
            const QelAlgo::BiquadFilter &section = *sections.at(size_t(j));
            group.append(buildLiveModeCmd(eq.child(Eqtype), unsigned(section.type()), true));
            // A designed section may lie beyond what a user may enter; only the device field bounds it.
            group.append(buildLiveModeCmdFromVariant(description, eq.child(Frequency), section.frequency(), true,
                                                     DeviceValue::Limits::FieldOnly));
            group.append(buildLiveModeCmdFromVariant(description, eq.child(Quality), section.quality(), true,
                                                     DeviceValue::Limits::FieldOnly));
        }
        group.append(buildLiveModeCmdFromVariant(description, eq.child(Active), j < s, false));
    }
}

} // namespace

QVector<tV2LiveCommandMsg> buildLiveModeCmdGroup(const TreeItemAddress &address, const DevicePreset *preset,
                                                 bool delayRecompute)
{
    QVector<tV2LiveCommandMsg> group {buildLiveModeCmdForItem(address, preset, delayRecompute)};
    if (address.contains(Filter)) {
        appendFilterBands(group, preset, address.parent());
    } else if (address.lastTag() == PostFirDelay) {
        const TreeItemAddress preFirDelay = UserPresetContext::basePresetAddress().descendant(
            TreeItemAddress {TuvTags::Device, Output, address.positionOf(Output), PreFirDelay});
        // Without a base preset there is no pre-FIR delay to add.
        const double base = preset->hasAddress(preFirDelay) ? preset->readValue(preFirDelay).toDouble() : 0.0;
        const double delay = base + preset->readValue(address).toDouble();
        group.prepend(
            buildLiveModeCmdFromVariant(preset->presetDescription(), address.parent().child(Delay), delay, false));
    }
    return group;
}

} // namespace Zub
