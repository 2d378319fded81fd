#pragma once

#include <QDoubleSpinBox>

// A QDoubleSpinBox for scrolling panes: the mouse wheel changes it only while it has keyboard focus, otherwise the pane
// scrolls.
class CautiousDoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit CautiousDoubleSpinBox(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};
