#pragma once

#include <QSpinBox>

// A QSpinBox for scrolling panes: the mouse wheel changes it only while it has keyboard focus, otherwise the pane
// scrolls.
class CautiousSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit CautiousSpinBox(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};
