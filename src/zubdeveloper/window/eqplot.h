#pragma once

#include "zubdeveloper/window/plotgroupplot.h"

#include <QPixmap>

class AxisAdjuster;
class ProjectSettings;
class StoredAxisRange;

// Levels in dB against frequency; filter gains filled on a right-hand gain axis that spans the left range centred
// on 0 dB. The left range belongs to the project.
class EqPlot : public PlotGroupPlot
{
    Q_OBJECT

public:
    explicit EqPlot(ProjectSettings *settings, QWidget *parent = nullptr);
    ~EqPlot() override;

    void setAxisLimits(double lo, double hi);
    double splRangeLo() const;
    double splRangeHi() const;
    void reloadSettings();
    // A 16 by 16 legend icon of the id's curve on the plot background; transparent for an id without a curve.
    QPixmap pixmapForCurveId(const FullCurveId &id) const;

    AxisAdjuster *axisAdjuster() const { return m_adjuster; }
    StoredAxisRange *storedRange() const { return m_range; }

private:
    AxisAdjuster *m_adjuster;
    ProjectSettings *m_settings;
    StoredAxisRange *m_range;
};
