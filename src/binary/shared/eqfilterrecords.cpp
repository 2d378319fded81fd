/*
 * Translates EQ and filter items to image records and back. The writers walk the children that the
 * item has and pick the field by tag, so child order does not matter and a field without a child
 * keeps its old content. The readers go the other way, field by field, and touch the optional
 * children only where the item's description knows them. A value that does not fit its field
 * throws in the middle of writing, which leaves the record partly filled.
 */
#include "eqfilterrecords.h"

#include "binary/shared/flagfield.h"
#include "binary/shared/itemvalues.h"
#include "binary/shared/tbiquad.h"
#include "binary/shared/tfilter.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"

#include <QDebug>

namespace Shared {

void writeEQ(const TreeItem *eq, tBiquad &record)
{
    using namespace TuvTags;
    for (const TreeItem *child : eq->childItems()) {
        const QString tag = child->xmlTag();
        if (tag == Eqtype) {
            // The type shares the word with the flags, so it is limited to four bits before
            // shifting: 15 passes, 16 is refused instead of spilling into higher bits. ORing keeps
            // flags that earlier children have already set.
            record.flags |= quint16(deviceInteger(child, 0, 0x0F) << tBiquad::TypeShift);
        } else if (tag == Gain) {
            record.gain = deviceInteger<quint16>(child);
        } else if (tag == Frequency) {
            record.frequency = deviceInteger<quint16>(child);
        } else if (tag == Quality) {
            record.quality = deviceInteger<quint32>(child);
        } else if (tag == Active) {
            // Unlike the type, a flag is set or cleared explicitly, so false also removes a bit
            // that was there before.
            setFlag(record.flags, tBiquad::ActiveFlag, child->data().toBool());
        } else if (tag == IsSpecial) {
            setFlag(record.flags, tBiquad::SpecialFlag, child->data().toBool());
        } else {
            qWarning().noquote() << "Ignoring item of tag" << tag << "in EQ.";
        }
    }
    // Set after the loop and whatever the children were, so even an item without children marks
    // its record as used and as an EQ.
    record.flags |= quint16(tBiquad::UsedFlag | tBiquad::EqFlag);
}

void readEQ(TreeItem *eq, const tBiquad &record)
{
    using namespace TuvTags;
    const quint16 flags = record.flags;
    // Not every EQ description has this child. The writer needs no such test because it only meets
    // children that exist.
    if (eq->description()->hasChild(IsSpecial))
        eq->setChildDataFromVariant(IsSpecial, (flags & tBiquad::SpecialFlag) != 0);
    // Masking first drops the flag bits around the type; shifting then brings it back to the 0 to
    // 15 that the writer started from.
    eq->setChildDataFromBinaryImported(Eqtype, (flags & tBiquad::TypeMask) >> tBiquad::TypeShift);
    eq->setChildDataFromBinaryImported(Gain, quint16(record.gain));
    eq->setChildDataFromBinaryImported(Frequency, quint16(record.frequency));
    // Quality needs the full 32 bits; a wild value from a damaged image keeps its bits, whatever they mean.
    eq->setChildDataFromBinaryImported(Quality, int(quint32(record.quality)));
    eq->setChildDataFromVariant(Active, (flags & tBiquad::ActiveFlag) != 0);
}

void writeFilter(const TreeItem *filter, tFilter &record)
{
    using namespace TuvTags;
    for (const TreeItem *child : filter->childItems()) {
        const QString tag = child->xmlTag();
        if (tag == Filtertype) {
            // Type, characteristic and the orders are single bytes, so 255 is the largest device
            // integer accepted; the frequency has 16 bits.
            record.filterType = deviceInteger<quint8>(child);
        } else if (tag == Characteristic) {
            record.characteristic = deviceInteger<quint8>(child);
        } else if (tag == Order) {
            record.order = deviceInteger<quint8>(child);
        } else if (tag == Frequency) {
            record.frequency = deviceInteger<quint16>(child);
        } else if (tag == MaxOrder) {
            record.maxOrder = deviceInteger<quint8>(child);
        } else if (tag == Active) {
            setFlag(record.flags, tFilter::ActiveFlag, child->data().toBool());
        } else if (tag == IsSpecial) {
            setFlag(record.flags, tFilter::SpecialFlag, child->data().toBool());
        } else {
            qWarning().noquote() << "Ignoring item of tag" << tag << "in filter.";
        }
    }
    // Marks the record as present even if every child was skipped; it comes last, so a refused
    // value leaves this bit unset.
    record.flags |= tFilter::PresentFlag;
}

void readFilter(TreeItem *filter, const tFilter &record)
{
    using namespace TuvTags;
    const TreeItemDescription *description = filter->description();
    if (description->hasChild(IsSpecial))
        filter->setChildDataFromVariant(IsSpecial, (record.flags & tFilter::SpecialFlag) != 0);
    // The maximum order is read only where the description offers it; the fields below are
    // expected in every filter item.
    if (description->hasChild(MaxOrder))
        filter->setChildDataFromBinaryImported(MaxOrder, record.maxOrder);
    filter->setChildDataFromBinaryImported(Filtertype, record.filterType);
    filter->setChildDataFromBinaryImported(Characteristic, record.characteristic);
    filter->setChildDataFromBinaryImported(Order, record.order);
    filter->setChildDataFromBinaryImported(Frequency, quint16(record.frequency));
    filter->setChildDataFromVariant(Active, (record.flags & tFilter::ActiveFlag) != 0);
}

} // namespace Shared
