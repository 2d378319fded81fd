/*
 * Applies the rules that tie an amplifier preset's values together whenever one of them is
 * written, and reports the places where a preset breaks them. A write first adapts the structure,
 * then copies the value to whatever an active lock ties to it, stores it, and last updates what
 * depends on it: built FIRs, automatic delays, filter orders and flags. The functions named "below
 * link level" store values without following locks, which keeps the copying from starting itself
 * again. Recommended ranges are worked out from the preset's current values and feed the soft
 * range reports. The free functions at the end rebuild the crossover locks when outputs or their
 * input types change. All state lives in the preset.
 */
#include "zubpresetdescription.h"

#include "algo/iirfilter.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"
#include "presetlogic/iirconfigurabilitypredicate.h"
#include "presetlogic/zubhardwareinput.h"
#include "presetlogic/zublocks.h"
#include "presetlogic/zubpresetchecks.h"
#include "presetlogic/zubpresetcontext.h"
#include "presetlogic/zubpresetrules.h"
#include "presetlogic/zubxoverlocks.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace {

using namespace TuvTags;
using Wildcard = TreeItemBatchAddress::Wildcard;

// Names every lock flag: two for the whole device and three for each crossover. The wildcard is
// resolved against a preset at each use, so locks added or removed by a change of layout are taken
// into account without rebuilding this batch.
TreeItemBatchAddress buildLocks()
{
    TreeItemBatchAddress locks;
    locks << TreeItemAddress {Device, DelayLocked} << TreeItemAddress {Device, SplLocked};
    for (QLatin1String flag : {FrequencyLocked, OrderLocked, CharacteristicLocked})
        locks << TreeItemBatchAddress {Device, XoverLock, Wildcard {}, flag};
    return locks;
}

// An item that the preset does not have counts as switched off, so callers can ask for optional
// flags without checking for them first.
bool readBoolOrFalse(const DevicePreset *preset, const TreeItemAddress &address)
{
    return preset->hasAddress(address) && preset->readValue(address).toBool();
}

// The largest value an item of the description may hold.
int largestValue(const TreeItemDescription *description)
{
    // Capped before the conversion, because turning a double beyond the range of int into an int
    // is undefined.
    if (!description->hasValueList())
        return int(std::min(description->max(), double(std::numeric_limits<int>::max())));
    // Starting at the smallest int lets a list of negative entries yield its own largest one. An
    // entry that is no integer counts as 0.
    int largest = std::numeric_limits<int>::min();
    for (const QString &value : description->valueList())
        largest = std::max(largest, value.toInt());
    return largest;
}

// The order that every one of the edges can run; an order item's characteristic is its sibling of the same index.
QVariant orderForEdges(const DevicePreset *preset, const QList<TreeItemAddress> &orders, const QVariant &value)
{
    bool isNumber = false;
    const int order = value.toInt(&isNumber);
    // Something that is not a number cannot be limited here and is handed on unchanged to the
    // ordinary write.
    if (!isNumber)
        return value;
    // Made runnable by one edge, an order stays runnable by those before it.
    int runnable = order;
    for (const TreeItemAddress &edge : orders) {
        const TreeItemAddress characteristic = edge.parent().child(Characteristic, edge.lastIndex());
        if (preset->hasAddress(characteristic))
            runnable = QelAlgo::IirFilter::runnableOrder(runnable, preset->readValue(characteristic).toInt());
    }
    // When no edge changed the order, the caller's own value goes back, so its type stays as it
    // was.
    return runnable == order ? value : QVariant(runnable);
}

// A locked order is one value for edges whose characteristics may differ: it must be one that each of them can run.
QVariant orderForLockedEdges(const DevicePreset *preset, const TreeItemAddress &address, const QVariant &value,
                             const QList<TreeItemAddress> &locks)
{
    QList<TreeItemAddress> edges;
    for (const TreeItemAddress &lock : locks) {
        const TreeItemBatchAddress tied = Zub::lockedItemsAddress(lock, preset);
        // Only an order lock that is switched on and ties this very address contributes edges.
        // With none, the value passes through untouched.
        if (lock.lastTag() == OrderLocked && tied.contains(address) && preset->readValue(lock).toBool())
            edges.append(preset->compileAddrs(tied));
    }
    return edges.isEmpty() ? value : orderForEdges(preset, edges, value);
}

