#pragma once

#include <QComboBox>

// A QComboBox for scrolling panes: the mouse wheel changes it only while it has keyboard focus, otherwise the pane
// scrolls.
class CautiousComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit CautiousComboBox(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};
