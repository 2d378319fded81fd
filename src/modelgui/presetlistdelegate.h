#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;
class QPushButton;
class QelPalette;

// Shows the cells whose Qt::UserRole data reads "button" as a flat button whose menu holds the row's actions
// (Qt::UserRole + 1, a QList<QAction*>) and whose icon is the cell's decoration.
class PresetListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr const char *ButtonTag = "button";
    static constexpr int ActionsRole = Qt::UserRole + 1;

    // The view is the delegate's parent.
    explicit PresetListDelegate(QAbstractItemView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QPushButton *createButtonForIndex(const QModelIndex &index) const;

private:
    QAbstractItemView *m_view;
    const QelPalette *m_palette;
};