// Built crossover FIRs (algorithm id 2) no longer match settings they were built from.
void markCrossoverFirsStale(DevicePreset *preset, const TreeItemAddress &address, int output)
{
    const QString &tag = address.lastTag();
    // These settings concern more than one output, so the ids are cleared for the whole preset and
    // no output index is needed. None of them lies below a crossover FIR, so the function then
    // ends at the check before the neighbours.
    if (tag == MeasurementMicDistance || tag == XoverType || tag == OverlapActive || tag == OverlapRatio)
        Zub::clearAlgorithmIds(preset);
    else if (output < 0)
        return;
    else if (tag == Active && address.parent().lastTag() == CrossoverFir)
        Zub::clearAlgorithmIdOfOutput(preset, output, true);
    else if (tag != AlgorithmId && (address.contains(CrossoverFir) || tag == PreFirDelay || tag == MeasurementId))
        Zub::clearAlgorithmIdOfOutput(preset, output, false);
    else
        return;
    // An overlap-compensated FIR is designed against its neighbour's crossover too.
    if (tag == AlgorithmId || !address.contains(CrossoverFir))
        return;
    // Both sides of the output are looked at. A neighbour is affected only if the crossover shared
    // with it has overlap compensation on and its index names an existing output; otherwise its
    // FIR does not depend on this one.
    const Zub::OutputLocks locks = Zub::findOutputLocks(preset, output);
    for (const Zub::OutputLocks::Side &side : locks.sides) {
        if (side.lock >= 0 && side.hasNeighbour && side.neighbour >= 0 && side.neighbour < preset->nOutputs()
            && readBoolOrFalse(preset, Zub::lockAddr(side.lock).child(OverlapActive)))
            Zub::clearAlgorithmIdOfOutput(preset, side.neighbour, false);
    }
}

// Runs after the value is stored, so switching the automatic delay on updates all outputs at once.
// The pre-FIR delay itself is not among the triggers, so writing the computed result does not
// start another round.
void updateAutoPreFirDelays(DevicePreset *preset, const TreeItemAddress &address, int output)
{
    if (!readBoolOrFalse(preset, TreeItemAddress {Device, AutoPreDelay}))
        return;
    const QString &tag = address.lastTag();
    // A target delay belongs to one output, but a delay lock may just have copied it to the
    // others, so here too every output is updated.
    if (tag == MeasurementMicDistance || tag == Samplerate || tag == AutoPreDelay || tag == TargetDelay
        || tag == DelayLocked || tag == XoverType || tag == AlgorithmId) {
        for (int k = 0; k < preset->nOutputs(); ++k)
            Zub::updateAutoPreFirDelay(preset, k);
    } else if (output >= 0
               && (tag == MeasurementId
                   || tag == PostFirDelay
                   // The measurement's own delay counts only while the FIR equalises it.
                   || (address.contains(CrossoverFir)
                       && (tag == Taps || tag == Active || tag == EqualizeMeasurement)))) {
        Zub::updateAutoPreFirDelay(preset, output);
    }
}

// Carries out the follow-up writes of a value that is already stored. The same tag can mean
// different things in different places, so the parent decides: IsSpecial below a filter concerns
// its order, below an output what the user may configure.
void writeDependentValues(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value, int output)
{
    const QString &tag = address.lastTag();
    const TreeItemAddress parent = address.parent();
    const QString &parentTag = parent.lastTag();
    if (tag == Order || (tag == IsSpecial && parentTag == Filter)) {
        // A special filter's order is the user's to change up to its maximum; keep the maximum above it.
        const TreeItemAddress maxOrder = parent.child(MaxOrder);
        if (!readBoolOrFalse(preset, parent.child(IsSpecial)) || !preset->hasAddress(maxOrder))
            return;
        const int order = preset->readValue(parent.child(Order)).toInt();
        // Nothing to do while the maximum still covers the order.
        if (preset->readValue(maxOrder).toInt() >= order)
            return;
        // No maximum above the largest listed one exists: the order stops there, as it does for a Bessel filter.
        const int largest = largestValue(preset->itemForAddress(maxOrder)->description());
        // With 8 as the largest listed maximum, order 9 is cut to 8, while order 5 under a maximum
        // of 4 raises that maximum to 6: odd orders are rounded up to the next even maximum.
        if (order > largest)
            preset->writeValue(parent.child(Order), largest);
        else
            preset->writeValue(maxOrder, order + order % 2);
    } else if (tag == MaxOrder) {
        const TreeItemAddress order = parent.child(Order);
        // The opposite direction of the rule above: here the maximum wins. Lowering it to 4 turns
        // an order of 6 into 4, and a filter that is not special keeps its order.
        if (readBoolOrFalse(preset, parent.child(IsSpecial)) && value.toInt() < preset->readValue(order).toInt())
            preset->writeValue(order, value.toInt());
    } else if (tag == Active && parentTag == CrossoverFir) {
        // The output's delay is the sum of its pre-FIR and post-FIR parts, so a pre-FIR delay left
        // behind by a FIR that is now off would go on delaying the output.
        if (!value.toBool() && output >= 0)
            preset->writeValue(outputAddress(output).child(PreFirDelay), 0);
    } else if (tag == IsSpecial && parentTag == Output) {
        // An output that is not user-controllable has nothing the user may configure.
        if (!value.toBool()) {
            for (QLatin1String flag : {IirsConfigurable, LimiterConfigurable}) {
                if (preset->hasAddress(parent.child(flag)))
                    preset->writeValue(parent.child(flag), false);
            }
        }
    } else if (tag == IirsConfigurable && output >= 0) {
        // The output's flag is handed down to all of its equalisers and filters, in both
        // directions: true as well as false. appendOutputReports later compares the same set of
        // flags with it.
        TreeItemBatchAddress flags {Device, Output, output, Eq, Wildcard {}, IsSpecial};
        flags << TreeItemBatchAddress {Device, Output, output, Filter, Wildcard {}, IsSpecial};
        writeValueToAll(preset, flags, value.toBool());
    }
}

