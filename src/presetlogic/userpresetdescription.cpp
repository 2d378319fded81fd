/*
 * Adds the side effects of a user's edit to the base rules for writing and resizing. A write into
 * an input is copied to linked neighbours and goes no further, while other writes end in the base
 * class, after the filter order has been adjusted if a characteristic is being chosen. All state
 * read or changed here lives in the preset passed in.
 */
#include "userpresetdescription.h"

#include "algo/iirfilter.h"
#include "preset/devicepreset.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"

namespace {

// False for a negative link, as asked for the left neighbour of input 0, and for a link the preset
// lacks, as on the right of the last input.
bool isLinkOn(const DevicePreset *preset, int link)
{
    const TreeItemAddress address {TuvTags::Device, TuvTags::StereoLink, link};
    return link >= 0 && preset->hasAddress(address) && preset->readValue(address).toBool();
}

} // namespace

UserPresetDescription::UserPresetDescription(const QString &path)
    : PresetDescription(path)
{
}

UserPresetDescription::~UserPresetDescription() = default;

bool UserPresetDescription::writeValue(DevicePreset *preset, const TreeItemAddress &address,
                                       const QVariant &value) const
{
    if (address.contains(TuvTags::Input))
        return writeLinkedInputValue(preset, address, value);
    // The order is fitted before the characteristic is stored, so the new characteristic never
    // meets an order it cannot run.
    if (address.lastTag() == TuvTags::Characteristic)
        fitOrderToCharacteristic(preset, address, value);
    return PresetDescription::writeValue(preset, address, value);
}

bool UserPresetDescription::writeLinkedInputValue(DevicePreset *preset, const TreeItemAddress &address,
                                                  const QVariant &value) const
{
    const int input = address.positionOf(TuvTags::Input);
    // The address below device/input[i], the same for every neighbour.
    const TreeItemAddress relative = address.relativeFromLevel(2);
    const auto inputAddress = [&relative](int i) {
        return TreeItemAddress {TuvTags::Device, TuvTags::Input, i}.descendant(relative);
    };
    TreeItemBatchAddress items {address};
    // Link i joins inputs i and i + 1, so input 2 looks at link 1 for input 1 and at link 2 for
    // input 3. Links are not followed further: with all of them on, a write to input 1 reaches 0,
    // 1 and 2 but not 3.
    if (isLinkOn(preset, input - 1))
        items << inputAddress(input - 1);
    if (isLinkOn(preset, input))
        items << inputAddress(input + 1);
    return preset->writeValuesRaw(items, value);
}

void UserPresetDescription::fitOrderToCharacteristic(DevicePreset *preset, const TreeItemAddress &address,
                                                     const QVariant &value) const
{
    bool isNumber = false;
    // The value may be a number or one of the description's texts; a text is turned into its
    // position in the value list, or -1 if it is not there.
    int characteristic = value.toInt(&isNumber);
    if (!isNumber) {
        const TreeItemDescription *description = itemDescriptionByXmlTag(TuvTags::Characteristic);
        characteristic = description ? description->valueList().indexOf(value.toString()) : -1;
    }
    // The order that belongs to a characteristic sits under the same parent with the same index.
    const TreeItemAddress order = address.parent().child(TuvTags::Order, address.lastIndex());
    if (!preset->hasAddress(order))
        return;
    const int current = preset->readValue(order).toInt();
    const int runnable = QelAlgo::IirFilter::runnableOrder(current, characteristic);
    if (runnable != current)
        preset->writeValue(order, runnable);
}

void UserPresetDescription::resizeChildArray(DevicePreset *preset, const TreeItemAddress &address, const QString &tag,
                                             int n) const
{
    // Counted before the base class resizes, since afterwards the new inputs can no longer be told
    // from the old. Growing from 2 to 4 sets the gain of inputs 2 and 3; shrinking leaves the loop
    // without a pass.
    const int before = preset->nChildren(address, tag);
    PresetDescription::resizeChildArray(preset, address, tag, n);
    if (tag != TuvTags::Input)
        return;
    for (int i = before; i < n; ++i)
        preset->writeValue(address.child(TuvTags::Input, i).child(TuvTags::Gain), AddedInputGain);
}
