#include "plothelper.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr double Reference_Pa = 2e-5;
constexpr double DegreesPerRadian = 0.017453292519943295;
// 360 degrees per cycle over 1000 ms per second.
constexpr double DegreesPerHzMs = 0.36;

double absoluteLevel(double magnitude)
{
    return 20.0 * std::log10((magnitude + DBL_MIN) / Reference_Pa);
}

template<typename T> double phaseDegrees(const std::complex<T> &v)
{
    return std::atan2(double(v.imag()), double(v.real())) / DegreesPerRadian;
}

template<typename T> double magnitude(const std::complex<T> &v)
{
    return std::hypot(double(v.real()), double(v.imag()));
}

// Values and frequencies pair up as far as both go.
template<typename Level>
PlotHelper::Plottable irregular(const QPair<QVector<std::complex<double>>, QVector<double>> &curve, Level level)
{
    const int n = std::min(curve.first.size(), curve.second.size());
    PlotHelper::Plottable p;
    p.frequencies = curve.second.mid(0, n);
    p.amplitudes.resize(n);
    p.phases.resize(n);
    for (int i = 0; i < n; ++i) {
        p.amplitudes[i] = level(magnitude(curve.first[i]));
        p.phases[i] = phaseDegrees(curve.first[i]);
    }
    return p;
}

double median3(const double *v)
{
    return std::max(std::min(v[0], v[1]), std::min(std::max(v[0], v[1]), v[2]));
}

} // namespace

PlotHelper::Plottable PlotHelper::prepareComplexCurveForPlotting(const QelAlgo::ComplexCurve &curve)
{
    const QelAlgo::SamplingMetaData &meta = curve.second;
    const int n = int(std::min<std::uint64_t>(meta.nSamples(), std::uint64_t(curve.first.size())));
    Plottable p;
    p.frequencies.resize(n);
    p.amplitudes.resize(n);
    p.phases.resize(n);
    const double t = meta.timeOffset_ms;
    for (int i = 0; i < n; ++i) {
        const double f = i * meta.omegaStep / (2 * M_PI);
        p.frequencies[i] = f;
        p.amplitudes[i] = absoluteLevel(magnitude(curve.first[i]));
        double phase = phaseDegrees(curve.first[i]);
        // fmod keeps the sign of its first argument, so a negative offset may leave values below -180.
        if (t != 0.0)
            phase = std::fmod(t * DegreesPerHzMs * f + phase + 180.0, 360.0) - 180.0;
        p.phases[i] = phase;
    }
    if (n > 1)
        p.frequencies[0] = p.frequencies[1] / 100.0;
    return p;
}

PlotHelper::Plottable
PlotHelper::prepareIrregularCurveForPlotting(const QPair<QVector<std::complex<double>>, QVector<double>> &curve)
{
    return irregular(curve, absoluteLevel);
}

PlotHelper::Plottable
PlotHelper::splitEqCurveForPlotting(const QPair<QVector<std::complex<double>>, QVector<double>> &curve)
{
    return irregular(curve, [](double m) { return 20.0 * std::log10(m); });
}

QPair<QVector<double>, QVector<double>> PlotHelper::groupDelay(const Plottable &plottable)
{
    const int m = std::min(plottable.frequencies.size(), plottable.phases.size());
    QPair<QVector<double>, QVector<double>> result;
    if (m < 2)
        return result;
    result.first.resize(m - 1);
    result.second.resize(m - 1);
    for (int i = 1; i < m; ++i) {
        const double f0 = plottable.frequencies[i - 1];
        const double f1 = plottable.frequencies[i];
        double step = plottable.phases[i] - plottable.phases[i - 1];
        // On a grid whose steps widen (the simulation's logarithmic one) a steady delay soon turns the phase by more
        // than the window below allows between two points; the delay found so far (the median of the last three, so
        // that one notch does not lead it astray) then tells which turn the step belongs to.
        const double expected = i >= 4 ? -0.36 * (f1 - f0) * median3(&result.first[i - 4]) : 0.0;
        if (expected < -90.0 && std::isfinite(expected)) {
            step -= 360.0 * std::round((step - expected) / 360.0);
        } else if (step > 90.0) {
            step -= 360.0;
        } else if (step < -270.0) {
            step += 360.0;
        }
        result.first[i - 1] = step * -1000.0 / ((f1 - f0) * 360.0);
        result.second[i - 1] = (f1 + f0) * 0.5;
    }
    return result;
}
