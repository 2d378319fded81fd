#pragma once

#include "zubdeveloper/window/plotgroupplot.h"

#include <QHash>
#include <QList>
#include <QPair>

class PhasePlotControl;

// Phase in degrees against frequency. The total curves can be drawn with a delay removed (the phase offset), set by
// hand or following the smallest latency of the outputs behind them; the received samples are kept so that the
// offset can change without recomputing anything.
class PhasePlot : public PlotGroupPlot
{
    Q_OBJECT

public:
    explicit PhasePlot(QWidget *parent = nullptr);

    void setCurveSamples(const FullCurveId &id, const QVector<double> &x, const QVector<double> &y) override;
    void setPhaseOffset(double offset);
    void updateAutoPhaseOffsetIfNeeded();
    void notifyLatencyChanged(int output, double latency);
    // Outputs 0 to n-1 stand behind an input-side total.
    void setNOutputs(int n);
    // The outputs an input-side total stands for, under their own indices.
    void setFedOutputs(const QList<int> &outputs);
    void refreshCurve(const FullCurveId &id);

    double phaseOffset() const { return m_phaseOffset; }
    PhasePlotControl *control() const { return m_control; }
    bool hasCachedSamples(const FullCurveId &id) const { return m_cache.contains(id); }

    // Phase p (degrees) at f Hz with a delay of t ms removed, wrapped into [-180, 180).
    static double shiftedPhase(double p, double f, double t);

protected:
    void notifyCurveVisibilityChanged(const FullCurveId &id, bool visible) override;

private:
    int m_nOutputs = 0;
    QList<int> m_fedOutputs;
    QHash<int, double> m_latencies;
    double m_phaseOffset = 0;
    QHash<FullCurveId, QPair<QVector<double>, QVector<double>>> m_cache;
    PhasePlotControl *m_control;
};
