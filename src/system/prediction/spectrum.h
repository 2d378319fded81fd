#pragma once

#include "editorwidgets/eqgui.h"
#include "system/prediction/dinfrequencyband.h"

#include <QPointF>
#include <QVector>

#include <boost/optional.hpp>

#include <memory>

class AutoEqCurveUpdater;
class AxisAdjuster;
class DynamicEqTableModel;
class MappingProgressIndicator;
class QwtPlotLegendItem;
class QwtPlotPicker;
class QwtText;
class ScenarioDbManager;
class Simulation;
class SpectrumAveragedCurve;
class SpectrumControls;
class SpectrumListenerCurve;
class Synchronizer;

// The designer's spectrum pane: the predicted response of every listener position and audience area (absolute
// levels, left axis) and the model curve of every auto EQ (relative, right axis), over the EQ layer of the edited
// virtual matrix. Curves follow the project's objects through synchronised maps; each is owned and recomputed by
// its updater. A selector switches the listener curves between per-frequency responses and band levels.
class Spectrum : public EqGui
{
    Q_OBJECT
public:
    using BandChoice = boost::optional<DinFrequencyBand::BandType>;

    // Nothing is owned but what the spectrum creates; the manager, model and engine must outlive it.
    Spectrum(ScenarioDbManager *manager, DynamicEqTableModel *eqModel, Simulation *simulation,
             QWidget *parent = nullptr);
    ~Spectrum() override;

    // Recomputes the listener and audience curves for the band choice; the auto-EQ curves do not depend on it.
    void setBandType(BandChoice bandType);
    // The left axis in absolute dB; the right (relative) axis spans the same range around 0.
    void setLeftAxisLimits(double lo, double hi);
    // Band spectra need an active engine with an input spectrum.
    void updateBandSpectraEnabled();

    BandChoice bandType() const { return m_bandType; }
    // 1000 frequencies from 20 Hz, evenly spaced on a log scale below 20 kHz.
    const QVector<double> &spectrumFrequencies() const { return m_frequencies; }
    Simulation *simulation() const { return m_simulation; }
    MappingProgressIndicator *progressIndicator() const { return m_progress; }
    SpectrumControls *controls() const { return m_controls; }
    AxisAdjuster *axisAdjuster() const { return m_axisAdjuster; }
    QwtPlotLegendItem *legendItem() const { return m_legend; }
    QwtPlotPicker *picker() const { return m_picker; }

    // The updater of an object's curve; null when the spectrum shows none for it.
    SpectrumListenerCurve *listenerCurve(const QObject *position) const;
    SpectrumAveragedCurve *audienceCurve(const QObject *area) const;
    AutoEqCurveUpdater *autoEqCurve(const QObject *autoEq) const;

    // The tracker's text at a point in bottom- and left-axis coordinates: frequency, absolute and relative level.
    QwtText trackerText(const QPointF &pos) const;

    class ListenerMap;
    class AudienceMap;
    class AutoEqMap;

private:
    QVector<double> m_frequencies;
    Simulation *m_simulation;
    AxisAdjuster *m_axisAdjuster;
    SpectrumControls *m_controls;
    MappingProgressIndicator *m_progress;
    std::shared_ptr<ListenerMap> m_listenerMap;
    std::shared_ptr<AudienceMap> m_audienceMap;
    std::shared_ptr<AutoEqMap> m_autoEqMap;
    QwtPlotLegendItem *m_legend;
    BandChoice m_bandType;
    Synchronizer *m_listenerSync = nullptr;
    Synchronizer *m_autoEqSync = nullptr;
    QwtPlotPicker *m_picker = nullptr;
};
