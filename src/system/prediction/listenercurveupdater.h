#pragma once

#include "system/prediction/abstractspectrumcurveupdater.h"
#include "system/prediction/dinfrequencyband.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QPointF>
#include <QPointer>
#include <QVector>

#include <boost/optional.hpp>

#include <memory>

class ListenerObject;
class QwtPlotCurve;
class Spectrum;

// The predicted response of one listener object on the spectrum plot. The curve is drawn in the object's colour
// and titled with its name; its samples change only when a computation ends uncancelled, so an overtaken or failed
// query leaves what the curve shows. Deleting the updater cancels its query without waiting and takes the curve off
// the plot.
class ListenerCurveUpdater : public AbstractSpectrumCurveUpdater
{
    Q_OBJECT
public:
    ~ListenerCurveUpdater() override;

    boost::optional<DinFrequencyBand::BandType> bandType() const;
    QwtPlotCurve *curve() const { return m_curve.get(); }
    QFutureWatcher<QVector<QPointF>> *watcher() const { return m_watcher; }
    // Null once the object was destroyed.
    ListenerObject *listenerObject() const { return m_object.data(); }

    void onComputationFinished();

    // The points a plot can place: a silent band (-inf dB, e.g. below a definition's measured range) or a NaN level
    // would be drawn as a line across the whole plot.
    static QVector<QPointF> drawablePoints(const QVector<QPointF> &levels);

protected:
    ListenerCurveUpdater(int intervalMs, std::unique_ptr<QwtPlotCurve> curve, ListenerObject *object,
                         Spectrum *spectrum);

    void cancelComputation() override;
    void actuallyUpdate() override;
    // The query of the object's curve, per frequency of the plot or per band of the selected type.
    virtual QFuture<QVector<QPointF>> query(ListenerObject *object) const = 0;

    Spectrum *spectrum() const { return m_spectrum; }

private:
    Spectrum *m_spectrum;
    QPointer<ListenerObject> m_object;
    std::unique_ptr<QwtPlotCurve> m_curve;
    QFutureWatcher<QVector<QPointF>> *m_watcher;
};
