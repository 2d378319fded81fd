#pragma once

#include "system/prediction/listenercurveupdater.h"

class ListenerAreaObject;

// The response averaged over an audience area's sample points, ten milliseconds after the last change: the
// average is costly, so drags are coalesced more.
class SpectrumAveragedCurve : public ListenerCurveUpdater
{
    Q_OBJECT
public:
    SpectrumAveragedCurve(std::unique_ptr<QwtPlotCurve> curve, ListenerAreaObject *area, Spectrum *spectrum);

protected:
    QFuture<QVector<QPointF>> query(ListenerObject *object) const override;
};
