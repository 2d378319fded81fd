#pragma once

#include <QSortFilterProxyModel>

class AbstractTreeTableModel;

// The rows of an EQ table whose "is-special" flag equals the wanted one: the room EQs (true) or the master EQs
// (false) of an input's shared list.
class RoomEqFilterModel : public QSortFilterProxyModel
{
public:
    RoomEqFilterModel(AbstractTreeTableModel *source, bool wanted, QObject *parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    AbstractTreeTableModel *m_source;
    bool m_wanted;
};
