#pragma once

#include "modelgui/abstracttreetablemodel.h"

// The parametric EQ bands ("eq") of an input or output: active, type, frequency, gain and quality.
class EqTableModel : public AbstractTreeTableModel
{
    Q_OBJECT

public:
    explicit EqTableModel(QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Always true; announces eqEffectivelyChanged when the summed response may have changed.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QString sectionHeader(int section) const override;
    QString tagForColumn(int column) const override;
    QPair<int, int> columnRangeByTag(const QString &tag) const override;
    // Quality only for the 12 dB types and Bell, gain only for shelves and Bell.
    bool isItemEnabled(const TreeItem *item) const override;

signals:
    void eqEffectivelyChanged();
};
