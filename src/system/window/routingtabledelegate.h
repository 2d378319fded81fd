#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;
class QPushButton;

// Cells of the routing table: port cells choose among the ports of their own device, and the last column holds
// each connection's remove button.
class RoutingTableDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit RoutingTableDelegate(QAbstractItemView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

    // A new remove button without parent; the caller hands it to the view.
    QPushButton *createButtonForIndex(const QModelIndex &index) const;

public slots:
    void forceCommit();

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    QAbstractItemView *m_view;
};
