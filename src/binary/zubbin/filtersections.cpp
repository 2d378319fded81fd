#include "filtersections.h"

#include "algo/preset/presetfilterbridge.h"
#include "binary/shared/tbiquad.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"

#include <QString>
#include <QVariant>

namespace ZubBin {

namespace {

// "/device[0]/output[1]/filter[0]" of an item, found through its parents.
QString placeOf(const TreeItem *item)
{
    QString place;
    for (; item && item->parent(); item = item->parent())
        place.prepend(QStringLiteral("/%1[%2]").arg(item->xmlTag()).arg(item->position()));
    return place;
}

} // namespace

int sectionSlotCount(int order)
{
    return order > 0 ? order / 2 + order % 2 : 0;
}

std::unique_ptr<QelAlgo::IirFilter> designFilter(const TreeItem *filter)
{
    try {
        return QelAlgo::buildFilterFromFilterItem(filter);
    } catch (const char *reason) {
        throw TreeImportFailure(
            QStringLiteral("Cannot design filter %1: %2").arg(placeOf(filter), QString::fromLatin1(reason)));
    }
}

void writeSection(const QelAlgo::BiquadFilter &section, tBiquad &slot, const TreeItemDescription *frequency,
                  const TreeItemDescription *quality)
{
    slot.flags |= tBiquad::ActiveFlag;
    if (frequency)
        slot.frequency = quint16(frequency->binaryValueFromVariant(section.frequency()));
    if (quality)
        slot.quality = quint32(quality->binaryValueFromVariant(section.quality()));
    slot.flags |= quint16((section.type() & 0x0F) << tBiquad::TypeShift);
}

} // namespace ZubBin
