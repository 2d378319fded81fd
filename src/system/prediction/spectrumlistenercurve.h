#pragma once

#include "system/prediction/listenercurveupdater.h"

class ListenerPosition;

// The response at a listener position, one millisecond after the last change.
class SpectrumListenerCurve : public ListenerCurveUpdater
{
    Q_OBJECT
public:
    SpectrumListenerCurve(std::unique_ptr<QwtPlotCurve> curve, ListenerPosition *position, Spectrum *spectrum);

protected:
    QFuture<QVector<QPointF>> query(ListenerObject *object) const override;
};
