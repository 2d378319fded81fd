/*
 * Draws item text as an HTML document and derives the size hint from such a document too, wrapped
 * alike.
 */
#pragma once

#include <QStyledItemDelegate>

// Renders cell text as rich text.
class HtmlDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
