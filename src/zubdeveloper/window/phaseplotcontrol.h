#pragma once

#include "modelgui/plotcontrol.h"

class QCheckBox;
class QDoubleSpinBox;

// The phase plot's overlay: the delay removed from total curves, or a tick that makes it follow the latency.
class PhasePlotControl : public PlotControl
{
    Q_OBJECT

public:
    explicit PhasePlotControl(QWidget *parent = nullptr);

    bool isAutoPhase() const;
    // Clamped to 0..999 ms and rounded to 0.01 ms by the box.
    void setOffset(double offset);

    QDoubleSpinBox *offsetBox() const { return m_offsetBox; }
    QCheckBox *autoBox() const { return m_autoBox; }

signals:
    void phaseOffsetChanged(double phaseOffset);
    void autoPhaseChanged(bool isAutomatic);

private:
    QDoubleSpinBox *m_offsetBox;
    QCheckBox *m_autoBox;
};
