/*
 * Draws the cells of a preset list and turns the tagged ones into real push buttons as they are
 * painted. A button is built at the first paint of its cell, handed to the view as that cell's
 * index widget and found there again at later paints, which place it and fill the cell behind it.
 * Its menu makes the row current before it opens, so an action chosen there finds its own row
 * selected as the current one.
 */
#include "modelgui/presetlistdelegate.h"

#include "modelgui/qelpalette.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QPushButton>

PresetListDelegate::PresetListDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
    , m_palette(QelPalette::instance())
{
}

void PresetListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.data(Qt::UserRole).toString() != QLatin1String(ButtonTag)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    auto *button = qobject_cast<QPushButton *>(m_view->indexWidget(index));
    if (!button) {
        button = createButtonForIndex(index);
        m_view->setIndexWidget(index, button);
    }
    // Deleted actions leave the menu by themselves; an emptied menu takes the row's current list.
    if (button->menu()->actions().isEmpty())
        button->menu()->addActions(index.data(ActionsRole).value<QList<QAction *>>());
    button->setGeometry(option.rect);
    if (option.state & QStyle::State_Enabled) {
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->fillRect(option.rect,
                          (option.state & QStyle::State_Selected) ? m_palette->selectionBrush : option.backgroundBrush);
        painter->restore();
    }
}

QPushButton *PresetListDelegate::createButtonForIndex(const QModelIndex &index) const
{
    auto *button = new QPushButton;
    button->setIcon(index.data(Qt::DecorationRole).value<QIcon>());
    button->setFlat(true);
    auto *menu = new QMenu(button);
    button->setMenu(menu);
    // The persistent index follows its row when others are inserted or removed, and turns invalid
    // once the row is gone.
    const QPersistentModelIndex persistent(index);
    QAbstractItemView *view = m_view;
    connect(menu, &QMenu::aboutToShow, view, [view, persistent] {
        if (persistent.isValid())
            view->setCurrentIndex(persistent);
    });
    return button;
}
