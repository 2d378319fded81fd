#include "zubpresethelper.h"

#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"
#include "presetlogic/amplifiercharacteristic.h"
#include "presetlogic/zubhardwareinput.h"
#include "presetlogic/zubpresetcontext.h"
#include "presetlogic/zubpresetdescription.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

using namespace TuvTags;
using Wildcard = TreeItemBatchAddress::Wildcard;

QList<TreeItem *> outputItems(const DevicePreset *preset)
{
    return preset->itemsForAddress(TreeItemBatchAddress {Device, Output, Wildcard {}});
}

TreeItemAddress outputChild(int output, QLatin1String tag)
{
    return TreeItemAddress {Device, Output, output, tag};
}

// A new output with the description's defaults, not yet in the tree.
std::unique_ptr<TreeItem> newOutputItem(const DevicePreset *preset)
{
    TreeItem *device = preset->deviceItem();
    if (!device->mayAdd(Output))
        throw FailedChildCreationError(device->descriptionName(), Output, QStringLiteral("Add not allowed."));
    return std::make_unique<TreeItem>(preset->itemDescriptionByTag(Output), true, nullptr);
}

// Locked target delays and SPLs are one value for all outputs. A new output joins that value: with its defaults the
// lock check would release the locks, or a FIR crossover would copy them from a new first output to every output.
void joinLockedTargets(const DevicePreset *preset, TreeItem *added)
{
    const TreeItem *device = preset->deviceItem();
    const TreeItem *other = nullptr;
    for (const TreeItem *output : device->childrenByXmlTag(Output)) {
        if (output != added) {
            other = output;
            break;
        }
    }
    TreeItem *fir = added->childOrNull(CrossoverFir);
    const TreeItem *otherFir = other ? other->childOrNull(CrossoverFir) : nullptr;
    if (!fir || !otherFir)
        return;
    const QPair<QLatin1String, QLatin1String> targets[] = {{DelayLocked, TargetDelay}, {SplLocked, TargetSpl}};
    for (const auto &target : targets) {
        if (device->hasChild(target.first) && device->getChildData(target.first).toBool())
            fir->setChildDataFromVariant(target.second, otherFir->getChildData(target.second));
    }
}

// The child of the device right after its last output; none when the last output is the last child.
TreeItem *childAfterLastOutput(const TreeItem *device)
{
    const QList<TreeItem *> &children = device->childItems();
    for (int i = children.size() - 1; i >= 0; --i) {
        if (children.at(i)->xmlTag() == Output)
            return i + 1 < children.size() ? children.at(i + 1) : nullptr;
    }
    return nullptr;
}

const AmplifierCharacteristic &requireCharacteristic(const DevicePreset *preset)
{
    const AmplifierCharacteristic *characteristic = Zub::amplifierCharacteristicOf(preset);
    if (!characteristic)
        throw ConfigurationError(QStringLiteral("The preset's context has no amplifier characteristic."));
    return *characteristic;
}

// The highest virtual output below the real ones, else the lowest virtual output above the first real one; -1 when
// there is none. In a layout whose real outputs form one run these are the virtual outputs next to the run.
int virtualOutputNextToRealOnes(const DevicePreset *preset)
{
    const int below = Zub::nVirtualOutputsBelow(preset);
    if (below > 0)
        return below - 1;
    const QList<TreeItem *> outputs = outputItems(preset);
    for (int i = below; i < outputs.size(); ++i) {
        if (!Zub::isRealOutputItem(outputs.at(i)))
            return i;
    }
    return -1;
}

// -1 when there is none.
int highestRealOutput(const DevicePreset *preset)
{
    const QList<TreeItem *> outputs = outputItems(preset);
    for (int i = outputs.size() - 1; i >= 0; --i) {
        if (Zub::isRealOutputItem(outputs.at(i)))
            return i;
    }
    return -1;
}

// The crossover locks name their outputs by index: an output inserted or removed there moves those after it, and a
// lock keeps naming the outputs it linked.
void renumberLockedOutputs(DevicePreset *preset, int index, bool inserted)
{
    const QList<TreeItem *> maps
        = preset->itemsForAddress(TreeItemBatchAddress {Device, XoverLock, Wildcard {}, OutputMap, Wildcard {}});
    for (TreeItem *map : maps) {
        const int output = map->data().toInt();
        if (output < index)
            continue;
        if (inserted)
            map->setDataFromVariant(output + 1);
        else
            map->setDataFromVariant(output == index ? -1 : output - 1);
    }
}

