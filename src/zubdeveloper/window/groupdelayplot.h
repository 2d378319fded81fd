#pragma once

#include "zubdeveloper/window/plotgroupplot.h"

class AxisAdjuster;
class ProjectSettings;
class StoredAxisRange;

// Group delay in ms against frequency; the left range belongs to the project.
class GroupDelayPlot : public PlotGroupPlot
{
    Q_OBJECT

public:
    explicit GroupDelayPlot(ProjectSettings *settings, QWidget *parent = nullptr);
    ~GroupDelayPlot() override;

    void setAxisLimits(double lo, double hi);
    void reloadSettings();

    AxisAdjuster *axisAdjuster() const { return m_adjuster; }
    StoredAxisRange *storedRange() const { return m_range; }

private:
    AxisAdjuster *m_adjuster;
    ProjectSettings *m_settings;
    StoredAxisRange *m_range;
};
