/*
 * Turns an auto EQ's simulated gains into a decibel curve on a plot. A change signal leads through
 * the base class's timer to actuallyUpdate(), which hands the simulation's future to the watcher;
 * its finished signal brings the result to onComputationFinished(), which fills the curve and
 * replots.
 */
#include "system/prediction/autoeqcurveupdater.h"

#include "system/library/futurewatch.h"
#include "system/model/autoeqobject.h"
#include "system/prediction/spectrum.h"

#include <QDebug>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr double TwoPi = 6.283185307179586;
}

AutoEqCurveUpdater::AutoEqCurveUpdater(std::unique_ptr<QwtPlotCurve> curve, AutoEqObject *autoEq,
                                       Spectrum *spectrum)
    : AbstractSpectrumCurveUpdater(10)
    , m_spectrum(spectrum)
    , m_autoEq(autoEq)
    , m_curve(std::move(curve))
    , m_watcher(new QFutureWatcher<Simulation::ModelCurve>(this))
{
    connect(m_watcher, &QFutureWatcherBase::finished, this, &AutoEqCurveUpdater::onComputationFinished);
    connect(spectrum->simulation(), &Simulation::audioSystemChanged, this, &AbstractSpectrumCurveUpdater::update);
    if (autoEq)
        connect(autoEq, &AutoEqObject::sourceCurveChanged, this, &AbstractSpectrumCurveUpdater::update);
}

// The watcher is deleted before the curve so that no finished notification can reach a curve that
// is gone. Left to the QObject parent, it would outlive the members.
AutoEqCurveUpdater::~AutoEqCurveUpdater()
{
    m_watcher->future().cancel();
    delete m_watcher;
    m_curve.reset();
}

void AutoEqCurveUpdater::cancelComputation()
{
    cancelUnlessFinished(m_watcher->future());
}

void AutoEqCurveUpdater::actuallyUpdate()
{
    // The auto EQ may have been destroyed while the timer was running; the QPointer is null then.
    AutoEqObject *autoEq = m_autoEq.data();
    if (!autoEq) {
        qDebug() << "Auto EQ is deleted. We (" << this << ") should be deleted soon.";
        return;
    }
    m_curve->setTitle(autoEq->name());
    m_watcher->setFuture(m_spectrum->simulation()->computeAutoEqModelCurve(autoEq));
}

// The frequency comes from the bin number k, so skipped bins do not shift later ones. With 10 Hz
// per bin, a gain of 0.1 in bin 3 becomes the point (30, -20).
QVector<QPointF> AutoEqCurveUpdater::curvePoints(const Simulation::ModelCurve &model)
{
    const QVector<double> &values = model.first;
    const double hzPerBin = model.second.omegaStep / TwoPi;
    const int n = std::min(values.size(), int(model.second.nSamples()));
    QVector<QPointF> points;
    points.reserve(n);
    for (int k = 0; k < n; ++k) {
        // 20 log10 of zero is -inf, which no plot can place.
        if (values.at(k) > 0.0)
            points.append(QPointF(k * hzPerBin, 20.0 * std::log10(values.at(k))));
    }
    return points;
}

void AutoEqCurveUpdater::onComputationFinished()
{
    // A cancelled future also reports finished; returning here keeps the previous curve, whereas a
    // finished one without a result empties it.
    const QFuture<Simulation::ModelCurve> done = m_watcher->future();
    if (done.isCanceled())
        return;
    m_curve->setSamples(done.resultCount() > 0 ? curvePoints(done.result()) : QVector<QPointF>());
    if (QwtPlot *plot = m_curve->plot())
        plot->replot();
}
