#pragma once

#include "algo/samplingmetadata.h"
#include "computation/curvecalculator.h"
#include "computation/fullcurveid.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

class AccordeonWidget;
class EqPlot;
class ExtendedBusyAnimation;
class ExtraCurvePicker;
class FirCoeffPlot;
class GroupDelayPlot;
class MeasurementListModel;
class PhasePlot;
class PlotGroupControl;
class ProjectSettings;
class RoutingSimulation;
class SelectedInputSource;
class TreeItem;

namespace QelAlgo {
class FirFilter;
}
namespace UnitConverters {
struct DelayTime;
}

// The plot view of the developer window: amplitude, phase, group delay and FIR coefficients of one input's signal
// path and of the outputs it feeds, the curves chosen in a check-box list, plus one measured reference curve. Only
// shown curves are asked for; while one of them is being computed a busy overlay covers the disabled view.
class PlotGroup : public QWidget
{
    Q_OBJECT

public:
    // Nothing given is owned; the settings keep the amplitude and group-delay ranges, the extra measurements feed the
    // reference-curve picker, the window tells which input its panes select (may be null).
    PlotGroup(RoutingSimulation *simulation, ProjectSettings *settings, MeasurementListModel *extraMeasurements,
              SelectedInputSource *window, QWidget *parent = nullptr);
    ~PlotGroup() override;

    // Whether every shown curve is complete. The extra curve and curves the simulation has no calculator for (an
    // input-side kind kept over a change of input) have nothing to wait for and count as complete.
    bool allCurvesComplete() const;
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // One header per output the current input feeds: its name and whether it is muted.
    void updateControlHeaders();

    QSet<FullCurveId> shownCurves() const { return m_shown; }
    PlotGroupControl *control() const { return m_control; }
    ExtraCurvePicker *extraCurvePicker() const { return m_extraCurvePicker; }
    EqPlot *amplitudePlot() const { return m_amplitudePlot; }
    PhasePlot *phasePlot() const { return m_phasePlot; }
    GroupDelayPlot *groupDelayPlot() const { return m_groupDelayPlot; }
    FirCoeffPlot *firCoeffPlot() const { return m_firCoeffPlot; }
    ExtendedBusyAnimation *busyOverlay() const { return m_busyOverlay; }
    AccordeonWidget *accordeon() const { return m_accordeon; }

signals:
    void curveComputationCompleted();

public slots:
    void reloadSettings();
    void onCurveInvalidated(FullCurveId crvId);
    void onCurveCompleted(FullCurveId crvId);

private:
    void updateAll();
    void updateShowState();
    void updateExtraCurve();
    void updateCurves();
    void initCurves();
    void updateCurveList();
    void updateCurve(const FullCurveId &id, CurveCalculator::ResultFormat format);
    void setCurve(const FullCurveId &id, const QelAlgo::ComplexCurve &curve);
    void setIrregularCurve(const FullCurveId &id, const QPair<QVector<std::complex<double>>, QVector<double>> &curve);
    void showFirCoeffs(const FullCurveId &id, const QelAlgo::FirFilter *filter,
                       const UnitConverters::DelayTime &preFirDelay);
    // The ticked output curves whose outputs moved to other indices, and where they are now.
    void followMovedOutputs(const QSet<FullCurveId> &checked, const QList<int> &outputs, QSet<FullCurveId> *gone,
                            QSet<FullCurveId> *arrived) const;
    void rememberOutputs(const QList<int> &outputs);
    bool isCurveComplete(const FullCurveId &id) const;
    void requestRecomputation(const FullCurveId &id);
    void finishIfAllComplete();

    QSet<FullCurveId> m_shown;
    PlotGroupControl *m_control;
    ExtraCurvePicker *m_extraCurvePicker;
    EqPlot *m_amplitudePlot;
    PhasePlot *m_phasePlot;
    GroupDelayPlot *m_groupDelayPlot;
    FirCoeffPlot *m_firCoeffPlot;
    ExtendedBusyAnimation *m_busyOverlay;
    RoutingSimulation *m_simulation;
    AccordeonWidget *m_accordeon = nullptr;
    bool m_busy = false;
    // The device and output items behind the listed output indices, to tell an output that moved when outputs were
    // added or removed below it.
    QPointer<const TreeItem> m_listedDevice;
    QHash<int, QPointer<const TreeItem>> m_listedOutputs;
};
