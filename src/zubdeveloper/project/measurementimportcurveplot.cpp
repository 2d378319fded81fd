/*
 * Draws one imported spectrum as level over a logarithmic frequency axis: the constructor fixes
 * both axes and creates the curve, and later samples just replace that curve's points.
 */
#include "zubdeveloper/project/measurementimportcurveplot.h"

#include "computation/fullcurveid.h"
#include "modelgui/curveplotcurve.h"
#include "modelgui/frequencyscaledraw.h"
#include "modelgui/palette.h"

#include <qwt_scale_engine.h>

MeasurementImportCurvePlot::MeasurementImportCurvePlot(QWidget *parent)
    : CurvePlot(parent, tr("frequency [Hz]"), tr("sensitivity [dB]"))
    , m_curve(createCurve(Palette::penByCurveId(FullCurveId(Zub::Sum, FullCurveId::Input, 0))))
{
    setAxisScaleEngine(xBottom, new QwtLogScaleEngine(10));
    setAxisScale(xBottom, 20, 20000);
    // The explicit division takes precedence over the ticks derived from the range above.
    setAxisScaleDiv(xBottom, makeFrequencyScaleDiv());
    setAxisScaleDraw(xBottom, new FrequencyScaleDraw);
    setAxisScale(yLeft, 70, 130);
    // Shown from the developer window's panes and plots, with their dark canvas, whatever the dialog's parent.
    setStyleSheet(Palette::ZubDeveloperStyleSheet);
}

void MeasurementImportCurvePlot::setSamples(const QVector<double> &x, const QVector<double> &y)
{
    m_curve->setSamples(x, y);
    // Without a replot the canvas could keep showing the previous curve.
    replot();
}
