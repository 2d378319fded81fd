#pragma once

#include "algo/samplingmetadata.h"

#include <QPair>
#include <QVector>

#include <complex>

// Turns computed curves into what the plots draw: frequencies in Hz, levels in dB, phases in degrees and group
// delays in ms. Stateless; callable from any thread.
class PlotHelper
{
public:
    struct Plottable
    {
        QVector<double> frequencies;
        QVector<double> amplitudes;
        QVector<double> phases;
    };

    // Absolute levels re 20 uPa; the grid's time offset goes back into the phase, and the first frequency moves to
    // a hundredth of the second so that a logarithmic axis shows it. A curve with fewer values than bins gives as
    // many points as it has values.
    static Plottable prepareComplexCurveForPlotting(const QelAlgo::ComplexCurve &curve);
    // Absolute levels re 20 uPa of values at the given frequencies.
    static Plottable prepareIrregularCurveForPlotting(const QPair<QVector<std::complex<double>>, QVector<double>> &curve);
    // Levels re 1 (a zero value gives minus infinity).
    static Plottable splitEqCurveForPlotting(const QPair<QVector<std::complex<double>>, QVector<double>> &curve);
    // The group delays (ms) between neighbouring points and the frequencies midway between them; a phase step
    // within [-270, 90] degrees is taken as it is, one outside is moved by one turn.
    static QPair<QVector<double>, QVector<double>> groupDelay(const Plottable &plottable);
};