// Removes the last or the first output when it is virtual: removing a real one here would lose a channel the user
// never chose to remove.
void removeVirtualOutputAtEnd(DevicePreset *preset, bool last)
{
    TreeItem *device = preset->deviceItem();
    const QList<TreeItem *> outputs = device->childrenByXmlTag(Output);
    if (outputs.isEmpty())
        return;
    TreeItem *output = last ? outputs.last() : outputs.first();
    if (Zub::isRealOutputItem(output))
        return;
    device->removeChild(output);
    renumberLockedOutputs(preset, last ? outputs.size() - 1 : 0, false);
    Zub::restoreDefaultXoverLockSetup(preset);
}

// A hardware output names a real output by its place among them: one that carried a real output that is gone or
// turned virtual would otherwise name an output the amplifier does not have.
void switchOffHardwareOutputsBeyondRealOutputs(DevicePreset *preset)
{
    const int real = Zub::nRealOutputs(preset);
    const QList<TreeItemAddress> maps
        = preset->compileAddrs(TreeItemBatchAddress {Device, Hardwareoutput, Wildcard {}, OutputMap});
    for (const TreeItemAddress &map : maps) {
        if (preset->readValue(map).toInt() >= real)
            preset->writeValue(map, -1);
    }
}

QString virtualNumber(int output, int below, int nReal)
{
    if (output < below)
        return QObject::tr("LF %1").arg(below - output);
    return QObject::tr("HF %1").arg(output - below - nReal + 1);
}

// nReal is read only for a virtual output.
QString outputName(bool real, int output, int below, int nReal)
{
    if (real)
        return QObject::tr("Out %1").arg(output - below + 1);
    return QObject::tr("Virtual %1").arg(virtualNumber(output, below, nReal));
}

} // namespace

