#pragma once

#include <QStyledItemDelegate>

class QAbstractButton;
class QAbstractItemView;

// The cell delegate of the EQ and filter tables: value lists edit in a combo box, numbers in a spin box with the
// value's range, resolution and unit, and boolean and remove cells carry a button that lives in the cell. Combo
// box choices and button clicks reach the model at once.
class EqTableDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit EqTableDelegate(QAbstractItemView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

    // A new cell button for the cell's button kind, without parent; the caller hands it to the view.
    virtual QAbstractButton *createButtonForIndex(const QModelIndex &index) const;

protected slots:
    void forceCommit();

protected:
    QAbstractItemView *view() const { return m_view; }

private:
    QAbstractItemView *m_view;
};
