/*
 * Computes the complex field of a piston at a point as a geometric factor, made of spreading,
 * phase and a tabulated directivity, times a real correction per frequency. The correction is
 * derived from the measured response and the radius, so both setters rebuild it through
 * updateFreqRespCorrection. Copies share the response and the correction; a rebuild makes a new
 * vector and leaves the one held by other copies alone.
 */
#include "algo/pistonradiator.h"

#include "algo/measuredfilter.h"

#include <boost/math/special_functions/bessel.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace QelAlgo {

namespace {

constexpr double SpeedOfSound = PistonRadiator::SpeedOfSound;
constexpr float MaxCorrection = 1e6f;

// Divides by xi, so it must not be called with 0; directivity comes here only for arguments the
// table does not cover.
double besselDirectivity(double xi)
{
    return 2.0 * boost::math::cyl_bessel_j(1, xi) / xi;
}

} // namespace

// Filled (thread-safe) by the first piston made.
const std::vector<double> &PistonRadiator::directivityTable()
{
    static const std::vector<double> table = [] {
        std::vector<double> t(PistonRadiator::DirectivityTableSize);
        // The limit of 2 J1(x) / x at 0, where the formula itself would be 0/0.
        t[0] = 1.0;
        for (std::size_t i = 1; i < t.size(); ++i) {
            // Entry i stands for x = i * range / size, the inverse of the scaling in directivity;
            // the last entry lies one step short of the range.
            const long double x = static_cast<long double>(i) * PistonRadiator::DirectivityTableRange
                / static_cast<long double>(PistonRadiator::DirectivityTableSize);
            t[i] = static_cast<double>(2.0L * boost::math::cyl_bessel_j(1, x) / x);
        }
        return t;
    }();
    return table;
}

PistonRadiator::PistonRadiator(double radius)
    : m_radius(radius)
{
    // Builds the table now, so that the first field evaluation does not have to pay for it.
    directivityTable();
}

// Written out because atomic flags cannot be copied; a new member must be added here too, or
// clones lose it. A copy of a piston that has already warned stays quiet as well.
PistonRadiator::PistonRadiator(const PistonRadiator &other)
    : Radiator(other)
    , m_radius(other.m_radius)
    , m_responseOmegaStep(other.m_responseOmegaStep)
    , m_frequencyResponse(other.m_frequencyResponse)
    , m_correction(other.m_correction)
    , m_warnOutsideTable(other.m_warnOutsideTable.load())
    , m_warnOutsideResponse(other.m_warnOutsideResponse.load())
{
}

std::unique_ptr<Radiator> PistonRadiator::clone() const
{
    return std::make_unique<PistonRadiator>(*this);
}

double PistonRadiator::directivity(double k, double sinTheta) const
{
    const std::vector<double> &table = directivityTable();
    const double xi = k * m_radius * sinTheta;
    // The directivity is even in xi, so the table holds only the positive side.
    const double u = std::abs(xi) * static_cast<double>(DirectivityTableSize) / DirectivityTableRange;
    // Also takes not-a-number arguments, which no index can hold.
    if (!(u < static_cast<double>(DirectivityTableSize))) {
        // The exchange lets one caller through, even when several threads arrive together.
        if (m_warnOutsideTable.exchange(false))
            std::cerr << "WARNING: xi=" << xi << " not in cached range."
                      << " Falling back to direct calculation." << std::endl;
        return besselDirectivity(xi);
    }
    const auto i = static_cast<std::size_t>(u);
    // Past the last entry there is no neighbour, so the value is held constant over the final
    // step.
    const std::size_t j = i + 1 < DirectivityTableSize ? i + 1 : i;
    const double f = u - static_cast<double>(i);
    return f * table[j] + (1.0 - f) * table[i];
}

std::complex<double> PistonRadiator::geometricFactor(double omega, const Point &p) const
{
    const double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    // At the exact centre the 1/r spreading has no value; the field there counts as silent rather than infinite.
    if (r == 0.0)
        return {0.0, 0.0};
    // Very close to the centre the direction is taken as on the axis, where the directivity is 1.
    const double sinTheta = r > 1e-7 ? std::sqrt(p.y * p.y + p.z * p.z) / r : 0.0;
    const double k = omega / SpeedOfSound;
    const std::complex<double> propagation = std::polar(1.0 / r, M_PI / 2 - k * r);
    // Proportional to omega and to the squared radius, so the piston gives nothing at 0 Hz.
    const double amplitude = m_radius * m_radius * (-0.5 * omega) * 0.05 * directivity(k, sinTheta);
    return {amplitude * propagation.real(), amplitude * propagation.imag()};
}