// Checks one output without changing it. Most of these checks mirror a rule that writeValue keeps,
// so they find presets whose values came about in another way, for instance by setting items
// directly.
void appendOutputReports(const DevicePreset *preset, int i, QList<PresetErrorReport> *reports)
{
    const TreeItemAddress output = outputAddress(i);
    if (preset->hasAddress(output.child(BandRmslimiter)) && !Zub::checkLimiterConsistency(preset, i))
        reports->append({ZubPresetDescription::InconsistentValues, {output.child(LimiterType)}});

    // Only a project's context knows its measurements.
    const TreeItemAddress measurementId = output.child(MeasurementId);
    const int measurement = preset->readValue(measurementId).toInt();
    if (preset->context()
        && !preset->hasAddress(contextAddress().child(ZubPresetContext::MeasurementDelay, measurement)))
        reports->append({ZubPresetDescription::UnresolvedReference, {measurementId}});

    const TreeItem *item = preset->itemForAddress(output);
    // Compared without rounding: parts of 3 and 4 need a delay of 7, which is what writeValue
    // stores after a change of either part.
    if (item->getChildData(Delay).toInt()
        != item->getChildData(PreFirDelay).toInt() + item->getChildData(PostFirDelay).toInt())
        reports->append({ZubPresetDescription::InconsistentValues, {output.child(Delay)}});

    const bool iirsConfigurable = readBoolOrFalse(preset, output.child(IirsConfigurable));
    // Mirrors writeDependentValues, which withdraws this permission as soon as the output stops
    // being user-controllable.
    if (!readBoolOrFalse(preset, output.child(IsSpecial)) && iirsConfigurable)
        reports->append({ZubPresetDescription::InconsistentValues, {output.child(IsSpecial)}});
    TreeItemBatchAddress specialFlags {Device, Output, i, Eq, Wildcard {}, IsSpecial};
    specialFlags << TreeItemBatchAddress {Device, Output, i, Filter, Wildcard {}, IsSpecial};
    // One flag that matches is enough, so an output gets a single report here however many of its
    // filters disagree.
    if (anyValueMatches(preset, specialFlags, IirConfigurabilityPredicate(iirsConfigurable)))
        reports->append({ZubPresetDescription::InconsistentValues, {output.child(IirsConfigurable)}});

    const int filters = preset->nChildren(output, Filter);
    for (int j = 0; j < filters; ++j) {
        const TreeItemAddress filter = output.child(Filter, j);
        // A filter for which the description knows no maximum has no limit to keep.
        if (!preset->presetDescription()->hasAddress(filter.child(MaxOrder)))
            continue;
        if (readBoolOrFalse(preset, filter.child(IsSpecial))
            && preset->readValue(filter.child(MaxOrder)).toInt() < preset->readValue(filter.child(Order)).toInt())
            reports->append({ZubPresetDescription::InconsistentValues, {filter.child(MaxOrder)}});
    }
}

} // namespace

const TreeItemBatchAddress ZubPresetDescription::Locks = buildLocks();
// The limits of these items depend on other values of the preset, so buildErrorReports compares
// them with recommendedRange, and a value outside is reported as a soft violation.
const TreeItemBatchAddress ZubPresetDescription::SoftRangedItems {Device, Output, Wildcard {}, CrossoverFir,
                                                                  TargetDelay};

ZubPresetDescription::ZubPresetDescription(const QString &resourcePath)
    : PresetDescription(resourcePath)
{
}

ZubPresetDescription::~ZubPresetDescription() = default;

