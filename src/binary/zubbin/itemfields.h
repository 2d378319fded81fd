#pragma once

#include "binary/shared/eqfilterrecords.h"
#include "binary/shared/itemvalues.h"
#include "binary/shared/tbiquad.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include <QLatin1String>

// Reads of tree items shared by the amplifier image mappers.
namespace ZubBin {

// None when the item has no child with the tag.
const TreeItem *firstChild(const TreeItem *item, QLatin1String tag);
using Shared::deviceInteger;
// The device integer of the first child with the tag for a field of type Field (Shared::deviceInteger); 0, like
// the zeroed image, without one.
template<typename Field> Field deviceInteger(const TreeItem *item, QLatin1String tag)
{
    const TreeItem *child = firstChild(item, tag);
    return child ? Shared::deviceInteger<Field>(child) : Field(0);
}
using Shared::flagValue;
// How many children with the tag the item's description allows; 0 for a tag it does not have.
int maxChildren(const TreeItem *item, QLatin1String tag);

// The channel's "eq" children from its first nSlots slots: only slots marked as EQs, in slot order.
template<typename Block> void readEqs(TreeItem *channel, const Block &block, int nSlots)
{
    channel->removeAllChildrenWithTag(TuvTags::Eq);
    for (int slot = 0; slot < nSlots; ++slot) {
        const tBiquad &biquad = *block.rawBiquad(slot);
        if (biquad.isEqSlot())
            Shared::readEQ(channel->createChild(TuvTags::Eq), biquad);
    }
}

} // namespace ZubBin
