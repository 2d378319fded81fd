#include "zubpresetrepair.h"

#include "preset/devicepreset.h"
#include "preset/floatvector.h"
#include "preset/treeitem.h"
#include "preset/treeitembatchaddress.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"
#include "presetlogic/amplifiercharacteristic.h"
#include "presetlogic/zubhardwareinput.h"
#include "presetlogic/zubpresetcontext.h"
#include "presetlogic/zubpresetdescription.h"
#include "presetlogic/zubpresethelper.h"
#include "presetlogic/zubpresetrules.h"

#include <QDebug>

#include <cmath>

namespace Zub {

namespace {

using namespace TuvTags;

// False only for an address whose tag has no description; a value found in range counts as handled.
bool fixHardRangeViolation(DevicePreset *preset, const TreeItemAddress &address)
{
    const TreeItemDescription *description = preset->itemDescriptionByTag(address.lastTag());
    if (!description)
        return false;
    if (description->qType() == FloatVector::metaTypeId()) {
        // Stored coefficients are not clamped into shape: they are dropped, and a FIR built from the output's
        // settings is designed anew in their place.
        qWarning() << "A coefficient of" << address.toString() << "is not a number. Repairing with none, to be"
                   << "designed anew";
        preset->writeValue(address, description->defaultValue());
        const int output = address.positionOf(Output);
        if (output >= 0 && preset->hasAddress(outputAddress(output).child(CrossoverFir).child(AlgorithmId)))
            clearAlgorithmIdOfOutput(preset, output, false);
        return true;
    }
    const double value = preset->readValue(address).toDouble();
    if (std::isnan(value) && !description->hasValueList()) {
        // No end of the range is nearer than the other: the item starts again from its default.
        qWarning() << "Value" << address.toString() << "is not a number. Repairing with its default"
                   << description->defaultValue();
        preset->writeValue(address, description->defaultValue());
    } else if (value > description->max()) {
        qWarning() << "Value" << address.toString() << "to high:" << value << ", max =" << description->max()
                   << ". Repairing.";
        preset->writeValue(address, description->max());
    } else if (value < description->min()) {
        qWarning() << "Value" << address.toString() << "to low:" << value << ", min =" << description->min()
                   << ". Repairing.";
        preset->writeValue(address, description->min());
    } else {
        qWarning() << "Despite error report," << address.toString() << "=" << value << "is in proper range";
    }
    return true;
}

// The characteristic's position of the output named by the address, when the characteristic has that output.
bool characteristicPosition(const DevicePreset *preset, const AmplifierCharacteristic *characteristic,
                            const TreeItemAddress &address, int *position)
{
    if (!characteristic)
        return false;
    *position = address.positionOf(Output) - nVirtualOutputsBelow(preset);
    return address.positionOf(Output) >= 0 && *position >= 0 && *position < characteristic->nOutputs();
}

bool fixPresetDeviceCharacteristicInconsistency(DevicePreset *preset, const TreeItemAddress &address)
{
    const QString &tag = address.lastTag();
    if (tag == Hardwareoutput) {
        configureHardwareOutputs(preset);
        return true;
    }
    if (tag != Impedance && tag != Maxw && tag != Extgain && tag != Maxv)
        return false;
    const AmplifierCharacteristic *characteristic = amplifierCharacteristicOf(preset);
    int i = 0;
    if (!characteristicPosition(preset, characteristic, address, &i) || !preset->hasAddress(address))
        return false;
    TreeItem *item = preset->itemForAddress(address);
    if (tag == Impedance) {
        const double value = preset->readValue(address).toDouble();
        if (value < characteristic->minImpedance(i)) {
            item->setDataFromVariant(characteristic->minImpedance(i));
            // The power may have matched the old load, and then it is not reported on its own.
            const TreeItemAddress maxw = address.parent().child(Maxw);
            if (preset->hasAddress(maxw))
                preset->itemForAddress(maxw)->setDataFromVariant(
                    characteristic->power(i, characteristic->minImpedance(i)));
            return true;
        }
        qWarning() << "Got an error report about" << address.toString() << ", but it seems to be fine:" << value << ">"
                   << characteristic->minImpedance(i);
        return false;
    }
    if (tag == Maxw) {
        const double impedance = preset->readValue(address.parent().child(Impedance)).toDouble();
        item->setDataFromVariant(characteristic->power(i, impedance));
    } else if (tag == Extgain) {
        item->setDataFromVariant(characteristic->voltageGain_dB(i));
    } else {
        item->setDataFromVariant(characteristic->maxV(i));
    }
    return true;
}

bool fixAvailableInput(DevicePreset *preset, const TreeItemAddress &address)
{
    const int value = preset->hasAddress(address) ? preset->readValue(address).toInt() : 0;
    const QList<HardwareInput> available
        = preset->readValue(ZubPresetContext::keyAddress(ZubPresetContext::AvailableInputs))
              .value<QList<HardwareInput>>();
    if (available.contains(HardwareInput(value))) {
        qWarning() << "Seemingly false positive for" << address.toString() << ":" << value;
        return false;
    }
    // Without any input on offer there is nothing to change to.
    if (available.isEmpty() || !preset->hasAddress(address))
        return false;
    preset->writeValue(address, int(available.first()));
    return true;
}

bool isTargetLockOfFirCrossover(const DevicePreset *preset, const TreeItemAddress &lock)
{
    if (lock.lastTag() != DelayLocked && lock.lastTag() != SplLocked)
        return false;
    const int type = preset->readValue(TreeItemAddress {Device, TuvTags::XoverType}).toInt();
    return type == XoverFirWithoutCompensation || type == XoverFirWithCompensation;
}

bool fixInconsistency(DevicePreset *preset, const QList<TreeItemAddress> &addresses)
{
    if (addresses.isEmpty())
        return false;
    const TreeItemAddress xoverType {Device, TuvTags::XoverType};
    if (addresses.contains(xoverType)) {
        const TreeItemDescription *description = preset->itemDescriptionByTag(TuvTags::XoverType);
        preset->writeValue(xoverType, int(description->binaryValueFromVariant(description->defaultValue())));
        return true;
    }
    const TreeItemAddress &first = addresses.first();
    if (first == ZubPresetContext::keyAddress(ZubPresetContext::Characteristic))
        return addresses.size() > 1 && fixPresetDeviceCharacteristicInconsistency(preset, addresses.at(1));
    if (first == ZubPresetContext::keyAddress(ZubPresetContext::AvailableInputs))
        return addresses.size() > 1 && fixAvailableInput(preset, addresses.at(1));
    if (first.lastTag() == Delay) {
        // The output's delay belongs before the crossover FIR when it is active, after it otherwise.
        const TreeItemAddress output = first.parent();
        const bool active = preset->readValue(output.child(CrossoverFir).child(Active)).toBool();
        const int delay = preset->readValue(first).toInt();
        preset->itemForAddress(output.child(PreFirDelay))->setDataFromVariant(active ? delay : 0);
        preset->itemForAddress(output.child(PostFirDelay))->setDataFromVariant(active ? 0 : delay);
        return true;
    }
    // The inputs are the ones the outputs' input types need; derived again with the crossover pairs.
    const bool inputReport = first.lastTag() == Input
        || (first.lastTag() == Inputtype && (first.parent().lastTag() == Input || first.parent().lastTag() == Output));
    if (first.lastTag() == XoverLock || inputReport) {
        restoreDefaultXoverLockSetup(preset);
        return true;
    }
    for (const TreeItemAddress &address : addresses) {
        if (ZubPresetDescription::Locks.contains(address)) {
            // A FIR crossover needs its targets locked: released, its type would be reset, switching every FIR off.
            preset->writeValue(address, isTargetLockOfFirCrossover(preset, address));
            return true;
        }
    }
    // Written back unchanged so that the description's rule for it runs again: an output's configurability gives
    // the flags of its EQs and filters, its limiter type the band limiters that work.
    const QString &parentTag = first.parent().lastTag();
    if ((first.lastTag() == IsSpecial || first.lastTag() == IirsConfigurable || first.lastTag() == TuvTags::LimiterType)
        && parentTag == Output) {
        preset->writeValue(first, preset->readValue(first));
        return true;
    }
    // The order is what the filter sounds like; the sections it reserves grow to it.
    if (first.lastTag() == MaxOrder && parentTag == Filter) {
        const TreeItemAddress order = first.parent().child(Order);
        preset->writeValue(order, preset->readValue(order));
        return true;
    }
    return false;
}

bool fixUnresolvedRef(DevicePreset *preset, const QList<TreeItemAddress> &addresses)
{
    for (const TreeItemAddress &address : addresses) {
        if (address.lastTag() == MeasurementId) {
            qWarning() << "Preset pointed to non-existing measurement. Setting to Flat.";
            preset->writeValue(address, 0);
            return true;
        }
    }
    // A crossover pair naming an output that is not there: the pairs are derived again from the outputs.
    for (const TreeItemAddress &address : addresses) {
        if (address.lastTag() == OutputMap && address.parent().lastTag() == XoverLock) {
            restoreDefaultXoverLockSetup(preset);
            return true;
        }
    }
    return false;
}

bool fixCharacteristicMismatch(DevicePreset *preset, const QList<TreeItemAddress> &addresses)
{
    if (addresses.contains(TreeItemAddress {Device, XoverLock})) {
        // Lets the description's resize rule run over the outputs at their unchanged number.
        preset->setNOutputs(preset->nChildren(deviceAddress(), Output));
        return true;
    }
    if (addresses.size() < 2 || addresses.first() != ZubPresetContext::keyAddress(ZubPresetContext::Characteristic))
        return false;
    const QString &tag = addresses.at(1).lastTag();
    if (tag == Hardwareoutput) {
        configureHardwareOutputs(preset);
        return true;
    }
    const AmplifierCharacteristic *characteristic = amplifierCharacteristicOf(preset);
    if (tag != Output || !characteristic)
        return false;
    const int outputs = preset->nOutputs();
    setNRealOutputs(preset, characteristic->nOutputs());
    // Outputs added to a DSP module preset feed the module's channels as after adding them by hand.
    if (preset->nOutputs() != outputs)
        generateDefaultVk5ChannelMapping(preset);
    // The values the checks compare: a user amplifier's converter still fixes the outputs' voltage.
    const int below = nVirtualOutputsBelow(preset);
    for (int i = 0; i < characteristic->nOutputs() && below + i < preset->nOutputs(); ++i) {
        TreeItem *output = preset->outputItem(below + i);
        if (!characteristic->isUserAmp()) {
            double impedance = output->getChildData(Impedance).toDouble();
            if (characteristic->minImpedance(i) > impedance) {
                impedance = characteristic->minImpedance(i);
                output->setChildDataFromVariant(Impedance, impedance);
            }
            output->setChildDataFromVariant(Maxw, characteristic->power(i, impedance));
            output->setChildDataFromVariant(Extgain, characteristic->voltageGain_dB(i));
        }
        if (output->hasChild(Maxv))
            output->setChildDataFromVariant(Maxv, characteristic->maxV(i));
    }
    return true;
}

} // namespace

QList<PresetErrorReport> repairPreset(DevicePreset *preset, const QList<PresetErrorReport> &reports)
{
    QList<PresetErrorReport> repaired;
    for (const PresetErrorReport &report : reports) {
        bool done = false;
        switch (report.kind) {
        case PresetErrorReport::IllegalValue:
            done = !report.addresses.isEmpty() && fixHardRangeViolation(preset, report.addresses.first());
            break;
        case ZubPresetDescription::InconsistentValues:
            done = fixInconsistency(preset, report.addresses);
            break;
        case ZubPresetDescription::CharacteristicMismatch:
            done = fixCharacteristicMismatch(preset, report.addresses);
            break;
        case ZubPresetDescription::UnresolvedReference:
            done = fixUnresolvedRef(preset, report.addresses);
            break;
        default:
            // Recommended ranges are advice, not faults.
            break;
        }
        if (done)
            repaired.append(report);
    }
    return repaired;
}

} // namespace Zub