// Returns whether the value itself or a value tied to it by a lock changed. Changes made while
// adapting the structure or by the follow-up steps are not counted in the result.
bool ZubPresetDescription::writeValue(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value) const
{
    const QString &tag = address.lastTag();
    const TreeItemAddress parent = address.parent();
    const QString &parentTag = parent.lastTag();
    // Negative when the address does not lie below an output, which the steps further down test
    // before they use it as an index.
    const int output = address.positionOf(Output);

    // Structure first, so that the locks below see the new layout.
    if (tag == LimiterType)
        Zub::adaptPresetToLimiterType(preset, parent, Zub::writtenInteger(preset, address, value));
    else if (tag == XoverType)
        adaptPresetToXoverType(preset, Zub::XoverType(Zub::writtenInteger(preset, address, value)));
    else if (tag == Inputtype && parentTag == Output)
        Zub::adaptPresetToOutputInputType(preset, output, Zub::writtenInteger(preset, address, value));

    const QList<TreeItemAddress> locks = preset->compileAddrs(Locks);
    // Worked out once, before any copying, so that the tied edges and the written address end up
    // with the same order. Limiting each edge separately could leave different orders under one
    // lock.
    const QVariant stored = tag == Order ? orderForLockedEdges(preset, address, value, locks) : value;

    bool synchronised = false;
    for (const TreeItemAddress &lock : locks) {
        if (syncIfNeeded(preset, address, lock, stored)) {
            synchronised = true;
            // The crossover FIRs were built for the values before.
            Zub::clearAlgorithmIds(preset);
        }
    }

    const bool written = writeValueBelowLinkLevel(preset, address, stored);
    // An active lock ties the written address as well, so the loop above may already have stored
    // the value there, and the write after it then finds nothing left to change. Without the first
    // flag such a write would count as no change and leave the FIRs marked as current.
    const bool changed = synchronised || written;

    if (changed)
        markCrossoverFirsStale(preset, address, output);
    // This step and the next read values back from the preset, so they must follow the write. They
    // also run when nothing changed, so a repeated write applies the dependent rules again.
    updateAutoPreFirDelays(preset, address, output);
    writeDependentValues(preset, address, stored, output);

    if ((tag == PreFirDelay || tag == PostFirDelay) && output >= 0) {
        // The sum as it is: only writes of "delay" itself are made even.
        TreeItem *channel = preset->itemForAddress(outputAddress(output));
        // Set on the item directly, because writeValueBelowLinkLevel would round a sum of 7 up to
        // 8, and appendOutputReports would then report the output as inconsistent.
        channel->setChildDataFromVariant(
            Delay, channel->getChildData(PreFirDelay).toInt() + channel->getChildData(PostFirDelay).toInt());
    }
    return changed;
}

void ZubPresetDescription::resizeChildArray(DevicePreset *preset, const TreeItemAddress &address, const QString &tag,
                                            int n) const
{
    // Without input types (the DSP module) every output crosses over to the next one.
    if (tag == Output && n >= 0 && !hasAddress(TreeItemAddress {Device, Input, 0, Inputtype}))
        rebuildXoverLocks(preset, QVector<int>(n, 0).toList());
    PresetDescription::resizeChildArray(preset, address, tag, n);
}

void ZubPresetDescription::adaptPresetToXoverType(DevicePreset *preset, Zub::XoverType type) const
{
    const bool fir = type == Zub::XoverFirWithoutCompensation || type == Zub::XoverFirWithCompensation;
    // A number that is none of the four known types adapts nothing; writeValue still goes on to
    // handle the write itself.
    if (!fir && type != Zub::XoverOff && type != Zub::XoverIir)
        return;
    TreeItem *device = preset->itemForAddress(deviceAddress());
    const int outputs = device->childCountByXmlTag(Output);
    for (int k = 0; k < outputs; ++k) {
        const TreeItemAddress channel = outputAddress(k);
        const TreeItemAddress crossoverFir = channel.child(CrossoverFir);
        // Written through the preset, unlike the filter flags below, which are set on their items
        // directly and so bypass the rules of writeValue.
        preset->writeValue(crossoverFir.child(Active), fir);
        // An IIR crossover is made by the output's own filters, so these and the permission to
        // configure them stay as they are.
        if (type == Zub::XoverIir)
            continue;

        // The IIR filters are no crossover here; the user may not configure them either.
        const TreeItemAddress iirsConfigurable = channel.child(IirsConfigurable);
        if (preset->hasAddress(iirsConfigurable))
            preset->writeValue(iirsConfigurable, false);
        const QList<TreeItem *> filters = preset->itemForAddress(channel)->childrenByXmlTag(Filter);
        for (TreeItem *filter : filters)
            filter->setChildDataFromVariant(Active, false);
        if (!fir)
            continue;

        TreeItem *firItem = preset->itemForAddress(crossoverFir);
        firItem->setChildDataFromVariant(IrWindowing, true);
        // Only the compensating type equalises the measurement. This flag also decides whether
        // recommendedLatencyRange narrows the target delay at all.
        firItem->setChildDataFromVariant(EqualizeMeasurement, type == Zub::XoverFirWithCompensation);
        // FIR crossovers are designed for one target level and delay across the outputs.
        device->setChildDataFromVariant(SplLocked, true);
        device->setChildDataFromVariant(DelayLocked, true);
        for (QLatin1String target : {TargetSpl, TargetDelay}) {
            // Setting the lock flags on the items directly does not trigger the copying in
            // syncIfNeeded, so the first output's targets are spread to all outputs here.
            // Otherwise the locks would be on over differing values.
            const QVariant first = preset->readValue(outputAddress(0).child(CrossoverFir).child(target));
            preset->writeValuesRaw(TreeItemBatchAddress {Device, Output, Wildcard {}, CrossoverFir, target}, first);
        }
    }
}

