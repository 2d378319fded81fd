#include "zubdeveloper/window/zubpresetlistview.h"

#include "modelgui/qelgui.h"

#include <QAbstractItemDelegate>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

ZubPresetListView::ZubPresetListView(QWidget *parent)
    : QListView(parent)
{
}

void ZubPresetListView::setCurrentRow(int row)
{
    if (!model())
        return;
    setCurrentIndex(row < 0 ? QModelIndex() : model()->index(row, 1));
}

void ZubPresetListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (current.isValid())
        emit sigCurrentChanged(current, previous);
}

bool ZubPresetListView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (!QListView::edit(index, trigger, event))
        return false;
    m_editedIndex = index;
    return true;
}

void ZubPresetListView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The list would go on to edit the name of the next row, which makes that preset the working one, or open the
    // last row's name again and keep the keyboard in it: Tab leaves the name for the control beyond the list instead.
    const bool leave = hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem;
    QListView::closeEditor(editor, leave ? QAbstractItemDelegate::NoHint : hint);
    if (leave && hasFocus())
        focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
}

void ZubPresetListView::commitEditedName()
{
    QWidget *editor = state() == EditingState ? indexWidget(m_editedIndex) : nullptr;
    if (!editor)
        return;
    emit itemDelegate()->commitData(editor);
    emit itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void ZubPresetListView::keyPressEvent(QKeyEvent *event)
{
    // The list's own move takes the row to go to before the editor commits, and storing a new preset's name reloads
    // the rows: the move would then go to no row at all, and the list would show none while the new preset is edited.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        commitEditedName();
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

void ZubPresetListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        QListView::mousePressEvent(event);
}

QMenu *ZubPresetListView::contextMenuForRow(int row, QWidget *parent)
{
    const int rows = model()->rowCount();
    // A single "&" in the name would be taken for a shortcut mark and vanish from the entries.
    const QString name = QelGui::withoutMnemonics(model()->index(row, modelColumn()).data(Qt::DisplayRole).toString());
    auto *menu = new QMenu(parent);
    QAction *up = menu->addAction(QelGui::menuPicture(menu, QStringLiteral("://resources/arrowup.png")),
                                  tr("Move \"%1\" up in list").arg(name), this,
                                  [this, row] { emit presetSwapRequested(row, row - 1); });
    up->setEnabled(row > 0);
    QAction *down = menu->addAction(QelGui::menuPicture(menu, QStringLiteral("://resources/arrowdown.png")),
                                    tr("Move \"%1\" down in list").arg(name), this,
                                    [this, row] { emit presetSwapRequested(row, row + 1); });
    down->setEnabled(row < rows - 1);
    menu->addSeparator();
    QAction *remove = menu->addAction(QelGui::menuPicture(menu, QStringLiteral(":/qel_icons/remove_icon")),
                                      tr("Delete \"%1\"").arg(name), this, [this, row] { emit deleteRequested(row); });
    remove->setEnabled(rows > 1);
    return menu;
}

void ZubPresetListView::contextMenuEvent(QContextMenuEvent *event)
{
    // A new preset still being named is no stored row yet: moving or deleting rows around it would revert it midway.
    // The name ends first, as a click elsewhere ends it; storing it reloads the rows, so the row is looked up after.
    commitEditedName();
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid() || !model())
        return;
    QMenu *menu = contextMenuForRow(index.row(), this);
    menu->exec(event->globalPos());
    delete menu;
}
