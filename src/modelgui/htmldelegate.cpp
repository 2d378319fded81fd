#include "modelgui/htmldelegate.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextDocument>

void HtmlDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();

    QTextDocument document;
    document.setHtml(opt.text);
    // The text rectangle is laid out from the text, so it is taken before the text is cleared: without text the
    // style gives it no width and the document would be clipped away.
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt);
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter);

    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = opt.palette;
    painter->save();
    painter->translate(textRect.topLeft());
    painter->setClipRect(textRect.translated(-textRect.topLeft()));
    document.documentLayout()->draw(painter, context);
    painter->restore();
}

QSize HtmlDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QTextDocument document;
    document.setHtml(opt.text);
    document.setTextWidth(opt.rect.width());
    return QSize(qMax(option.decorationSize.width(), int(document.idealWidth())),
                 qMax(option.decorationSize.height(), int(document.size().height())));
}
