#pragma once

#include <QStackedWidget>

// A stacked widget whose size hints are those of its current page, not of its largest one. It needs a page before
// it is laid out.
class FlexibleSizeStackedWidget : public QStackedWidget
{
    Q_OBJECT

public:
    using QStackedWidget::QStackedWidget;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
