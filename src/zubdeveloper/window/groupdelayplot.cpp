#include "zubdeveloper/window/groupdelayplot.h"

#include "modelgui/axisadjuster.h"
#include "zubdeveloper/window/curveplotpicker.h"
#include "zubdeveloper/window/storedaxisrange.h"

namespace {
// What the axis boxes can set.
const QwtInterval GroupDelayLimits(-1, 50);
} // namespace

GroupDelayPlot::GroupDelayPlot(ProjectSettings *settings, QWidget *parent)
    : PlotGroupPlot(tr("group delay [ms]"), false, parent)
    , m_adjuster(new AxisAdjuster(yLeft, GroupDelayLimits.minValue(), GroupDelayLimits.maxValue(), 0.1, this))
    , m_settings(settings)
    , m_range(new StoredAxisRange(settings, QStringLiteral("group_delay_range_lo"),
                                  QStringLiteral("group_delay_range_hi"), GroupDelayLimits, QwtInterval(0, 10), this))
{
    setAxisScale(yLeft, 0, 14);
    new CurvePlotPicker(canvas(), QStringLiteral(" Hz"), 0, QStringLiteral(" ms"), 1);
    connect(m_adjuster, &AxisAdjuster::limitsChanged, this, [this](double lo, double hi) {
        setAxisLimits(lo, hi);
        m_range->scheduleSave();
    });
    // Saving, closing and opening another project end the edit first: a range still waiting goes now, while the
    // project it was set for is there to take it.
    connect(m_adjuster, &AxisAdjuster::editedByUser, m_range, &StoredAxisRange::saveIfPending);
    updateAxes();
}

GroupDelayPlot::~GroupDelayPlot()
{
    // A box that has the keyboard ends its edit as the plot goes, when the plot's axes are gone.
    disconnect(m_adjuster, nullptr, m_range, nullptr);
}

void GroupDelayPlot::setAxisLimits(double lo, double hi)
{
    setAxisScale(yLeft, lo, hi);
    replot();
}

void GroupDelayPlot::reloadSettings()
{
    const QwtInterval range = m_range->reload();
    setAxisLimits(range.minValue(), range.maxValue());
}