QList<PresetErrorReport> ZubPresetDescription::buildErrorReports(const DevicePreset *preset) const
{
    QList<PresetErrorReport> reports = PresetDescription::buildErrorReports(preset);
    if (!Zub::checkXoverConsistency(preset))
        reports.append({InconsistentValues, {TreeItemAddress {Device, XoverType}}});

    const int outputs = preset->nOutputs();
    for (int i = 0; i < outputs; ++i)
        appendOutputReports(preset, i, &reports);

    reports.append(Zub::inputTypeErrorReports(preset));

    // -1 stands for no output.
    QList<TreeItem *> maps
        = preset->itemsForAddress(TreeItemBatchAddress {Device, XoverLock, Wildcard {}, OutputMap, Wildcard {}});
    maps.append(preset->itemsForAddress(TreeItemBatchAddress {Device, OutputMap, Wildcard {}}));
    for (const TreeItem *map : qAsConst(maps)) {
        // An index equal to the number of outputs is already outside: with 4 outputs, 4 is
        // reported, while 3 and -1 pass.
        if (map->data().toInt() >= outputs)
            reports.append({UnresolvedReference, {preset->addressForItem(map)}});
    }

    const QList<TreeItem *> xoverLocks = preset->itemsForAddress(TreeItemBatchAddress {Device, XoverLock, Wildcard {}});
    for (int k = 0; k < xoverLocks.size(); ++k) {
        // A crossover needs two different outputs. A lock whose two maps are both -1 is equal too
        // and is reported as well.
        if (xoverLocks.at(k)->child(OutputMap, 0)->data().toInt()
            == xoverLocks.at(k)->child(OutputMap, 1)->data().toInt())
            reports.append({InconsistentValues, {TreeItemAddress {Device, XoverLock, k}}});
    }

    reports.append(Zub::lockErrorReports(preset));

    const QList<TreeItemAddress> softRanged = preset->compileAddrs(SoftRangedItems);
    for (const TreeItemAddress &address : softRanged) {
        // Both ends belong to the range. Locked delays can leave it empty, with the first bound
        // above the second, and then whatever value is stored gets reported.
        const QPair<double, double> range = preset->recommendedRange(address);
        const double value = preset->readValue(address).toDouble();
        if (value < range.first || value > range.second)
            reports.append({SoftRangeViolation, {address}});
    }

    reports.append(Zub::characteristicErrorReports(preset));
    return reports;
}

// Starts from the general range of the item and only narrows it, by what the other values of the
// preset leave possible.
QPair<double, double> ZubPresetDescription::recommendedRange(const DevicePreset *preset,
                                                             const TreeItemAddress &address) const
{
    QPair<double, double> range = PresetDescription::recommendedRange(preset, address);
    const QString &tag = address.lastTag();
    if (tag == TargetDelay) {
        // Locked target delays are one value, which every output's FIR must be able to realise.
        QList<int> outputs;
        if (readBoolOrFalse(preset, TreeItemAddress {Device, DelayLocked})) {
            for (int k = 0; k < preset->nOutputs(); ++k)
                outputs.append(k);
        } else {
            outputs.append(address.positionOf(Output));
        }
        for (int k : qAsConst(outputs)) {
            const QPair<double, double> latency = recommendedLatencyRange(preset, k);
            // Keeps the overlap of all windows: 2 to 10 and 4 to 12 leave 4 to 10. If two windows
            // do not meet, the lower bound ends up above the upper one.
            range.first = std::max(range.first, latency.first);
            range.second = std::min(range.second, latency.second);
        }
    } else if (tag == PreFirDelay || tag == PostFirDelay) {
        // The two parts share one output delay.
        const QLatin1String other = tag == PreFirDelay ? PostFirDelay : PreFirDelay;
        // With a longest delay of 100 and 30 already used by the other part, 70 remain for this
        // one.
        range.second -= preset->readValue(address.parent().child(other)).toInt();
    }
    return range;
}

