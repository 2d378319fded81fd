/*
 * Both hints ask the current page and fall back to QStackedWidget's own while there is no page.
 */
#include "modelgui/flexiblesizestackedwidget.h"

QSize FlexibleSizeStackedWidget::sizeHint() const
{
    const QWidget *page = currentWidget();
    return page ? page->sizeHint() : QStackedWidget::sizeHint();
}

QSize FlexibleSizeStackedWidget::minimumSizeHint() const
{
    const QWidget *page = currentWidget();
    return page ? page->minimumSizeHint() : QStackedWidget::minimumSizeHint();
}
