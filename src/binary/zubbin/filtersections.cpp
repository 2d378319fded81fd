#include "filtersections.h"

#include "algo/preset/presetfilterbridge.h"
#include "binary/shared/tbiquad.h"
#include "preset/devicevalue.h"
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

void writeSection(const TreeItem *filter, int index, const QelAlgo::BiquadFilter &section, tBiquad &slot,
                  const TreeItemDescription *frequency, const TreeItemDescription *quality)
{
    using DeviceValue::Limits;
    slot.flags |= tBiquad::ActiveFlag;
    // A designed section may lie beyond what a user may enter (a Bessel section's corner below 20 Hz, a first-order
    // section's quality of 0); only its field bounds it.
    const QString place = QStringLiteral("%1 section %2").arg(DeviceValue::itemName(filter)).arg(index + 1);
    if (frequency) {
        slot.frequency = DeviceValue::of<quint16>(frequency, section.frequency(), place + QStringLiteral(" frequency"),
                                                  Limits::FieldOnly);
    }
    if (quality) {
        slot.quality = DeviceValue::of<quint32>(quality, section.quality(), place + QStringLiteral(" quality"),
                                                Limits::FieldOnly);
    }
    slot.flags |= quint16((section.type() & 0x0F) << tBiquad::TypeShift);
}

} // namespace ZubBin
