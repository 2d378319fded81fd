#pragma once

#include "modelgui/plotcontrol.h"
#include "system/views/riggingplot.h"

#include <memory>

class Ui_RiggingPlotControl;

// The perspective selector on the rigging plot's canvas.
class RiggingPlotControl : public PlotControl
{
    Q_OBJECT
public:
    explicit RiggingPlotControl(RiggingPlot *plot);
    ~RiggingPlotControl() override;

    RiggingPlot::Perspective currentPerspective() const;

signals:
    // For listeners; the control drives its plot directly.
    void perspectiveSelected(RiggingPlot::Perspective perspective);

private:
    std::unique_ptr<Ui_RiggingPlotControl> m_ui;
};
