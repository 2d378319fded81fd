/*
 * Keeps a listener's curve on the spectrum plot in step with the simulation. A change of the input
 * signal or audio system triggers an update through the base class; actuallyUpdate then styles the
 * curve and hands the subclass's query to the watcher. When the watcher reports the end,
 * onComputationFinished filters the levels and redraws the plot.
 */
#include "system/prediction/listenercurveupdater.h"

#include "system/library/futurewatch.h"
#include "system/model/listenerobject.h"
#include "system/prediction/simulation.h"
#include "system/prediction/spectrum.h"

#include <QDebug>
#include <cmath>
#include <QPen>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

ListenerCurveUpdater::ListenerCurveUpdater(int intervalMs, std::unique_ptr<QwtPlotCurve> curve,
                                           ListenerObject *object, Spectrum *spectrum)
    : AbstractSpectrumCurveUpdater(intervalMs)
    , m_spectrum(spectrum)
    , m_object(object)
    , m_curve(std::move(curve))
    , m_watcher(new QFutureWatcher<QVector<QPointF>>(this))
{
    // Connected before any future is set, so even a query that ends at once is reported.
    connect(m_watcher, &QFutureWatcherBase::finished, this, &ListenerCurveUpdater::onComputationFinished);
    Simulation *engine = spectrum->simulation();
    connect(engine, &Simulation::inputSignalChanged, this, &AbstractSpectrumCurveUpdater::update);
    connect(engine, &Simulation::audioSystemChanged, this, &AbstractSpectrumCurveUpdater::update);
}

ListenerCurveUpdater::~ListenerCurveUpdater()
{
    // The query ends through the event loop; waiting for it here would never return.
    m_watcher->future().cancel();
    // Deleted by hand, as the QObject parent would delete it only after the members, including the
    // curve, are gone.
    delete m_watcher;
    m_curve.reset();
}

boost::optional<DinFrequencyBand::BandType> ListenerCurveUpdater::bandType() const
{
    return m_spectrum->bandType();
}

void ListenerCurveUpdater::cancelComputation()
{
    cancelUnlessFinished(m_watcher->future());
}

void ListenerCurveUpdater::actuallyUpdate()
{
    ListenerObject *object = m_object.data();
    if (!object) {
        qDebug() << "Listener position is deleted. We (" << this << ") should be deleted soon.";
        return;
    }
    // Colour and title are read afresh on each update and are set before the result arrives.
    m_curve->setPen(QPen(QBrush(object->colour()), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    m_curve->setTitle(object->getByColId(2).toString());
    m_watcher->setFuture(query(object));
}

QVector<QPointF> ListenerCurveUpdater::drawablePoints(const QVector<QPointF> &levels)
{
    QVector<QPointF> points;
    points.reserve(levels.size());
    for (const QPointF &p : levels) {
        // Order is kept and gaps are closed up: levels 60, -inf, 58 leave the points at 60 and 58.
        if (std::isfinite(p.y()))
            points.append(p);
    }
    return points;
}

void ListenerCurveUpdater::onComputationFinished()
{
    const QFuture<QVector<QPointF>> done = m_watcher->future();
    if (done.isCanceled())
        return;
    // A query may end without a result, and asking for one then is not allowed. It counts as empty
    // and clears the curve without the warning.
    const QVector<QPointF> levels = done.resultCount() > 0 ? done.result() : QVector<QPointF>();
    const QVector<QPointF> drawn = drawablePoints(levels);
    // A blank curve would otherwise go unexplained.
    if (!levels.isEmpty() && drawn.isEmpty())
        qWarning() << "No level can be predicted at" << m_curve->title().text()
                   << ": it lies at a loudspeaker's centre, or nothing sounds there";
    m_curve->setSamples(drawn);
    // A curve not attached to a plot has nothing to redraw.
    if (QwtPlot *plot = m_curve->plot())
        plot->replot();
}
