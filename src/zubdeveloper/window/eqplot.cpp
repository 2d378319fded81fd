#include "zubdeveloper/window/eqplot.h"

#include "modelgui/axisadjuster.h"
#include "modelgui/palette.h"
#include "zubdeveloper/window/curveplotpicker.h"
#include "zubdeveloper/window/storedaxisrange.h"

#include <QDebug>
#include <QPainter>

#include <qwt_graphic.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>

namespace {
// What the axis boxes can set.
const QwtInterval SplLimits(0, 200);
} // namespace

EqPlot::EqPlot(ProjectSettings *settings, QWidget *parent)
    : PlotGroupPlot(tr("SPL [dB]"), true, parent)
    , m_adjuster(new AxisAdjuster(yLeft, SplLimits.minValue(), SplLimits.maxValue(), 5, this))
    , m_settings(settings)
    , m_range(new StoredAxisRange(settings, QStringLiteral("spl_range_lo"), QStringLiteral("spl_range_hi"), SplLimits,
                                  QwtInterval(60, 120), this))
{
    setAxisTitle(yRight, tr("gain [dB]"));
    new CurvePlotPicker(canvas(), QStringLiteral(" Hz"), 0, QStringLiteral(" dB"), 1);
    connect(m_adjuster, &AxisAdjuster::limitsChanged, this, [this](double lo, double hi) {
        setAxisLimits(lo, hi);
        m_range->scheduleSave();
    });
    // Saving, closing and opening another project end the edit first: a range still waiting goes now, while the
    // project it was set for is there to take it.
    connect(m_adjuster, &AxisAdjuster::editedByUser, m_range, &StoredAxisRange::saveIfPending);
}

EqPlot::~EqPlot()
{
    // A box that has the keyboard ends its edit as the plot goes, when the plot's axes are gone.
    disconnect(m_adjuster, nullptr, m_range, nullptr);
}

void EqPlot::setAxisLimits(double lo, double hi)
{
    setAxisScale(yLeft, lo, hi);
    const double half = (hi - lo) / 2;
    setAxisScale(yRight, -half, half);
    replot();
}

double EqPlot::splRangeLo() const
{
    return axisScaleDiv(yLeft).lowerBound();
}

double EqPlot::splRangeHi() const
{
    return axisScaleDiv(yLeft).upperBound();
}

void EqPlot::reloadSettings()
{
    const QwtInterval range = m_range->reload();
    setAxisLimits(range.minValue(), range.maxValue());
}

QPixmap EqPlot::pixmapForCurveId(const FullCurveId &id) const
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    const QwtPlotCurve *curve = curveForId(id);
    if (!curve) {
        qWarning().noquote() << "No legend icon for" << id.toString() << "which has no curve in this plot";
        return pixmap;
    }
    const QwtGraphic icon = curve->legendIcon(0, QSizeF(16, 16));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(Palette::PlotBackground, Qt::SolidPattern));
    painter.drawRoundedRect(QRectF(0, 0, 16, 16), 2, 2, Qt::AbsoluteSize);
    icon.render(&painter);
    return pixmap;
}
