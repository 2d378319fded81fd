#include "modelgui/htmldelegate.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextDocument>

namespace {

QStyle *styleOf(const QStyleOptionViewItem &option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

// The style lays the text rectangle out from the text read as plain text, one line high; the rich text wraps at its
// width instead and takes the lines it needs below its top.
QRect textRectOf(const QStyleOptionViewItem &option)
{
    return styleOf(option)->subElementRect(QStyle::SE_ItemViewItemText, &option);
}

} // namespace

void HtmlDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QStyle *style = styleOf(opt);

    QTextDocument document;
    document.setHtml(opt.text);
    // The text rectangle is laid out from the text, so it is taken before the text is cleared: without text the
    // style gives it no width and the document would be clipped away.
    QRect textRect = textRectOf(opt);
    document.setTextWidth(textRect.width());
    // Text taller than the style's rectangle takes the cell's height, centred in it as far as it fits.
    const int height = int(document.size().height());
    if (height > textRect.height()) {
        textRect.setTop(opt.rect.top() + qMax(0, (opt.rect.height() - height) / 2));
        textRect.setBottom(opt.rect.bottom());
    }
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
    // Wrapped at the width that painting gives it: the cell's less its icon and margins.
    document.setTextWidth(opt.rect.width() > 0 ? textRectOf(opt).width() : opt.rect.width());
    return QSize(qMax(option.decorationSize.width(), int(document.idealWidth())),
                 qMax(option.decorationSize.height(), int(document.size().height())));
}
