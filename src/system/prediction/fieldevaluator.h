#pragma once

#include "algo/affinetransformation.h"
#include "system/prediction/pistonfieldkernel.h"

#include <memory>
#include <vector>

namespace QelAlgo {
class AudioSystem;
class Filter;
class PistonRadiator;
} // namespace QelAlgo

// The sound pressure of an audio system at many points for one list of angular frequencies, as
// QelAlgo::AudioSystem::absFieldAt gives it, with everything that does not depend on the point worked out once: every
// piston of every speaker becomes a source with its placement composed into one affine map and one complex factor
// per frequency (its measured response, the internal filters and gains of it and its holders, and the DSP chain that
// feeds its speaker). Points are evaluated eight at a time: what depends on a point and a source but not on the
// frequency (placement, distance, angle) once per source for the eight, what is left per frequency (directivity
// lookup, propagation, product, sum) on the vector unit's lanes where the processor has one. A system with
// another kind of radiator is evaluated through the audio system itself.
//
// Building works out every filter at every frequency; for many frequencies that is worth spreading over threads: built
// with its coefficients left for later, the frequencies are filled in parts (fillCoefficients), each part by any
// thread. Evaluation is const and may run on many threads at once once every part is filled. The system is copied.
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
        // The frames composed up to rounding, for points away from the centre, and the piston's radius.
        PistonPlacement placement;
        std::size_t speaker = 0; // index into the system's speakers
        const QelAlgo::PistonRadiator *piston = nullptr; // owned by the system copy
        // The field at frequency i is coefficient_i * D(k r_a sin theta) / r * exp(i (pi/2 - k r)), D the piston's
        // directivity. One entry per frequency, owned by the evaluator.
        const double *coefficientRe = nullptr;
        const double *coefficientIm = nullptr;
    };

    enum class Coefficients { Now, Later };

    // Throws what evaluating the system's filters throws (a frequency outside a sampled filter or the input signal).
    // With Coefficients::Later nothing is evaluated yet: fillCoefficients must cover every frequency once before the
    // field is asked for.
    FieldEvaluator(const QelAlgo::AudioSystem &system, std::vector<double> omegas,
                   VectorUnit unit = VectorUnit::Avx512, Coefficients coefficients = Coefficients::Now);
    ~FieldEvaluator();
    FieldEvaluator(const FieldEvaluator &) = delete;
    FieldEvaluator &operator=(const FieldEvaluator &) = delete;

    // Works out the frequencies [first, first + count): what the sources and the input signal give there. Parts that
    // do not overlap may be filled from several threads at once. Throws what evaluating the filters throws.
    void fillCoefficients(std::size_t first, std::size_t count);

    // Pressure magnitude in Pa per frequency, as QelAlgo::AudioSystem::absFieldAt.
    std::vector<double> absFieldAt(const QelAlgo::Point &p) const;
    // The same in dB re 20 uPa, as QelAlgo::AudioSystem::dBVectorAt.
    std::vector<double> dBVectorAt(const QelAlgo::Point &p) const;
    // As QelAlgo::AudioSystem::dBAtFreqBand.
    double dBAtFreqBand(const QelAlgo::Point &p) const;
    // The same at count points: magnitudes and levels per frequency as [point * frequencies + frequency], band levels
    // one per point. Cheaper per point than one point at a time.
    void absFieldAt(const QelAlgo::Point *points, std::size_t count, double *magnitudes) const;
    void dBVectorsAt(const QelAlgo::Point *points, std::size_t count, double *levels) const;
    void dBAtFreqBand(const QelAlgo::Point *points, std::size_t count, double *levels) const;

    // False when the system holds a radiator that is no piston or group of them.
    bool usesSources() const { return m_usesSources; }
    const std::vector<Source> &sources() const { return m_sources; }
    const std::vector<double> &omegas() const { return m_omegas; }
    std::size_t speakerCount() const { return m_speakerCount; }
    // |input signal filter| per frequency, the factor of the summed field.
    const std::vector<double> &inputMagnitudes() const { return m_inputMagnitude; }
    const QelAlgo::AudioSystem &system() const { return *m_system; }

private:
    // One factor of a source's coefficient: a filter's value (an index into m_filters) or a gain.
    struct Factor
    {
        int filter = -1;
        double gain = 1.0;
    };

    void addSources(const QelAlgo::AudioSystem &system);
    // What the evaluation of a group of points works in, made once for many points.
    struct Scratch
    {
        Scratch(std::size_t sources, std::size_t frequencies);
        // Frequencies per pass over the sources.
        static std::size_t chunk(std::size_t frequencies);

        std::vector<PistonLanes> lanes; // per source
        std::vector<double> sums; // the speaker's and the sums over the speakers, kept at zero between uses
    };

    // The magnitudes at up to PistonFieldLanes points (count of them, at least one) as [frequency * lanes + point].
    void magnitudesOfLanes(const QelAlgo::Point *points, std::size_t count, Scratch &scratch,
                           double *magnitudes) const;
    // Calls store(point, magnitudes) for each point, the magnitudes of that point at stride PistonFieldLanes.
    template<typename Store> void forLanes(const QelAlgo::Point *points, std::size_t count, Store store) const;

    std::unique_ptr<const QelAlgo::AudioSystem> m_system;
    std::vector<double> m_omegas;
    std::vector<double> m_wavenumbers; // omega / c
    std::vector<double> m_inputMagnitude;
    std::vector<Source> m_sources; // grouped by speaker, in the speakers' order
    std::vector<PistonPlacement> m_placements; // the sources' placements, side by side for the kernel
    // Per source, the factors of its coefficient in the order they are multiplied.
    std::vector<std::vector<Factor>> m_factors;
    std::vector<const QelAlgo::Filter *> m_filters; // every filter a source meets, once; owned by the system copy
    std::unique_ptr<double[]> m_coefficients; // the sources' real and imaginary parts, frequency after frequency
    std::vector<std::size_t> m_speakerEnds; // per speaker, one past its last source
    // The sources of each speaker as the kernel takes them, and what they point into.
    std::vector<PistonFieldSources> m_speakers;
    std::vector<const QelAlgo::PistonRadiator *> m_pistons;
    std::vector<const double *> m_coefficientsRe;
    std::vector<const double *> m_coefficientsIm;
    std::size_t m_speakerCount = 0;
    bool m_usesSources = true;
    VectorUnit m_unit = VectorUnit::Avx512;
};