namespace Zub {

bool isRealOutputItem(const TreeItem *output)
{
    return !output->hasChild(Virtual) || !output->getChildData(Virtual).toBool();
}

int nRealOutputs(const DevicePreset *preset)
{
    const QList<TreeItem *> outputs = outputItems(preset);
    return int(std::count_if(outputs.cbegin(), outputs.cend(), isRealOutputItem));
}

int nVirtualOutputsBelow(const DevicePreset *preset)
{
    int below = 0;
    for (const TreeItem *output : outputItems(preset)) {
        if (isRealOutputItem(output))
            break;
        ++below;
    }
    return below;
}

int nVirtualOutputsAbove(const DevicePreset *preset)
{
    int above = 0;
    bool seenReal = false;
    for (const TreeItem *output : outputItems(preset)) {
        if (isRealOutputItem(output))
            seenReal = true;
        else if (seenReal)
            ++above;
    }
    return above;
}

bool isOutputReal(const DevicePreset *preset, int output)
{
    return isRealOutputItem(preset->itemForAddress(outputAddress(output)));
}

bool isOutputOff(const DevicePreset *preset, int output)
{
    const TreeItemAddress inputType = outputChild(output, Inputtype);
    if (!preset->presetDescription()->hasAddress(inputType))
        return false;
    return preset->readValue(inputType).toInt() == Off;
}

int realOutputPosition(const DevicePreset *preset, const TreeItemAddress &output)
{
    return output.lastIndex() - nVirtualOutputsBelow(preset);
}

void addRealOutput(DevicePreset *preset)
{
    TreeItem *device = preset->deviceItem();
    // The first virtual output after a real one, that is the start of the virtual outputs above.
    TreeItem *anchor = nullptr;
    bool seenReal = false;
    for (TreeItem *output : device->childrenByXmlTag(Output)) {
        if (isRealOutputItem(output)) {
            seenReal = true;
        } else if (seenReal) {
            anchor = output;
            break;
        }
    }
    std::unique_ptr<TreeItem> item = newOutputItem(preset);
    TreeItem *added = item.release();
    device->insertChild(added, anchor ? anchor : childAfterLastOutput(device));
    joinLockedTargets(preset, added);
    renumberLockedOutputs(preset, device->childrenByXmlTag(Output).indexOf(added), true);
}

void removeRealOutput(DevicePreset *preset)
{
    TreeItem *device = preset->deviceItem();
    TreeItem *lastReal = nullptr;
    for (TreeItem *output : device->childrenByXmlTag(Output)) {
        if (isRealOutputItem(output))
            lastReal = output;
        else if (lastReal)
            break;
    }
    if (!lastReal)
        return;
    const int removed = device->childrenByXmlTag(Output).indexOf(lastReal);
    device->removeChild(lastReal);
    renumberLockedOutputs(preset, removed, false);
    switchOffHardwareOutputsBeyondRealOutputs(preset);
}

void addVirtualOutputAbove(DevicePreset *preset)
{
    const int n = preset->nOutputs();
    preset->setNOutputs(n + 1);
    joinLockedTargets(preset, preset->outputItem(n));
    preset->writeValue(outputChild(n, Virtual), true);
}

void addVirtualOutputBelow(DevicePreset *preset)
{
    TreeItem *device = preset->deviceItem();
    std::unique_ptr<TreeItem> item = newOutputItem(preset);
    const QList<TreeItem *> outputs = device->childrenByXmlTag(Output);
    TreeItem *added = item.release();
    device->insertChild(added, outputs.isEmpty() ? nullptr : outputs.first());
    joinLockedTargets(preset, added);
    renumberLockedOutputs(preset, 0, true);
    preset->writeValue(outputChild(0, Virtual), true);
}

void removeVirtualOutputAbove(DevicePreset *preset)
{
    removeVirtualOutputAtEnd(preset, true);
}

void removeVirtualOutputBelow(DevicePreset *preset)
{
    removeVirtualOutputAtEnd(preset, false);
}

void setNRealOutputs(DevicePreset *preset, int requested)
{
    requested = std::max(requested, 0);
    int real = nRealOutputs(preset);

    // Virtual outputs next to the real ones become real, those below first.
    const int conversions = std::min(requested - real, nVirtualOutputsAbove(preset) + nVirtualOutputsBelow(preset));
    for (int k = 0; k < conversions; ++k, ++real)
        preset->writeValue(outputChild(virtualOutputNextToRealOnes(preset), Virtual), false);
    // The highest real output becomes the lowest virtual output above.
    if (real > requested) {
        for (; real > requested; --real)
            preset->writeValue(outputChild(highestRealOutput(preset), Virtual), true);
        switchOffHardwareOutputsBeyondRealOutputs(preset);
    }

    if (real < requested) {
        for (; real < requested; ++real)
            addRealOutput(preset);
        restoreConsistencyAfterAddingChannels(preset);
    }
}

QString changeLayoutWholly(DevicePreset *preset, const std::function<void()> &change)
{
    const std::unique_ptr<DevicePreset> before(preset->clone());
    try {
        change();
    } catch (const QelException &e) {
        preset->copyStateFrom(*before);
        return e.message();
    }
    return {};
}

void restoreConsistencyAfterAddingChannels(DevicePreset *preset)
{
    const TreeItemAddress availableAddress = ZubPresetContext::keyAddress(ZubPresetContext::AvailableInputs);
    QList<HardwareInput> available;
    if (preset->hasAddress(availableAddress))
        available = preset->readValue(availableAddress).value<QList<HardwareInput>>();

    // Every input type is written, changed or not, so that the input-type rule runs.
    const QList<TreeItemAddress> inputTypes
        = preset->compileAddrs(TreeItemBatchAddress {Device, Output, Wildcard {}, Inputtype});
    for (const TreeItemAddress &address : inputTypes) {
        int type = preset->hasAddress(address) ? preset->readValue(address).toInt() : 0;
        // Without a list of offered inputs there is nothing better to choose.
        if (!available.isEmpty() && !available.contains(HardwareInput(type)))
            type = available.first();
        preset->writeValue(address, type);
    }

    preset->setNOutputs(preset->nOutputs());

    const TreeItemAddress xoverType {Device, TuvTags::XoverType};
    if (preset->hasAddress(xoverType))
        preset->writeValue(xoverType, preset->readValue(xoverType));

    // A new output is not user-controllable, yet its description makes its IIRs configurable; the crossover types
    // that keep the IIR filters leave that to this pass.
    const QList<TreeItemAddress> configurable
        = preset->compileAddrs(TreeItemBatchAddress {Device, Output, Wildcard {}, IirsConfigurable});
    for (const TreeItemAddress &address : configurable) {
        const TreeItemAddress special = address.parent().child(IsSpecial);
        if (preset->readValue(address).toBool()
            && !(preset->hasAddress(special) && preset->readValue(special).toBool()))
            preset->writeValue(address, false);
    }

    const QList<TreeItemAddress> locks = preset->compileAddrs(ZubPresetDescription::Locks);
    for (const TreeItemAddress &lock : locks)
        preset->writeValue(lock, preset->readValue(lock));
}

void restoreDefaultXoverLockSetup(DevicePreset *preset)
{
    const TreeItemAddress firstInputType = outputChild(0, Inputtype);
    if (preset->hasAddress(firstInputType))
        preset->writeValue(firstInputType, preset->readValue(firstInputType));
    else
        preset->setNChildren(deviceAddress(), Output, preset->nOutputs());
}

QString nameForOutput(const DevicePreset *preset, int output)
{
    if (!preset->hasAddress(outputAddress(output)))
        return {};
    const bool real = isOutputReal(preset, output);
    return outputName(real, output, nVirtualOutputsBelow(preset), real ? 0 : nRealOutputs(preset));
}

QStringList namesForOutputs(const DevicePreset *preset)
{
    const QList<TreeItem *> outputs = outputItems(preset);
    QVector<bool> real(outputs.size());
    std::transform(outputs.cbegin(), outputs.cend(), real.begin(), isRealOutputItem);
    const int below = int(std::find(real.cbegin(), real.cend(), true) - real.cbegin());
    const int nReal = int(std::count(real.cbegin(), real.cend(), true));
    QStringList names;
    names.reserve(outputs.size());
    for (int i = 0; i < outputs.size(); ++i)
        names.append(outputName(real.at(i), i, below, nReal));
    return names;
}

QString shortNameForOutput(const DevicePreset *preset, int output)
{
    if (output < 0)
        return QStringLiteral("-?-");
    if (output >= preset->nOutputs())
        return QStringLiteral("???");
    const int below = nVirtualOutputsBelow(preset);
    if (isOutputReal(preset, output))
        return QString::number(output - below + 1);
    return QObject::tr("Virt %1").arg(virtualNumber(output, below, nRealOutputs(preset)));
}

QString nameForInput(const DevicePreset *preset, int input)
{
    const TreeItemAddress inputType {Device, Input, input, Inputtype};
    if (!preset->hasAddress(inputType))
        return {};
    return hardwareInputNames.value(HardwareInput(preset->readValue(inputType).toInt()));
}

QString nameForChannel(const DevicePreset *preset, const TreeItemAddress &channel)
{
    if (channel.lastTag() == Input)
        return nameForInput(preset, channel.lastIndex());
    return nameForOutput(preset, channel.lastIndex());
}

bool areConnected(const DevicePreset *preset, const TreeItemAddress &input, const TreeItemAddress &output)
{
    if (!preset->hasAddress(input) || !preset->hasAddress(output))
        return false;
    const TreeItemAddress inputType = input.child(Inputtype);
    const TreeItemAddress outputType = output.child(Inputtype);
    // Without input types every input feeds every output.
    if (!preset->hasAddress(inputType) || !preset->hasAddress(outputType))
        return true;
    const auto fed = outputItypesRequiringInputItype(HardwareInput(preset->readValue(inputType).toInt()));
    return fed.contains(HardwareInput(preset->readValue(outputType).toInt()));
}

void configureHardwareOutputs(DevicePreset *preset)
{
    const PresetDescription *description = preset->presetDescription();
    const TreeItemAddress hardwareOutput {Device, Hardwareoutput};
    if (!description->hasAddress(hardwareOutput))
        return;
    const QVector<HwOutRoute> routing = requireCharacteristic(preset).hwOutRouting();
    if (routing.isEmpty()) {
        preset->setNChildren(deviceAddress(), Hardwareoutput, description->nMaxChildren(Device, Hardwareoutput));
        return;
    }
    preset->setNChildren(deviceAddress(), Hardwareoutput, routing.size());
    for (int i = 0; i < routing.size(); ++i) {
        const TreeItemAddress route = hardwareOutput.sibling(i);
        preset->writeValue(route.child(OutputMap), routing.at(i).outputMap);
        preset->writeValue(route.child(PhaseInversion), routing.at(i).phaseInversion);
    }
}

void generateDefaultVk5ChannelMapping(DevicePreset *preset)
{
    const int channels = preset->nChildren(deviceAddress(), OutputMap);
    const int outputs = preset->nOutputs();
    for (int k = 0; k < channels; ++k)
        preset->writeValue(TreeItemAddress {Device, OutputMap, k}, std::max(outputs - channels + k, -1));
}

const AmplifierCharacteristic *amplifierCharacteristicOf(const DevicePreset *preset)
{
    const TreeItemAddress address = ZubPresetContext::keyAddress(ZubPresetContext::Characteristic);
    if (!preset->context() || !preset->hasAddress(address))
        return nullptr;
    return preset->readValue(address).value<const AmplifierCharacteristic *>();
}

double readDacOut_dBu(const DevicePreset *preset, const TreeItemAddress &output)
{
    const AmplifierCharacteristic &characteristic = requireCharacteristic(preset);
    const TreeItemAddress maxv = output.child(Maxv);
    if (!preset->hasAddress(maxv))
        return characteristic.dacOut_dBu(realOutputPosition(preset, output));
    const double volts = preset->readValue(maxv).toDouble();
    // A silent output; also keeps a damaged negative value from giving NaN.
    if (!(volts > 0))
        return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(volts * characteristic.maxVCorrection() / AmplifierCharacteristic::DbuReference);
}

void writeDacOut(DevicePreset *preset, const TreeItemAddress &output, double level_dBu)
{
    const AmplifierCharacteristic &characteristic = requireCharacteristic(preset);
    const double volts
        = std::pow(10.0, level_dBu / 20.0) * AmplifierCharacteristic::DbuReference / characteristic.maxVCorrection();
    if (!std::isfinite(volts))
        throw IllegalItemData(level_dBu, Maxv);
    // The levels offered reach above the highest voltage a preset holds where no correction applies.
    const TreeItemDescription *description = preset->itemDescriptionByTag(Maxv);
    preset->writeValue(output.child(Maxv),
                       description ? std::clamp(volts, description->min(), description->max()) : volts);
}

double totalGain_dB(const DevicePreset *preset, const TreeItemAddress &output)
{
    const AmplifierCharacteristic &characteristic = requireCharacteristic(preset);
    const double extgain = preset->readValue(output.child(Extgain)).toDouble();
    return (extgain - characteristic.adcIn_dBu()) + readDacOut_dBu(preset, output);
}

void copyValues(const DevicePreset *source, DevicePreset *target, const TreeItemBatchAddress &address)
{
    const QList<TreeItemAddress> addresses = source->compileAddrs(address);
    for (const TreeItemAddress &a : addresses)
        target->writeValue(a, source->readValue(a));
}

void copyItems(const DevicePreset *source, DevicePreset *target, const TreeItemBatchAddress &address)
{
    const QList<TreeItemAddress> addresses = source->compileAddrs(address);
    // Every parent is looked up before anything is removed, so a missing one throws with the target unchanged.
    for (const TreeItemAddress &a : addresses)
        target->itemForAddress(a.parent());

    // Removed so that listeners hear of it; the items are deleted on the event loop.
    const QList<TreeItem *> replaced = target->itemsForAddress(address);
    for (TreeItem *item : replaced) {
        if (TreeItem *parent = item->parent())
            parent->removeChild(item);
    }
    for (const TreeItemAddress &a : addresses)
        target->itemForAddress(a.parent())->addChild(source->itemForAddress(a)->clone());
}

void reapplyIirConfigurability(DevicePreset *preset)
{
    const QList<TreeItemAddress> flags
        = preset->compileAddrs(TreeItemBatchAddress {Device, Output, Wildcard {}, IirsConfigurable});
    for (const TreeItemAddress &flag : flags)
        preset->writeValue(flag, preset->readValue(flag));
}

} // namespace Zub
