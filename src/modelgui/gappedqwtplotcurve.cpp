/*
 * Splits the samples into runs without NaN and has QwtPlotCurve draw each run separately.
 */
#include "modelgui/gappedqwtplotcurve.h"

#include <cmath>

void GappedQwtPlotCurve::drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                                   const QRectF &canvasRect, int from, int to) const
{
    // Curve fitting needs all samples, not just the requested range.
    if (testCurveAttribute(Fitted)) {
        from = 0;
        to = int(dataSize()) - 1;
    }
    int runStart = -1;
    for (int i = from; i <= to; ++i) {
        if (!std::isnan(sample(i).y())) {
            if (runStart < 0)
                runStart = i;
        } else if (runStart >= 0) {
            QwtPlotCurve::drawLines(painter, xMap, yMap, canvasRect, runStart, i - 1);
            runStart = -1;
        }
    }
    // A run that reaches the last sample has no NaN to end it.
    if (runStart >= 0)
        QwtPlotCurve::drawLines(painter, xMap, yMap, canvasRect, runStart, to);
}
