/*
 * Adds up the delay memory of the checker's preset anew on each call. usedAmount() sorts the
 * positions of the real outputs into one set per hardware input, and
 * countDelayMemResourcesForChannelSet() has the delays and FIR taps counted over these sets before
 * adding the input delays. The positions must match the order of the device's output items, as the
 * sets hold nothing else to identify an output.
 */
#include "presetlogic/delaymemresource.h"

#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/treeitembatchaddress.h"
#include "preset/treeitemdescription.h"
#include "preset/treeitemhelper.h"
#include "preset/tuvtags.h"
#include "presetlogic/resourcechecker.h"
#include "presetlogic/zubhardwareinput.h"
#include "presetlogic/zubpresethelper.h"

#include <QMap>

using namespace TuvTags;

namespace {

using Wildcard = TreeItemBatchAddress::Wildcard;

int countDelayMemResourcesForChannelSet(const DevicePreset *preset, const QList<QSet<int>> &groups)
{
    static const TreeItemBatchAddress outputs {Device, Output, Wildcard()};
    static const TreeItemBatchAddress inputs {Device, Input, Wildcard()};
    const QList<TreeItem *> outputItems = preset->itemsForAddress(outputs);
    const QList<TreeItem *> inputItems = preset->itemsForAddress(inputs);

    const auto outputDelay = [](const TreeItem *output) { return output->getChildData(Delay).toInt(); };
    const int delays = TreeItemHelper::countParallelResources(outputItems, groups, outputDelay);
    // Counted apart from the delays, so a group's largest delay and largest FIR may come from
    // different outputs.
    const int firHistory = TreeItemHelper::countParallelResources(outputItems, groups, TreeItemHelper::nTaps);

    int inputDelays = 0;
    const TreeItemDescription *input = preset->itemDescriptionByTag(Input);
    // Input delays are read only if the preset's description gives inputs such a child; they are
    // summed without any sharing.
    if (input && input->hasChild(Delay)) {
        for (const TreeItem *item : inputItems)
            inputDelays += item->getChildData(Delay).toInt();
    }
    return firHistory + (inputDelays + delays);
}

} // namespace

DelayMemResource::DelayMemResource(const ResourceChecker *checker)
    : m_checker(checker)
{
}

int DelayMemResource::usedAmount() const
{
    static const TreeItemBatchAddress inputTypes {Device, Output, Wildcard(), Inputtype};
    const DevicePreset *preset = m_checker->preset();
    // Outputs on one hardware input share its delay line; a summed type counts on both of its inputs. Virtual
    // outputs never reach the device.
    QMap<Zub::HardwareInput, QSet<int>> byInput;
    int position = 0;
    for (const QVariant &value : readValues(preset, inputTypes)) {
        if (Zub::isOutputReal(preset, position)) {
            for (Zub::HardwareInput input : Zub::inputItypesRequiredByOutputItype(Zub::HardwareInput(value.toInt())))
                byInput[input].insert(position);
        }
        // Virtual outputs advance the position too: if only the second of three is virtual, the
        // sets hold 0 and 2.
        ++position;
    }
    return countDelayMemResourcesForChannelSet(preset, byInput.values());
}

int DelayMemResource::totalAmount() const
{
    return 9548;
}