std::complex<double> PistonRadiator::fieldInMyCoords(double omega, const Point &p) const
{
    const std::complex<double> g = geometricFactor(omega, p);
    if (!m_correction || m_correction->empty())
        return g;
    // The correction is real and not negative: it scales the magnitude, while the phase remains
    // that of the piston.
    return g * correctionAt(omega);
}

double PistonRadiator::correctionAt(double omega) const
{
    if (!m_correction || m_correction->empty())
        return 1.0;
    const std::vector<float> &correction = *m_correction;
    // With 4 bins 10 rad/s apart, 25 gives u = 2.5, the mean of bins 2 and 3; 35 holds the value
    // of bin 3; 40 is outside and gives 0.
    const double u = omega / m_responseOmegaStep;
    const std::size_t n = correction.size();
    // Negative and not-a-number frequencies lie outside the response as well.
    if (!(u >= 0.0 && u < static_cast<double>(n))) {
        if (m_warnOutsideResponse.exchange(false))
            std::cerr << "WARNING: Value out of recorded frequency range (w=" << omega << ") requested! Returning 0."
                      << std::endl;
        return 0.0;
    }
    const auto i = static_cast<std::size_t>(u);
    const std::size_t j = i + 1 < n ? i + 1 : i;
    const float f = static_cast<float>(u - static_cast<double>(i));
    const float c = f * correction[j] + (1.0f - f) * correction[i];
    return static_cast<double>(c);
}

ComplexFieldVector PistonRadiator::fieldVectorInMyCoords(const std::vector<double> &omegas, const Point &p) const
{
    ComplexFieldVector field;
    field.reserve(omegas.size());
    for (double omega : omegas)
        field.push_back(fieldInMyCoords(omega, p));
    return field;
}

void PistonRadiator::setFrequencyResponse(std::shared_ptr<const MeasuredFilter> response)
{
    m_frequencyResponse = std::move(response);
    // The step must be set before the rebuild, which uses it to place the bins. A null response
    // removes the correction.
    if (m_frequencyResponse)
        m_responseOmegaStep = m_frequencyResponse->samplingMetaData().omegaStep;
    updateFreqRespCorrection();
}

void PistonRadiator::setExtension(double radius)
{
    m_radius = radius;
    // The geometric factor depends on the radius, so the old correction would no longer bring the
    // axis to the measured level.
    updateFreqRespCorrection();
}

void PistonRadiator::updateFreqRespCorrection()
{
    if (!m_frequencyResponse) {
        m_correction.reset();
        return;
    }
    const ComplexFloatVector v = m_frequencyResponse->getVector();
    auto correction = std::make_shared<std::vector<float>>(static_cast<std::size_t>(v.size()));
    const Point onAxisAt1m {1.0, 0.0, 0.0};
    for (int i = 0; i < v.size(); ++i) {
        // Uses the bare geometric factor, since fieldInMyCoords would include the correction being
        // replaced.
        const double g = std::abs(geometricFactor(static_cast<double>(i) * m_responseOmegaStep, onAxisAt1m));
        // A measured magnitude of 0.5 where the piston alone gives 0.1 needs a factor of 5. The
        // measured phase is dropped here.
        const double q = static_cast<double>(std::abs(v[i])) / g;
        // Also catches the 0/0 of bin 0, where the piston itself is silent.
        (*correction)[static_cast<std::size_t>(i)]
            = q < static_cast<double>(MaxCorrection) ? static_cast<float>(q) : MaxCorrection;
    }
    // At 0 Hz the piston is silent whatever the correction, but the cap there would be interpolated into every
    // frequency below the first measured bin: there the piston takes the correction of that bin and rises to it.
    if (correction->size() > 1)
        (*correction)[0] = (*correction)[1];
    // Stored only once complete; replacing the pointer leaves the vector of earlier clones
    // untouched.
    m_correction = std::move(correction);
}

// The reference may dangle after the next setFrequencyResponse or setExtension, since those
// replace the vector.
const std::vector<float> &PistonRadiator::correction() const
{
    static const std::vector<float> none;
    return m_correction ? *m_correction : none;
}

} // namespace QelAlgo
