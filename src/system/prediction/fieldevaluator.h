#pragma once

#include "algo/affinetransformation.h"

#include <memory>
#include <vector>

namespace QelAlgo {
class AudioSystem;
class PistonRadiator;
} // namespace QelAlgo

// The sound pressure of an audio system at many points for one list of angular frequencies, as
// QelAlgo::AudioSystem::absFieldAt gives it, with everything that does not depend on the point worked out once: every
// piston of every speaker becomes a source with its placement composed into one affine map and one complex factor
// per frequency (its measured response, the internal filters and gains of it and its holders, and the DSP chain that
// feeds its speaker). What is left per point, source and frequency (directivity lookup, propagation, product, sum)
// runs on the vector unit where the processor has one. A system with another kind of radiator is evaluated through
// the audio system itself.
//
// Building it is the expensive part (filters evaluated at every frequency); evaluation is const and may run on many
// threads at once. The system is copied.
class FieldEvaluator
{
public:
    // One piston.
    struct Source
    {
        // The point in the piston's own frame: through the frames from the speaker's inwards, as the audio system
        // places it.
        QelAlgo::Point local(const QelAlgo::Point &p) const;

        std::vector<const QelAlgo::AffineTransformation *> frames; // owned by the system copy
        // The frames composed: local = matrix * p + offset up to rounding, for points away from the centre.
        double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        double offset[3] = {0, 0, 0};
        double radius = 0.0;
        std::size_t speaker = 0; // index into the system's speakers
        const QelAlgo::PistonRadiator *piston = nullptr; // owned by the system copy
        // The field at frequency i is coefficient_i * D(k r_a sin theta) / r * exp(i (pi/2 - k r)), D the piston's
        // directivity. Padded with zeros to a multiple of four entries.
        std::vector<double> coefficientRe;
        std::vector<double> coefficientIm;
    };

    // Throws what evaluating the system's filters throws (a frequency outside a sampled filter or the input signal).
    FieldEvaluator(const QelAlgo::AudioSystem &system, std::vector<double> omegas, bool useVectorUnit = true);
    ~FieldEvaluator();
    FieldEvaluator(const FieldEvaluator &) = delete;
    FieldEvaluator &operator=(const FieldEvaluator &) = delete;

    // Pressure magnitude in Pa per frequency, as QelAlgo::AudioSystem::absFieldAt.
    std::vector<double> absFieldAt(const QelAlgo::Point &p) const;
    // The same in dB re 20 uPa, as QelAlgo::AudioSystem::dBVectorAt.
    std::vector<double> dBVectorAt(const QelAlgo::Point &p) const;
    // As QelAlgo::AudioSystem::dBAtFreqBand.
    double dBAtFreqBand(const QelAlgo::Point &p) const;

    // False when the system holds a radiator that is no piston or group of them.
    bool usesSources() const { return m_usesSources; }
    const std::vector<Source> &sources() const { return m_sources; }
    const std::vector<double> &omegas() const { return m_omegas; }
    std::size_t speakerCount() const { return m_speakerCount; }
    // |input signal filter| per frequency, the factor of the summed field.
    const std::vector<double> &inputMagnitudes() const { return m_inputMagnitude; }
    const QelAlgo::AudioSystem &system() const { return *m_system; }

private:
    void addSources(const QelAlgo::AudioSystem &system);

    std::unique_ptr<const QelAlgo::AudioSystem> m_system;
    std::vector<double> m_omegas;
    std::vector<double> m_wavenumbers; // omega / c
    std::vector<double> m_inputMagnitude;
    std::vector<Source> m_sources; // grouped by speaker, in the speakers' order
    std::size_t m_speakerCount = 0;
    bool m_usesSources = true;
    bool m_useVectorUnit = true;
};
