/*
 * Supplies the curve data of a single listener position by asking the prediction engine for band
 * levels when a band type is chosen, and otherwise for the response at the spectrum's frequencies.
 */
#include "system/prediction/spectrumlistenercurve.h"

#include "system/model/listenerposition.h"
#include "system/prediction/simulation.h"
#include "system/prediction/spectrum.h"

#include <qwt_plot_curve.h>

SpectrumListenerCurve::SpectrumListenerCurve(std::unique_ptr<QwtPlotCurve> curve, ListenerPosition *position,
                                             Spectrum *spectrum)
    : ListenerCurveUpdater(1, std::move(curve), position, spectrum)
{
}

QFuture<QVector<QPointF>> SpectrumListenerCurve::query(ListenerObject *object) const
{
    // Read afresh for each query, so a moved position needs a new one.
    const QVector3D p = object->pos();
    if (const auto type = bandType())
        return spectrum()->simulation()->computeFrequencyResponseForBands(p, *type);
    return spectrum()->simulation()->computeFrequencyResponse(p, spectrum()->spectrumFrequencies());
}
