#pragma once

#include "system/prediction/abstractspectrumcurveupdater.h"
#include "system/prediction/simulation.h"

#include <QFutureWatcher>
#include <QPointer>

#include <memory>

class AutoEqObject;
class QwtPlotCurve;
class Spectrum;

// The model curve of one auto EQ on the spectrum plot, in dB over frequency, recomputed ten milliseconds after the
// last change of the auto EQ, its listener object or the audio system. Setting a new future on the watcher drops
// the pending notifications of the old one, so an overtaken computation never reaches the curve.
class AutoEqCurveUpdater : public AbstractSpectrumCurveUpdater
{
    Q_OBJECT
public:
    AutoEqCurveUpdater(std::unique_ptr<QwtPlotCurve> curve, AutoEqObject *autoEq, Spectrum *spectrum);
    ~AutoEqCurveUpdater() override;

    QwtPlotCurve *curve() const { return m_curve.get(); }
    QFutureWatcher<Simulation::ModelCurve> *watcher() const { return m_watcher; }

    void onComputationFinished();

    // The curve's points for a model curve: (bin frequency in Hz, 20 log10 of the gain). Bins whose gain is not
    // positive (a listener deleted during the computation gives zeros) have no level and are left out.
    static QVector<QPointF> curvePoints(const Simulation::ModelCurve &model);

protected:
    void cancelComputation() override;
    void actuallyUpdate() override;

private:
    Spectrum *m_spectrum;
    QPointer<AutoEqObject> m_autoEq;
    std::unique_ptr<QwtPlotCurve> m_curve;
    QFutureWatcher<Simulation::ModelCurve> *m_watcher;
};
