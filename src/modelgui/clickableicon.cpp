/*
 * Swaps two images through a style sheet, without hover events, and emits clicked as soon as any
 * mouse button goes down.
 */
#include "modelgui/clickableicon.h"

#include <QMouseEvent>

ClickableIcon::ClickableIcon(const QString &normalImage, const QString &hoverImage, QWidget *parent)
    : QLabel(parent)
    , m_normal(normalImage)
{
    setCursor(Qt::ArrowCursor);
    setStyleSheet(
        QStringLiteral("QLabel {image: url(%1); }QLabel:hover { image: url(%2); }").arg(normalImage, hoverImage));
}

QSize ClickableIcon::sizeHint() const
{
    // The style sheet's image sets no label pixmap, so the size comes from here.
    return m_normal.size();
}

void ClickableIcon::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    emit clicked();
}
