/*
 * Plots FIR coefficients on a linear time axis that scales itself, with an amplitude range the
 * user can adjust. Each FIR curve gets a companion curve for its window, created along with it and
 * kept by curve id, through which setWindowSamples() finds it again.
 */
#include "zubdeveloper/window/fircoeffplot.h"

#include "modelgui/axisadjuster.h"
#include "modelgui/curveplotcurve.h"
#include "modelgui/palette.h"
#include "zubdeveloper/window/curveplotpicker.h"

#include <QDebug>

#include <qwt_scale_draw.h>
#include <qwt_scale_engine.h>

FirCoeffPlot::FirCoeffPlot(QWidget *parent)
    : PlotGroupPlot(tr("amplitude"), false, parent)
    , m_adjuster(new AxisAdjuster(yLeft, -2, 2, 0.01, this))
{
    // Full scale of 1 in both directions plus a margin of a tenth. The adjuster can widen this to
    // 2 or narrow it.
    setAxisScale(yLeft, -1.1, 1.1);
    setAxisScaleEngine(xBottom, new QwtLinearScaleEngine(10));
    setAxisAutoScale(xBottom, true);
    setAxisTitle(xBottom, tr("time [ms]"));
    setAxisScaleDraw(xBottom, new QwtScaleDraw);
    new CurvePlotPicker(canvas(), QStringLiteral(" ms"), 1, QString(), 2);
    connect(m_adjuster, &AxisAdjuster::limitsChanged, this, &FirCoeffPlot::setAxisLimits);
    updateAxes();
}

FirCoeffPlot::~FirCoeffPlot() = default;

// Curves of other kinds get no companion and no entry in the hash, so setWindowSamples() finds a
// null pointer for them and only warns.
QList<QwtPlotCurve *> FirCoeffPlot::createAdditionalCurves(const FullCurveId &id)
{
    if (id.kind != Zub::Fir)
        return {};
    QwtPlotCurve *window = createCurve(Palette::windowPenByCurveId(id));
    m_windowCurves.insert(id, window);
    return {window};
}

void FirCoeffPlot::setWindowSamples(const FullCurveId &id, const QVector<double> &times,
                                    const QVector<double> &values)
{
    QwtPlotCurve *window = m_windowCurves.value(id);
    if (!window) {
        qWarning().noquote() << "Ignoring window samples for" << id.toString() << "which has no window curve";
        return;
    }
    showSamples(window, times, values, values.isEmpty());
}

void FirCoeffPlot::setAxisLimits(double lo, double hi)
{
    setAxisScale(yLeft, lo, hi);
    replot();
}
