#pragma once

#include <QMap>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

class QAbstractItemView;
class QAction;
class QLabel;
class QPushButton;

// Turns the cells of the device table into the controls their editor kind names: text for name and type, the
// connection with a busy animation, drop-down lists for preset and input, the controller button and the menu
// button with the row's commands. Cell widgets are made at a cell's first paint and kept in step with the cell
// at every paint; a drop-down list whose cell becomes disabled is closed without committing.
class ZubDeviceOverviewDelegate : public QStyledItemDelegate
{
public:
    // Installs itself as the view's delegate; the view is its parent.
    explicit ZubDeviceOverviewDelegate(QAbstractItemView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

    void closeEditorsForIndex(const QModelIndex &index) const;

    QLabel *createBusyLabel() const;
    QPushButton *createButton(QAction *action) const;
    QPushButton *createMenuButton(const QList<QAction *> &actions) const;

private:
    QAbstractItemView *m_view;
    // The drop-down lists made by createEditor, by the cell they edit.
    mutable QMap<QPersistentModelIndex, QPointer<QWidget>> m_openEditors;
};
