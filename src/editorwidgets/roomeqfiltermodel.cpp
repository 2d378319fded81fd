/*
 * Keeps the source rows whose flag matches the wanted value, so two instances with opposite values
 * split one table between them.
 */
#include "editorwidgets/roomeqfiltermodel.h"

#include "modelgui/abstracttreetablemodel.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

RoomEqFilterModel::RoomEqFilterModel(AbstractTreeTableModel *source, bool wanted, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_source(source)
    , m_wanted(wanted)
{
    setSourceModel(source);
}

bool RoomEqFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const TreeItem *item = m_source->itemByRow(sourceRow);
    // A row without an item is dropped whichever value is wanted.
    return item && item->getChildData(TuvTags::IsSpecial).toBool() == m_wanted;
}
