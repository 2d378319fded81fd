#pragma once

#include "modelgui/curveplot.h"

#include <QVector>

class QwtPlotCurve;

namespace QelAlgo {
struct AutoEqConfig;
}

// The small plot of an auto EQ's target response (band limits times slope) in the auto-EQ editor.
class AutoEqTargetResponsePlot : public CurvePlot
{
    Q_OBJECT
public:
    explicit AutoEqTargetResponsePlot(QWidget *parent = nullptr);

    void showTargetResponse(const QelAlgo::AutoEqConfig &config);
    // Leaves the replot to the caller.
    void hideCurve();

    QwtPlotCurve *curve() const { return m_curve; }
    const QVector<double> &plotFrequencies() const { return m_frequencies; }

private:
    QVector<double> m_frequencies;
    QwtPlotCurve *m_curve;
};