// Gives the span of target delays, in milliseconds, that the output's crossover FIR can reach. The
// lower bound comes from the measured delay, the upper one from the length of the FIR, and the
// pre-FIR delay is added according to who controls it.
QPair<double, double> ZubPresetDescription::recommendedLatencyRange(const DevicePreset *preset, int output) const
{
    const TreeItemAddress channel = outputAddress(output);
    const TreeItemAddress fir = channel.child(CrossoverFir);
    const int measurement = preset->readValue(channel.child(MeasurementId)).toInt();
    // Without a measurement that an active FIR equalises, the window is left open at the top, so
    // it does not tighten the upper bound that recommendedRange collects from other outputs.
    if (!(measurement > 0 && preset->readValue(fir.child(EqualizeMeasurement)).toBool()
          && preset->readValue(fir.child(Active)).toBool()))
        return {0.0, std::numeric_limits<double>::max()};

    double low = 0.0;
    const TreeItemAddress measurementDelay = contextAddress().child(ZubPresetContext::MeasurementDelay, measurement);
    if (preset->hasAddress(measurementDelay)) {
        const double distance = preset->readValue(TreeItemAddress {Device, MeasurementMicDistance}).toDouble();
        // The time sound needs from the loudspeaker to the microphone is part of the measured
        // delay and is taken off. If SpeedOfSound were 340, a distance of 3.4 would take off 10
        // ms. With an unknown measurement the bound stays 0.
        low = preset->readValue(measurementDelay).toDouble() - distance / Zub::SpeedOfSound * 1000.0;
    }
    const double taps = preset->readValue(fir.child(Taps)).toDouble();
    double delay = 0.0;
    if (preset->readValue(TreeItemAddress {Device, AutoPreDelay}).toBool()) {
        // The pre-FIR delay will be whatever the target needs, up to what the post-FIR delay leaves of the longest.
        delay = std::max(
            preset->itemDescriptionByTag(Delay)->max() - preset->readValue(channel.child(PostFirDelay)).toInt(), 0.0);
    } else {
        // The FIR's peak comes after the pre-FIR delay only; the post-FIR delay of the output's delay follows it.
        delay = preset->readValue(channel.child(PreFirDelay)).toInt();
        // A fixed pre-FIR delay shifts both bounds, whereas an automatic one only extends the
        // upper one, since it may also be 0. If DelayCountRate were 48000, a delay of 480 with
        // 4800 taps would raise the lower bound by 10 ms and put the upper one at 110 ms.
        low += delay / Zub::DelayCountRate * 1000.0;
    }
    return {low, (taps + delay) / Zub::DelayCountRate * 1000.0};
}

// Names the items whose recommendedRange may move when the given address changes. It mirrors the
// values read there and in recommendedLatencyRange, so a new input to those calculations needs its
// tag here, or its change would go unannounced.
TreeItemBatchAddress ZubPresetDescription::affectedRanges(const TreeItemAddress &address) const
{
    TreeItemBatchAddress affected;
    const QString &tag = address.lastTag();
    if (tag == MeasurementMicDistance || tag == AutoPreDelay || tag == Samplerate || tag == DelayLocked)
        affected << TreeItemBatchAddress {Device, Output, Wildcard {}, CrossoverFir, TargetDelay};
    // Switching an output's FIR on or off opens or closes its latency window. Locked target delays share the
    // windows of all outputs, and whether they are locked is not known here: every output's range is named.
    if (address.contains(Output)
        && (tag == MeasurementId || tag == EqualizeMeasurement || tag == Delay || tag == PreFirDelay || tag == Taps
            || (tag == Active && address.contains(CrossoverFir))))
        affected << TreeItemBatchAddress {Device, Output, Wildcard {}, CrossoverFir, TargetDelay};
    if (tag == PreFirDelay) {
        affected << address.parent().child(PostFirDelay);
    } else if (tag == PostFirDelay) {
        affected << address.parent().child(PreFirDelay);
        // It bounds the automatic pre-FIR delay, and so the target delays (locked ones share every output's bound).
        affected << TreeItemBatchAddress {Device, Output, Wildcard {}, CrossoverFir, TargetDelay};
    }
    return affected;
}

// Handles two events for one lock: the lock being switched on, which evens out the tied items, and
// a tied item being written while the lock is on, which passes the value to the rest. Any other
// write, including switching the lock off, copies nothing. The result tells whether a tied value
// changed.
bool ZubPresetDescription::syncIfNeeded(DevicePreset *preset, const TreeItemAddress &address,
                                        const TreeItemAddress &lock, const QVariant &value) const
{
    const TreeItemBatchAddress tied = Zub::lockedItemsAddress(lock, preset);
    if (address == lock && value.toBool()) {
        const QList<TreeItemAddress> tiedAddresses = preset->compileAddrs(tied);
        const QList<Zub::LockPrecondition> preconditions = Zub::lockPreconditions(lock, preset);
        // A precondition on an output that does not exist cannot be made to hold; the lock check reports it.
        for (const Zub::LockPrecondition &condition : preconditions) {
            // The output's built FIR was designed for the value before.
            if (preset->hasAddress(condition.first)
                && writeValueBelowLinkLevel(preset, condition.first, condition.second))
                Zub::clearAlgorithmIdOfOutput(preset, condition.first.positionOf(Output), false);
        }
        // Nothing tied, nothing to copy.
        if (tiedAddresses.isEmpty())
            return false;
        // The first tied item sets the value for all: switching a lock on over 24 and 48 makes
        // both 24. An order is first brought to one that every edge can run.
        QVariant first = preset->readValue(tiedAddresses.first());
        if (lock.lastTag() == OrderLocked)
            first = orderForEdges(preset, tiedAddresses, first);
        return writeValuesBelowLinkLevel(preset, tied, first);
    }
    if (tied.contains(address))
        return preset->readValue(lock).toBool() && writeValuesBelowLinkLevel(preset, tied, value);
    return false;
}

