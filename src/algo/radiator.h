#pragma once

#include "algo/affinetransformation.h"

#include <complex>
#include <memory>
#include <vector>

namespace QelAlgo {

class Filter;

using ComplexFieldVector = std::vector<std::complex<double>>;

// A sound source with its own frame (x is its axis). Its field is the complex pressure at a point, one value per
// angular frequency. Radiators are only read once built, so one radiator may be evaluated from several threads.
class Radiator
{
public:
    virtual ~Radiator() = default;

    virtual std::unique_ptr<Radiator> clone() const = 0;
    // The field at a point of this radiator's own frame.
    virtual ComplexFieldVector fieldVectorInMyCoords(const std::vector<double> &omegas, const Point &p) const = 0;

    // The field at a point of the holder's frame. The internal filter is left to the holder.
    ComplexFieldVector responseVectorAt(const std::vector<double> &omegas, Point p) const;

    // A filter the holder multiplies into this radiator's response; an empty pointer removes it.
    void setInternalFilter(std::shared_ptr<const Filter> filter);
    const std::shared_ptr<const Filter> &internalFilter() const { return m_internalFilter; }

    // The gain in dB at which the input signal (through the internal filter) brings the rated power into the
    // element: 10 log10(maxVoltageSquared / signal energy).
    double maxGainForInputSignal(const Filter *input) const;

    AffineTransformation transformation; // maps the holder's frame into this radiator's frame
    double maxVoltageSquared = 0.0; // rated power (W) times nominal impedance (Ohm)

protected:
    Radiator() = default;
    Radiator(const Radiator &) = default;
    Radiator &operator=(const Radiator &) = default;

private:
    std::shared_ptr<const Filter> m_internalFilter;
};

} // namespace QelAlgo
