#pragma once

#include "modelgui/curveplot.h"

#include <QList>
#include <QMap>
#include <QVector>

class QwtPlotCurve;

namespace QelAlgo {
class CrossoverTarget;
}

// The FIR crossover targets of the outputs as gains in dB over frequency, one curve per output in the output's
// colour, on fixed axes (20 Hz to 20 kHz, -30 to +10 dB).
class TargetFrPlot : public CurvePlot
{
    Q_OBJECT

public:
    static constexpr int NOutputs = 6;
    // A gain of zero has no level: it is drawn at this floor, far below the axis, rather than dropped.
    static constexpr double FloorDb = -400.0;

    explicit TargetFrPlot(QWidget *parent = nullptr);

    // Outputs outside 0 to 5 are ignored.
    void setOutputVisible(bool visible, int output);
    // Evaluates the target at the plot's 500 frequencies and draws it as the output's curve.
    void replotOutput(int output, const QelAlgo::CrossoverTarget &target);
    // Draws levels computed by levelsOf as the outputs' curves, then replots once: several plots share one
    // evaluation per output, and a shown plot is painted once for all of them. Empty levels empty the curve.
    void setOutputLevels(const QMap<int, QVector<double>> &levelsByOutput);

    // The target's gains in dB at the plot frequencies, clipped to the floor.
    static QVector<double> levelsOf(const QelAlgo::CrossoverTarget &target);
    static const QVector<double> &plotFrequencies();

    // Every other frequency of the computed curves' grid: 20 * exp(i / 72.5) Hz.
    const QVector<double> &frequencies() const { return plotFrequencies(); }
    QwtPlotCurve *curve(int output) const { return m_curves.value(output); }

private:
    QList<QwtPlotCurve *> m_curves;
};
