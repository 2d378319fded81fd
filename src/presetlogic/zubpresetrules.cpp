#include "zubpresetrules.h"

#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubhardwareinput.h"
#include "presetlogic/zublocks.h"
#include "presetlogic/zubpresetcontext.h"
#include "presetlogic/zubpresetdescription.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace Zub {

namespace {

using Wildcard = TreeItemBatchAddress::Wildcard;

void setActive(TreeItem *item, bool active)
{
    item->setChildDataFromVariant(TuvTags::Active, active);
}

// A band limiter's band filter.
void setBandActive(TreeItem *limiter, bool active)
{
    setActive(limiter->child(TuvTags::Eq, 0), active);
}

TreeItemAddress algorithmIdOf(int output)
{
    return TreeItemAddress {TuvTags::Device, TuvTags::Output, output, TuvTags::CrossoverFir, TuvTags::AlgorithmId};
}

void clearIfBuilt(TreeItem *algorithmId, bool always)
{
    if (always || algorithmId->data().toInt() == 2)
        algorithmId->setDataFromVariant(0);
}

} // namespace

int writtenInteger(const DevicePreset *preset, const TreeItemAddress &address, const QVariant &value)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    if (ok)
        return number;
    // A text: the position in the value list of an enumerated item, as storing it would give.
    const TreeItemDescription *description = preset->itemForAddress(address)->description();
    if (description->qType() == TreeItemDescription::EnumQType)
        return description->binaryValueFromVariant(description->cleanData(value));
    return number;
}

void adaptPresetToLimiterType(DevicePreset *preset, const TreeItemAddress &output, int type)
{
    qDebug() << "Adapting preset to limiter type" << type;
    if (type != LimiterSimple && type != LimiterTwoBand && type != LimiterCustom && type != LimiterOff)
        return;
    if (type != LimiterCustom) {
        const TreeItem *item = preset->itemForAddress(output);
        TreeItem *peak0 = item->child(TuvTags::BandPeaklimiter, 0);
        TreeItem *peak1 = item->child(TuvTags::BandPeaklimiter, 1);
        TreeItem *rms0 = item->child(TuvTags::BandRmslimiter, 0);
        TreeItem *rms1 = item->child(TuvTags::BandRmslimiter, 1);
        switch (type) {
        case LimiterSimple:
            setActive(peak0, true);
            setBandActive(peak0, false);
            setActive(peak1, false);
            setActive(rms0, true);
            setBandActive(rms0, false);
            setActive(rms1, false);
            break;
        case LimiterTwoBand:
            for (TreeItem *limiter : {peak0, peak1, rms0, rms1}) {
                setActive(limiter, true);
                setBandActive(limiter, true);
            }
            break;
        default:
            for (TreeItem *limiter : {peak0, peak1, rms0, rms1})
                setActive(limiter, false);
            break;
        }
    }
    // A simple limiter leaves the user free to configure it.
    const TreeItemAddress configurable = output.child(TuvTags::LimiterConfigurable);
    if (type != LimiterSimple && preset->hasAddress(configurable))
        preset->writeValue(configurable, false);
}

void updateAutoPreFirDelay(DevicePreset *preset, int output)
{
    const TreeItemAddress channel = outputAddress(output);
    const TreeItemAddress fir = channel.child(TuvTags::CrossoverFir);
    if (!preset->readValue(fir.child(TuvTags::Active)).toBool())
        return;
    const int algorithm = preset->readValue(fir.child(TuvTags::AlgorithmId)).toInt();
    if (algorithm != 0 && algorithm != 2)
        return;

    // The delay the measurement carries beyond the sound's way from the speaker to the microphone. A measurement
    // the preset's context does not know (or a preset without context) adds nothing.
    double measurement_ms = 0.0;
    const int measurementId = preset->readValue(channel.child(TuvTags::MeasurementId)).toInt();
    if (measurementId != 0 && preset->readValue(fir.child(TuvTags::EqualizeMeasurement)).toBool()) {
        const TreeItemAddress delay = contextAddress().child(ZubPresetContext::MeasurementDelay, measurementId);
        if (preset->hasAddress(delay)) {
            const double distance_m
                = preset->readValue(TreeItemAddress {TuvTags::Device, TuvTags::MeasurementMicDistance}).toDouble();
            measurement_ms = preset->readValue(delay).toDouble() - 1000.0 * distance_m / SpeedOfSound;
        }
    }
    const double taps = preset->readValue(fir.child(TuvTags::Taps)).toDouble();
    const double sampleRate = preset->readValue(TreeItemAddress {TuvTags::Device, TuvTags::Samplerate}).toDouble();
    const double fir_ms = 1000.0 * taps / (2.0 * sampleRate);

    double delay_ms = preset->readValue(fir.child(TuvTags::TargetDelay)).toDouble() - measurement_ms - fir_ms;
    // Also for a sample rate of 0, which makes the FIR term infinite.
    if (!(delay_ms > 0.0))
        delay_ms = 0.0;
    int samples = int(std::round(delay_ms / 1000.0 * DelayCountRate));
    // The output's delay holds the pre-FIR and the post-FIR delay together: a longer target is met as far as it goes.
    const int longest = int(preset->itemForAddress(channel.child(TuvTags::Delay))->description()->max());
    const int postFir = preset->readValue(channel.child(TuvTags::PostFirDelay)).toInt();
    samples = std::min(samples, std::max(longest - postFir, 0));
    preset->writeValue(channel.child(TuvTags::PreFirDelay), samples);
}