// Stores one value without looking at the locks, while still keeping the rules that concern a
// single item. Both the copying in syncIfNeeded and the final step of writeValue end here, so tied
// items are subject to the same rules as the written one.
bool ZubPresetDescription::writeValueBelowLinkLevel(DevicePreset *preset, const TreeItemAddress &address,
                                                    const QVariant &value) const
{
    const QString &tag = address.lastTag();
    if (tag == Characteristic) {
        const TreeItemAddress order = address.parent().child(Order, address.lastIndex());
        if (preset->hasAddress(order)) {
            // The new characteristic is taken from the value being written, because the preset
            // still holds the old one at this point. The order of the same edge is adapted first,
            // so the new characteristic is never stored next to an order it cannot run.
            const int characteristic = Zub::writtenInteger(preset, address, value);
            const int n = preset->readValue(order).toInt();
            const int runnable = QelAlgo::IirFilter::runnableOrder(n, characteristic);
            if (runnable != n)
                preset->writeValue(order, runnable);
        }
    }

    QVariant stored = value;
    if (tag == Taps || tag == Delay) {
        const int n = value.toInt();
        // Taps and delay are kept even by rounding up: 7 becomes 8, and 8 stays. The test is
        // against 0 because the remainder of a negative odd number is -1.
        if (n % 2 != 0)
            stored = n + 1;
    }
    return PresetDescription::writeValue(preset, address, stored);
}

bool ZubPresetDescription::writeValuesBelowLinkLevel(DevicePreset *preset, const TreeItemBatchAddress &addresses,
                                                     const QVariant &value) const
{
    bool changed = false;
    const QList<TreeItemAddress> compiled = preset->compileAddrs(addresses);
    for (const TreeItemAddress &address : compiled) {
        // The write comes first in the condition, so every address is written even after an
        // earlier one has already changed.
        if (writeValueBelowLinkLevel(preset, address, value))
            changed = true;
    }
    return changed;
}

// Gives one number per matching item, in the order in which the items are found, so positions in
// the result correspond to items. An address that matches nothing gives an empty vector.
QVector<int> readIntValues(const DevicePreset *preset, const TreeItemBatchAddress &address)
{
    const QList<TreeItem *> items = preset->itemsForAddress(address);
    QVector<int> values;
    values.reserve(items.size());
    // toInt gives 0 for a value that does not convert.
    for (const TreeItem *item : items)
        values.append(DevicePreset::itemValue(item).toInt());
    return values;
}

void writeValueToAll(DevicePreset *preset, const TreeItemBatchAddress &address, const QVariant &value)
{
    // Expanded once: the rules of one write may change what the batch address would match.
    const QList<TreeItemAddress> addresses = preset->compileAddrs(address);
    for (const TreeItemAddress &a : addresses)
        preset->writeValue(a, value);
}

// Stops at the first match. An address without items gives false, so a report based on this needs
// no separate check for presence.
bool anyValueMatches(const DevicePreset *preset, const TreeItemBatchAddress &address,
                     std::function<bool(QVariant)> predicate)
{
    const QVariantList values = readValues(preset, address);
    for (const QVariant &value : values) {
        if (predicate(value))
            return true;
    }
    return false;
}

