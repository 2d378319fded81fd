/*
 * Lists the siblings of a source channel as possible targets for copying its EQs. The constructor
 * takes the sibling addresses and the number of EQs to copy once, so siblings or source EQs added
 * later are not seen by an existing model. The capacity check, however, reads each sibling from
 * the preset whenever data or flags asks, so the preset must outlive the model.
 */
#include "modelgui/siblinglistmodel.h"

#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/treeitemconnection.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubpresethelper.h"

#include <QCoreApplication>

namespace {

// EQs of the item whose "is-special" reads as given.
int countEqs(const TreeItem *item, bool special)
{
    int n = 0;
    for (const TreeItem *eq : item->childrenByXmlTag(TuvTags::Eq))
        if (eq->getChildData(TuvTags::IsSpecial).toBool() == special)
            ++n;
    return n;
}

} // namespace

SiblingListModel::SiblingListModel(const DevicePreset *preset, const TreeItemAddress &channel,
                                   EqRows::Filter filter, QObject *parent)
    : QAbstractListModel(parent)
    , m_preset(preset)
    , m_filter(filter)
{
    const int n = preset->nChildren(channel.parent(), channel.lastTag());
    // The source is left out, so a row is not a channel index: with the source at index 2, row 2
    // stands for index 3. Qt::UserRole returns the real index.
    for (int i = 0; i < n; ++i)
        if (i != channel.lastIndex())
            m_siblings.append(channel.sibling(i));
    const TreeItem *source = preset->hasAddress(channel) ? preset->itemForAddress(channel) : nullptr;
    // A source that is not in the preset leaves m_eqsToCopy at 0.
    if (!source)
        return;
    switch (filter) {
    case EqRows::AllEqs:
        m_eqsToCopy = source->childCountByXmlTag(TuvTags::Eq);
        break;
    case EqRows::RoomEqs:
        m_eqsToCopy = countEqs(source, true);
        break;
    case EqRows::MasterEqs:
        m_eqsToCopy = countEqs(source, false);
        break;
    }
}

int SiblingListModel::rowCount(const QModelIndex &) const
{
    return m_siblings.size();
}

TreeItemAddress SiblingListModel::addrForIndex(const QModelIndex &index) const
{
    return m_siblings.value(index.row());
}

bool SiblingListModel::hasChannelEnoughFreeEqs(const QModelIndex &index) const
{
    if (m_filter != EqRows::RoomEqs && m_filter != EqRows::MasterEqs)
        return true;
    const TreeItem *sibling = m_preset->itemForAddress(addrForIndex(index));
    // A copy replaces EQs of the filtered kind and keeps the other kind, so for RoomEqs the
    // sibling's non-special EQs are counted. With 6 kept, 5 to copy and a maximum of 10, 11 do not
    // fit.
    const int kept = countEqs(sibling, m_filter == EqRows::MasterEqs);
    const int maximum = sibling->description()->connectionTo(TuvTags::Eq).maxCount;
    return kept + m_eqsToCopy <= maximum;
}

QVariant SiblingListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_siblings.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return Zub::nameForChannel(m_preset, m_siblings[index.row()]);
    case Qt::ToolTipRole:
        return hasChannelEnoughFreeEqs(index)
            ? QString()
            : QCoreApplication::translate("SiblingListModel", "Channel doesn't have enough free EQs");
    case Qt::UserRole:
        return m_siblings[index.row()].lastIndex();
    default:
        return QVariant();
    }
}

Qt::ItemFlags SiblingListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    if (index.isValid() && !hasChannelEnoughFreeEqs(index))
        flags &= ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return flags;
}