namespace {

// Orders the inputs so that the one of types[i] stands at position i, for every type an input has now; inputs of types
// no longer wanted fill the other positions, then follow. Relabelled by position, each input that stays keeps its own
// item, with its EQs and settings.
void placeInputsByType(DevicePreset *preset, const QList<int> &types)
{
    placeChildrenByPosition(preset->itemForAddress(deviceAddress()), TuvTags::Input, types.size(),
                            [&types](const TreeItem *item, int k) {
                                const TreeItem *typeItem = item->childOrNull(TuvTags::Inputtype);
                                return typeItem && DevicePreset::itemValue(typeItem).toInt() == types.at(k);
                            });
}

} // namespace

void adaptPresetToOutputInputType(DevicePreset *preset, int output, int type)
{
    const TreeItemBatchAddress outputTypes {TuvTags::Device, TuvTags::Output, Wildcard {}, TuvTags::Inputtype};
    const TreeItemAddress written = outputAddress(output).child(TuvTags::Inputtype);

    QSet<int> needed;
    const QList<TreeItemAddress> typeAddresses = preset->compileAddrs(outputTypes);
    for (const TreeItemAddress &address : typeAddresses) {
        const int outputType = address == written ? type : preset->readValue(address).toInt();
        const QSet<HardwareInput> inputs = inputItypesRequiredByOutputItype(HardwareInput(outputType));
        for (HardwareInput input : inputs)
            needed.insert(int(input));
    }
    QList<int> inputs = needed.values();
    std::sort(inputs.begin(), inputs.end());

    // Grown first: a count the description refuses throws before anything changed.
    if (inputs.size() > preset->nChildren(deviceAddress(), TuvTags::Input))
        preset->setNChildren(deviceAddress(), TuvTags::Input, inputs.size());
    placeInputsByType(preset, inputs);
    preset->setNChildren(deviceAddress(), TuvTags::Input, inputs.size());
    for (int i = 0; i < inputs.size(); ++i) {
        preset->itemForAddress(TreeItemAddress {TuvTags::Device, TuvTags::Input, i, TuvTags::Inputtype})
            ->setDataFromBinaryImported(inputs.at(i));
    }

    QList<int> types = readIntValues(preset, outputTypes).toList();
    if (output >= 0 && output < types.size())
        types[output] = type;
    rebuildXoverLocks(preset, types);

    // A lock whose pair changed may tie values that differ now.
    const QList<TreeItemAddress> locks = preset->compileAddrs(ZubPresetDescription::Locks);
    for (const TreeItemAddress &lock : locks) {
        if (preset->readValue(lock).toBool() && isLockBroken(preset, lock))
            preset->itemForAddress(lock)->setDataFromVariant(false);
    }
}

void clearAlgorithmIds(DevicePreset *preset)
{
    const QList<TreeItem *> ids = preset->itemsForAddress(TreeItemBatchAddress {
        TuvTags::Device, TuvTags::Output, Wildcard {}, TuvTags::CrossoverFir, TuvTags::AlgorithmId});
    for (TreeItem *id : ids)
        clearIfBuilt(id, false);
}

void clearAlgorithmIdOfOutput(DevicePreset *preset, int output, bool always)
{
    clearIfBuilt(preset->itemForAddress(algorithmIdOf(output)), always);
}

} // namespace Zub
