/*
 * Draws ordinary cells through the base class and covers cells of kind "button" with a real push
 * button, made at the cell's first paint and refreshed at later ones. A click comes out as
 * uninstallRequested() with the definition's id.
 */
#include "system/window/woxfilesdelegate.h"

#include "modelgui/palette.h"
#include "system/model/woxfilesmodel.h"

#include <QAbstractItemView>
#include <QPushButton>

WoxFilesDelegate::WoxFilesDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
}

void WoxFilesDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString kind = index.data(Qt::UserRole).toString();
    QStyleOptionViewItem copy(option);
    if (!index.flags().testFlag(Qt::ItemIsEditable))
        copy.state |= QStyle::State_ReadOnly;
    if (kind != QLatin1String("button")) {
        QStyledItemDelegate::paint(painter, copy, index);
        return;
    }
    // The view takes ownership of the button and keeps it for this cell, so the check stops each
    // paint from making another.
    if (!m_view->indexWidget(index))
        m_view->setIndexWidget(index, createUninstallButton(index.data(WoxFilesModel::WoxIdRole).toString()));
    if (auto *button = qobject_cast<QPushButton *>(m_view->indexWidget(index))) {
        button->setToolTip(index.data(Qt::ToolTipRole).toString());
        button->setEnabled(index.flags().testFlag(Qt::ItemIsEnabled));
    }
}

QPushButton *WoxFilesDelegate::createUninstallButton(const QString &id) const
{
    auto *button = new QPushButton;
    button->setIcon(Palette::makeIcon(QStringLiteral("stop32"), Palette::LightIcon));
    button->setIconSize(QSize(32, 32));
    // The id is copied at creation; later paints refresh only the tooltip and the enabled state.
    connect(button, &QPushButton::clicked, this, [this, id] { emit uninstallRequested(id); });
    return button;
}
