/*
 * Supplies the curve data of an audience area: the area is sampled into points, and the prediction
 * engine averages the response over them, in bands or at the spectrum's own frequencies.
 */
#include "system/prediction/spectrumaveragedcurve.h"

#include "system/model/listenerareaobject.h"
#include "system/prediction/simulation.h"
#include "system/prediction/spectrum.h"

#include <qwt_plot_curve.h>

SpectrumAveragedCurve::SpectrumAveragedCurve(std::unique_ptr<QwtPlotCurve> curve, ListenerAreaObject *area,
                                             Spectrum *spectrum)
    : ListenerCurveUpdater(10, std::move(curve), area, spectrum)
{
}

QFuture<QVector<QPointF>> SpectrumAveragedCurve::query(ListenerObject *object) const
{
    // The cast is unchecked, so object must be a ListenerAreaObject, as the constructor demands.
    const QVector<QVector3D> samples = static_cast<ListenerAreaObject *>(object)->positionSamples(1.0);
    if (const auto type = bandType())
        return spectrum()->simulation()->computeAveragedFrequencyResponseForBands(samples, *type);
    return spectrum()->simulation()->computeAveragedFrequencyResponse(samples, spectrum()->spectrumFrequencies());
}
