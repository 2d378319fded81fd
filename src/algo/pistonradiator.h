#pragma once

#include "algo/radiator.h"

#include <atomic>

namespace QelAlgo {

class MeasuredFilter;

// A circular piston in an infinite baffle, its axis along x, with the directivity 2 J1(xi) / xi of xi = k a sin(theta).
// A measured on-axis response, when given, corrects its magnitude bin by bin.
class PistonRadiator : public Radiator
{
public:
    explicit PistonRadiator(double radius);
    PistonRadiator(const PistonRadiator &other);
    PistonRadiator &operator=(const PistonRadiator &) = delete;

    std::unique_ptr<Radiator> clone() const override;
    ComplexFieldVector fieldVectorInMyCoords(const std::vector<double> &omegas, const Point &p) const override;

    // 2 J1(xi) / xi with xi = k * radius * sinTheta, from a shared table below xi = 35 and computed above it (with
    // one warning per piston on the standard error stream).
    double directivity(double k, double sinTheta) const;
    // The uncorrected field at one angular frequency.
    std::complex<double> geometricFactor(double omega, const Point &p) const;
    // The field at one angular frequency, corrected by the measured response. Outside the measured range it is 0.
    std::complex<double> fieldInMyCoords(double omega, const Point &p) const;
    // The factor of the measured response at one angular frequency: 1 without a response, 0 outside its range (with
    // one warning per piston on the standard error stream).
    double correctionAt(double omega) const;

    // The measured on-axis response at 1 m; the correction makes the piston's own on-axis response match it.
    void setFrequencyResponse(std::shared_ptr<const MeasuredFilter> response);
    void setExtension(double radius);
    void updateFreqRespCorrection();

    double radius() const { return m_radius; }
    double responseOmegaStep() const { return m_responseOmegaStep; }
    const std::shared_ptr<const MeasuredFilter> &frequencyResponse() const { return m_frequencyResponse; }
    const std::vector<float> &correction() const;

    static constexpr std::size_t DirectivityTableSize = 10000;
    static constexpr double DirectivityTableRange = 35.0; // the table covers 0 <= xi < 35
    static constexpr double SpeedOfSound = 343.0; // m/s
    // 2 J1(x) / x at x = i * DirectivityTableRange / DirectivityTableSize; filled once, never changed after.
    static const std::vector<double> &directivityTable();

private:
    double m_radius;
    double m_responseOmegaStep = 0.0;
    std::shared_ptr<const MeasuredFilter> m_frequencyResponse;
    // Shared by copies: the prediction copies radiators for every placement, and the correction never changes once
    // computed (a new one replaces it).
    std::shared_ptr<const std::vector<float>> m_correction;
    // Cleared by the first warning of each kind; evaluation runs on several threads.
    mutable std::atomic<bool> m_warnOutsideTable {true};
    mutable std::atomic<bool> m_warnOutsideResponse {true};
};

} // namespace QelAlgo
