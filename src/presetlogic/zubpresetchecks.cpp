/*
 * Compares a preset with the settings it claims to follow: its crossover type, an output's limiter
 * type, the input types and the amplifier characteristic from its context. The first two checks
 * answer yes or no, while the other two collect reports that carry the addresses concerned. The
 * input check reduces inputs and outputs to sets of type numbers and reports the differences
 * between them. The checks share no state and can run in any order.
 */
#include "zubpresetchecks.h"

#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/treeitem.h"
#include "preset/treeitemhelper.h"
#include "preset/tuvtags.h"
#include "presetlogic/amplifiercharacteristic.h"
#include "presetlogic/resourcechecker.h"
#include "presetlogic/zubhardwareinput.h"
#include "presetlogic/zubpresetcontext.h"
#include "presetlogic/zubpresetdescription.h"
#include "presetlogic/zubpresethelper.h"

#include <QDebug>
#include <QSet>

#include <algorithm>

namespace Zub {

namespace {

using namespace TuvTags;
using Wildcard = TreeItemBatchAddress::Wildcard;

bool isActive(const TreeItem *item)
{
    return item->getChildData(Active).toBool();
}

// A band limiter's band filter.
bool isBandActive(const TreeItem *limiter)
{
    return isActive(limiter->child(Eq, 0));
}

bool childOrFalse(const TreeItem *item, QLatin1String tag)
{
    return item->hasChild(tag) && item->getChildData(tag).toBool();
}

bool fitsXoverType(const TreeItem *device, const TreeItem *output, int type)
{
    const TreeItem *fir = output->child(CrossoverFir, 0);
    // A missing IirsConfigurable counts as false, so such an output is judged by its Filter
    // children alone.
    const bool iirsFree
        = !childOrFalse(output, IirsConfigurable) && TreeItemHelper::noneActive(output->childrenByXmlTag(Filter));
    switch (type) {
    case XoverOff:
        return !isActive(fir) && iirsFree;
    case XoverFirWithoutCompensation:
    case XoverFirWithCompensation:
        // The two FIR types differ just in EqualizeMeasurement, which must be true for the
        // compensated type and false for the other. Both lock flags sit on the device, so one
        // cleared lock makes all outputs fail.
        return isActive(fir) && fir->getChildData(IrWindowing).toBool()
            && fir->getChildData(EqualizeMeasurement).toBool() == (type == XoverFirWithCompensation)
            && device->getChildData(DelayLocked).toBool() && device->getChildData(SplLocked).toBool() && iirsFree;
    case XoverIir:
        return !isActive(fir);
    // checkXoverConsistency has already refused numbers out of range, so XoverCustom arrives here
    // and accepts any output.
    default:
        return true;
    }
}

QList<int> sorted(const QSet<int> &set)
{
    // QSet iterates in no defined order; sorting gives the reports a stable one.
    QList<int> list = set.values();
    std::sort(list.begin(), list.end());
    return list;
}

QSet<int> requiredInputs(int outputType)
{
    QSet<int> inputs;
    const QSet<HardwareInput> required = inputItypesRequiredByOutputItype(HardwareInput(outputType));
    for (HardwareInput input : required)
        inputs.insert(int(input));
    return inputs;
}

PresetErrorReport characteristicReport(qint32 kind, const TreeItemAddress &address)
{
    return PresetErrorReport {kind, {ZubPresetContext::keyAddress(ZubPresetContext::Characteristic), address}};
}

bool equalsOnDevice(const TreeItem *item, double value)
{
    return item->valueEquals(value);
}

} // namespace

bool checkXoverConsistency(const DevicePreset *preset)
{
    const int type = preset->readValue(TreeItemAddress {Device, TuvTags::XoverType}).toInt();
    // Relies on XoverOff being the lowest and XoverCustom the highest type number; a new type
    // outside that span would be refused.
    if (type < XoverOff || type > XoverCustom) {
        qCritical() << "Unknown xoverType" << type;
        return false;
    }
    const TreeItem *device = preset->deviceItem();
    const QList<TreeItem *> outputs = device->childrenByXmlTag(Output);
    return std::all_of(outputs.cbegin(), outputs.cend(),
                       [device, type](const TreeItem *output) { return fitsXoverType(device, output, type); });
}

bool checkLimiterConsistency(const DevicePreset *preset, int output)
{
    const TreeItem *item = preset->outputItem(output);
    const int type = preset->readValue(outputAddress(output).child(TuvTags::LimiterType)).toInt();
    const QList<TreeItem *> limiters = item->childrenByXmlTag(BandRmslimiter) + item->childrenByXmlTag(BandPeaklimiter);
    switch (type) {
    case LimiterSimple: {
        const TreeItem *peak0 = item->child(BandPeaklimiter, 0);
        const TreeItem *rms0 = item->child(BandRmslimiter, 0);
        // The first peak and the first RMS limiter must be active with their band filters
        // inactive, and the second of each kind must be inactive.
        return isActive(peak0) && !isBandActive(peak0) && isActive(rms0) && !isBandActive(rms0)
            && !isActive(item->child(BandPeaklimiter, 1)) && !isActive(item->child(BandRmslimiter, 1));
    }
    case LimiterTwoBand:
        return std::all_of(limiters.cbegin(), limiters.cend(),
                           [](const TreeItem *limiter) { return isActive(limiter) && isBandActive(limiter); });
    case LimiterCustom:
        return true;
    case LimiterOff:
        // Band filters are not looked at here, so one may stay active inside an inactive limiter.
        return std::none_of(limiters.cbegin(), limiters.cend(), isActive);
    default:
        qCritical() << "Unknown limiterType" << type;
        return false;
    }
}

QList<PresetErrorReport> inputTypeErrorReports(const DevicePreset *preset)
{
    const QVector<int> inputs = readIntValues(preset, TreeItemBatchAddress {Device, Input, Wildcard {}, Inputtype});
    const QVector<int> outputs = readIntValues(preset, TreeItemBatchAddress {Device, Output, Wildcard {}, Inputtype});
    QList<PresetErrorReport> reports;

    const TreeItemAddress availableAddress = ZubPresetContext::keyAddress(ZubPresetContext::AvailableInputs);
    // Without a context that knows the device type nothing is known to be missing.
    if (preset->hasAddress(availableAddress)) {
        const QList<HardwareInput> available = preset->readValue(availableAddress).value<QList<HardwareInput>>();
        for (int k = 0; k < outputs.size(); ++k) {
            if (!available.contains(HardwareInput(outputs.at(k))))
                reports.append({ZubPresetDescription::InconsistentValues,
                                {availableAddress, TreeItemAddress {Device, Output, k, Inputtype}}});
        }
    }

    QSet<int> provided;
    for (int j = 0; j < inputs.size(); ++j) {
        // The first input of a type passes and the later ones are reported: types 7, 7 name input
        // 1.
        if (provided.contains(inputs.at(j)))
            reports.append({ZubPresetDescription::InconsistentValues, {TreeItemAddress {Device, Input, j}}});
        provided.insert(inputs.at(j));
    }

    QSet<int> required;
    for (int type : outputs)
        required.unite(requiredInputs(type));
    // An input set to Off or to a sum lands here as unneeded, because requiredInputs returns
    // neither: Off needs nothing and a sum is replaced by its parts.
    for (int type : sorted(provided - required)) {
        reports.append({ZubPresetDescription::InconsistentValues,
                        {TreeItemAddress {Device, Input, inputs.indexOf(type), Inputtype}}});
    }
    for (int type : sorted(required - provided)) {
        const QSet<HardwareInput> needing = outputItypesRequiringInputItype(HardwareInput(type));
        // The search always finds an output: a type gets into required through an output of that
        // type or of its sum, and needing holds both. With input 7 and outputs 16 and 9, type 8 is
        // missing, needing is {8, 9} and output 1 is named.
        const auto first = std::find_if(outputs.cbegin(), outputs.cend(),
                                        [&needing](int output) { return needing.contains(HardwareInput(output)); });
        reports.append({ZubPresetDescription::InconsistentValues,
                        {TreeItemAddress {Device, Output, int(first - outputs.cbegin()), Inputtype}}});
    }
    return reports;
}

QList<PresetErrorReport> characteristicErrorReports(const DevicePreset *preset)
{
    const AmplifierCharacteristic *characteristic = amplifierCharacteristicOf(preset);
    if (!characteristic)
        return {};
    QList<PresetErrorReport> reports;

    const TreeItemAddress hardwareOutputs {Device, Hardwareoutput};
    const QVector<HwOutRoute> routing = characteristic->hwOutRouting();
    if (!routing.isEmpty()) {
        const QVector<int> maps
            = readIntValues(preset, TreeItemBatchAddress {Device, Hardwareoutput, Wildcard {}, OutputMap});
        const QVector<bool> inversions
            = readBoolValues(preset, TreeItemBatchAddress {Device, Hardwareoutput, Wildcard {}, PhaseInversion});
        // The sizes are compared before the loop indexes the lists; a difference gives one report
        // for the hardware outputs as a whole.
        if (maps.size() != routing.size() || inversions.size() != routing.size()) {
            reports.append(characteristicReport(ZubPresetDescription::CharacteristicMismatch, hardwareOutputs));
        } else {
            for (int h = 0; h < routing.size(); ++h) {
                if (routing.at(h).outputMap != maps.at(h) || routing.at(h).phaseInversion != inversions.at(h))
                    reports.append(characteristicReport(ZubPresetDescription::InconsistentValues,
                                                        TreeItemAddress {Device, Hardwareoutput, h}));
            }
        }
    } else if (preset->presetDescription()->hasAddress(hardwareOutputs)
               && preset->presetDescription()->nMaxChildren(Device, Hardwareoutput)
                   != preset->nChildren(deviceAddress(), Hardwareoutput)) {
        // Without a routing to compare, the count decides: if the description has hardware
        // outputs, the preset must hold the maximum number of them.
        reports.append(characteristicReport(ZubPresetDescription::CharacteristicMismatch, hardwareOutputs));
    }

    const int real = nRealOutputs(preset);
    // The developer adds and removes the DSP module's outputs: it may use fewer than it has converters.
    const bool fewerOutputsAllowed = preset->presetTypeId() == ResourceChecker::DspModulePresetType;
    // With 4 outputs in the characteristic, 3 real ones pass for a DSP module preset and fail for
    // other presets, while 5 fail for both.
    const bool outputsMatch
        = fewerOutputsAllowed ? real <= characteristic->nOutputs() : real == characteristic->nOutputs();
    // The loop below pairs real output i with output i of the characteristic, so a wrong count
    // ends the check instead of adding reports about pairs that do not belong together. A user DAC
    // is exempt from the count.
    if (!outputsMatch && !characteristic->isUserDac()) {
        reports.append(characteristicReport(ZubPresetDescription::CharacteristicMismatch, outputAddress(0)));
        return reports;
    }
    const int below = nVirtualOutputsBelow(preset);
    for (int i = 0; i < real; ++i) {
        // Real outputs follow the virtual ones counted in below, whereas the characteristic counts
        // from 0. With below 2 and real 4, preset outputs 2 to 5 are compared with 0 to 3.
        const TreeItemAddress out = outputAddress(below + i);
        const TreeItem *item = preset->itemForAddress(out);
        const double impedance = item->getChildData(Impedance).toDouble();
        if (!characteristic->isUserAmp()) {
            // A load that is not a number is no allowed load either.
            if (!(characteristic->minImpedance(i) <= impedance))
                reports.append(characteristicReport(ZubPresetDescription::InconsistentValues, out.child(Impedance)));
            // The expected power is looked up for the preset's own impedance, so changing the load
            // alone can turn Maxw into a mismatch.
            if (!equalsOnDevice(item->child(Maxw, 0), characteristic->power(i, impedance)))
                reports.append(characteristicReport(ZubPresetDescription::InconsistentValues, out.child(Maxw)));
            if (!equalsOnDevice(item->child(Extgain, 0), characteristic->voltageGain_dB(i)))
                reports.append(characteristicReport(ZubPresetDescription::InconsistentValues, out.child(Extgain)));
        }
        // Separate from the user amplifier test above, so a user amplifier still has its voltage
        // checked unless the DAC is a user one too. hasChild comes before the read because an
        // output may lack Maxv.
        if (!characteristic->isUserDac() && item->hasChild(Maxv)
            && !equalsOnDevice(item->child(Maxv, 0), characteristic->maxV(i)))
            reports.append(characteristicReport(ZubPresetDescription::InconsistentValues, out.child(Maxv)));
    }
    return reports;
}

} // namespace Zub
