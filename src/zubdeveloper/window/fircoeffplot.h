#pragma once

#include "zubdeveloper/window/plotgroupplot.h"

#include <QHash>

class AxisAdjuster;

// FIR coefficients against time in ms, each FIR curve with its window drawn over it.
class FirCoeffPlot : public PlotGroupPlot
{
    Q_OBJECT

public:
    explicit FirCoeffPlot(QWidget *parent = nullptr);
    ~FirCoeffPlot() override;

    // Empty values hide the window; ids without a window curve are ignored.
    void setWindowSamples(const FullCurveId &id, const QVector<double> &times, const QVector<double> &values);
    void setAxisLimits(double lo, double hi);

    QwtPlotCurve *windowCurve(const FullCurveId &id) const { return m_windowCurves.value(id); }
    AxisAdjuster *axisAdjuster() const { return m_adjuster; }

protected:
    QList<QwtPlotCurve *> createAdditionalCurves(const FullCurveId &id) override;

private:
    AxisAdjuster *m_adjuster;
    QHash<FullCurveId, QwtPlotCurve *> m_windowCurves;
};