namespace {

// The order of the two counts: a lock over outputs 0 and 1 does not equal the pair 1 and 0.
// rebuildXoverLocks forms its pairs with the lower output first.
QPair<int, int> outputMapsOf(const TreeItem *lock)
{
    return {lock->child(OutputMap, 0)->data().toInt(), lock->child(OutputMap, 1)->data().toInt()};
}

// The pairs of outputs whose crossover has overlap compensation, each with its ratio, in ascending order.
QList<QPair<QPair<int, int>, double>> compensatedXoverPairs(const DevicePreset *preset)
{
    QList<QPair<QPair<int, int>, double>> pairs;
    for (const TreeItem *lock : preset->deviceItem()->childrenByXmlTag(XoverLock)) {
        if (lock->getChildData(OverlapActive).toBool())
            pairs.append({outputMapsOf(lock), lock->getChildData(OverlapRatio).toDouble()});
    }
    // Sorted so that two results can be compared directly: locks that merely changed places then
    // make no difference.
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

} // namespace

// Reorders the children of one tag so that each stands at the position it belongs to, without
// creating or deleting any. Children with no position of their own fill the gaps in their old
// order, and the rest go to the end. With A, B and C and two positions, where only B belongs at 0,
// the result is B, A, C.
void placeChildrenByPosition(TreeItem *parent, const QString &tag, int positions,
                             const std::function<bool(const TreeItem *, int)> &belongsAt)
{
    const QList<TreeItem *> items = parent->childrenByXmlTag(tag);
    QList<TreeItem *> ordered;
    QList<TreeItem *> spare = items;
    for (int position = 0; position < positions; ++position) {
        const auto own
            = std::find_if(spare.begin(), spare.end(), [&](const TreeItem *item) { return belongsAt(item, position); });
        if (own == spare.end()) {
            // The gap is held open for now, because a later position may still claim one of the
            // spare children as its own.
            ordered.append(nullptr);
        } else {
            ordered.append(*own);
            spare.erase(own);
        }
    }
    for (TreeItem *&slot : ordered) {
        if (!slot && !spare.isEmpty())
            slot = spare.takeFirst();
    }
    ordered.append(spare);
    if (ordered == items)
        return;
    // The child after the last one of this tag is not itself moved, so it stays a fixed mark while
    // the others are inserted at it one after another in their new order.
    TreeItem *after = parent->child(parent->childItems().indexOf(items.last()) + 1);
    for (TreeItem *item : qAsConst(ordered)) {
        // With more positions than children some gaps stay empty, and those are skipped.
        if (item)
            parent->insertChild(item, after);
    }
}

void rebuildXoverLocks(DevicePreset *preset, QList<int> inputTypes)
{
    // Each output that is not off pairs with the next output of its type.
    QList<QPair<int, int>> pairs;
    for (int i = 0; i < inputTypes.size(); ++i) {
        const int type = inputTypes.at(i);
        // The search starts behind the output itself, so each pair is found once, with the lower
        // index first. Types X, Y, X, Off, Y give the pairs 0-2 and 1-4; the last output of a type
        // finds no partner and starts no pair.
        const int partner = type == Zub::Off ? -1 : inputTypes.indexOf(type, i + 1);
        if (partner >= 0)
            pairs.append({i, partner});
    }

    // Taken before any lock is moved, removed or given other outputs, since the comparison at the
    // end needs the state the FIRs were designed for.
    const auto compensatedBefore = compensatedXoverPairs(preset);

    // Grown first: a count the description refuses throws before anything changed.
    const TreeItemAddress device {Device};
    const int before = preset->nChildren(device, XoverLock);
    if (pairs.size() > before)
        preset->setNChildren(device, XoverLock, pairs.size());
    // A crossover that stays keeps its own lock, with its flags and overlap settings.
    placeChildrenByPosition(preset->deviceItem(), XoverLock, pairs.size(),
                            [&pairs](const TreeItem *lock, int k) { return outputMapsOf(lock) == pairs.at(k); });
    // Shrinking waits until the locks are in place. The surplus ones then stand at the end,
    // whereas cutting earlier could remove the lock of a crossover that stays.
    if (pairs.size() <= before)
        preset->setNChildren(device, XoverLock, pairs.size());

    const QList<TreeItem *> locks = preset->itemsForAddress(TreeItemBatchAddress {Device, XoverLock, Wildcard {}});
    for (int j = 0; j < locks.size() && j < pairs.size(); ++j) {
        // A lock that filled a gap keeps its flags and overlap settings but is given another pair
        // of outputs here. If its compensation is on, the comparison below notices the new pair.
        locks.at(j)->child(OutputMap, 0)->setDataFromVariant(pairs.at(j).first);
        locks.at(j)->child(OutputMap, 1)->setDataFromVariant(pairs.at(j).second);
    }

    // A built FIR of a compensated crossover was designed against the other output of its pair; a compensation that
    // went, came or now ties other outputs needs new designs, as a change of the compensation itself does.
    if (compensatedXoverPairs(preset) != compensatedBefore)
        Zub::clearAlgorithmIds(preset);
}

// Addresses the two edges that meet at a crossover: index 1 of the first output and index 0 of the
// second. For outputs 0 and 1 these are item 1 of output 0 and item 0 of output 1, so swapping the
// arguments would name the two outer edges instead.
TreeItemBatchAddress xoverPairAddress(const QString &tag, int m0, int m1)
{
    TreeItemBatchAddress address {Device, Output, m0, CrossoverFir, tag, 1};
    address << TreeItemAddress {Device, Output, m1, CrossoverFir, tag, 0};
    return address;
}
