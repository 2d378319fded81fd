/*
 * Flattens an audio system into a list of pistons and sums their sound fields at given points.
 * addSources walks the speakers once and lays out the arrays the kernel reads, and
 * fillCoefficients writes the per-frequency numbers into them, either in the constructor or later
 * in parts. The field functions share one path: forLanes takes the points in groups, gets their
 * magnitudes from magnitudesOfLanes, or from the audio system when the sources cannot be used, and
 * passes each point's column to a callback that stores magnitudes, levels or a band level.
 * Evaluation writes only to its own scratch memory and the caller's arrays.
 */
#include "system/prediction/fieldevaluator.h"

#include "algo/audiosystem.h"
#include "algo/compositeradiator.h"
#include "algo/excitationspectrumfilter.h"
#include "algo/filter.h"
#include "algo/pistonradiator.h"
#include "algo/serialfilter.h"
#include "system/prediction/pistonfieldkernel.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <map>

using QelAlgo::AudioSystem;
using QelAlgo::Point;

Point FieldEvaluator::Source::local(const Point &p) const
{
    // The order matters: each frame takes the result of the one before it, starting with the
    // speaker's and ending with the piston's own.
    Point q = p;
    for (const QelAlgo::AffineTransformation *frame : frames)
        q = frame->apply(q);
    return q;
}

FieldEvaluator::FieldEvaluator(const AudioSystem &system, std::vector<double> omegas, VectorUnit unit,
                               Coefficients coefficients)
    : m_system(std::make_unique<const AudioSystem>(system))
    , m_omegas(std::move(omegas))
    , m_wavenumbers(m_omegas.size())
    , m_inputMagnitude(m_omegas.size())
    , m_unit(unit)
{
    // Built from the member copy, not from the argument, because the sources keep plain pointers
    // to its transformations, pistons and filters for the evaluator's whole life.
    addSources(*m_system);
    if (coefficients == Coefficients::Now)
        fillCoefficients(0, m_omegas.size());
}

// Defined here because the header only forward-declares AudioSystem, and the unique_ptr needs the
// complete type to delete it.
FieldEvaluator::~FieldEvaluator() = default;

// Runs once, from the constructor, since it appends to the member lists. It collects the sources
// speaker by speaker, then allocates the coefficients, and only then hands out pointers into the
// finished vectors. The coefficients themselves stay uninitialised until fillCoefficients.
void FieldEvaluator::addSources(const AudioSystem &system)
{
    m_speakerCount = system.speakers.size();
    std::map<const QelAlgo::Filter *, int> filterIndex;
    const auto filterFactor = [&](const QelAlgo::Filter *filter) {
        // emplace keeps an existing entry, so the size is used as an index only for a filter not
        // met before. Two new filters get 0 and 1, and meeting the first again gives 0 without a
        // second entry.
        const auto found = filterIndex.emplace(filter, int(m_filters.size()));
        if (found.second)
            m_filters.push_back(filter);
        return Factor {found.first->second, 1.0};
    };

    // Adds the pistons of a radiator placed at holder, each with its own factors after the holder's.
    using Frames = std::vector<const QelAlgo::AffineTransformation *>;
    // A std::function rather than a plain lambda, because the body calls itself for the members of
    // a group.
    std::function<void(const QelAlgo::Radiator &, const Frames &, const std::vector<Factor> &, std::size_t)> add;
    add = [&](const QelAlgo::Radiator &radiator, const Frames &holder, const std::vector<Factor> &factors,
              std::size_t speaker) {
        Frames placed(holder);
        placed.push_back(&radiator.transformation);
        // Only a piston ends the recursion with a source; a group passes its frames and factors on
        // to its members.
        if (const auto *piston = dynamic_cast<const QelAlgo::PistonRadiator *>(&radiator)) {
            Source source;
            source.frames = placed;
            // Affine frames: their images of the origin and the unit vectors give the composed map.
            const Point o = source.local({0, 0, 0});
            const Point e[3] = {source.local({1, 0, 0}), source.local({0, 1, 0}), source.local({0, 0, 1})};
            PistonPlacement &placement = source.placement;
            // The matrix is stored row by row, and column col is the image of that unit vector
            // less the image of the origin. For a pure shift by (2, 0, 0), o is (2, 0, 0) and e[0]
            // is (3, 0, 0), so the first column is (1, 0, 0) and the shift remains in the offset.
            for (int col = 0; col < 3; ++col) {
                placement.matrix[col] = e[col].x - o.x;
                placement.matrix[3 + col] = e[col].y - o.y;
                placement.matrix[6 + col] = e[col].z - o.z;
            }
            placement.offset[0] = o.x;
            placement.offset[1] = o.y;
            placement.offset[2] = o.z;
            placement.radius = piston->radius();
            source.speaker = speaker;
            source.piston = piston;
            m_sources.push_back(std::move(source));
            m_factors.push_back(factors);
        } else if (const auto *group = dynamic_cast<const QelAlgo::CompositeRadiator *>(&radiator)) {
            const double gain = group->normalizeGain() * group->amplifierGain();
            for (const auto &member : group->radiators()) {
                // A copy for each member, so that one member's filter does not reach its siblings.
                // Gains of nested groups multiply along the way down: 2 outside and 0.5 inside
                // give 1.
                std::vector<Factor> memberFactors(factors);
                if (const QelAlgo::Filter *filter = member->internalFilter().get())
                    memberFactors.push_back(filterFactor(filter));
                memberFactors.push_back({-1, gain});
                add(*member, placed, memberFactors, speaker);
            }
        } else {
            // One such radiator rules out the sources for the whole system, as a field summed from
            // only some of the radiators would be wrong. The outer loop stops and the lists are
            // cleared below.
            m_usesSources = false;
        }
    };

    for (std::size_t s = 0; s < system.speakers.size() && m_usesSources; ++s) {
        const AudioSystem::Speaker &speaker = system.speakers[s];
        const Frames placement {&speaker.transformation};
        const double gain = speaker.normalizeGain * speaker.amplifierGain;
        for (std::size_t e = 0; e < speaker.radiators.size(); ++e) {
            // Each radiator has its own input, so the chain is collected per radiator and not once
            // per speaker.
            QelAlgo::SerialFilter chain;
            system.recursivelyAddFiltersForInput(&chain, speaker.input(e));
            std::vector<Factor> factors;
            for (const auto &link : chain.filters)
                factors.push_back(filterFactor(link.get()));
            const QelAlgo::Radiator &radiator = *speaker.radiators[e];
            if (const QelAlgo::Filter *filter = radiator.internalFilter().get())
                factors.push_back(filterFactor(filter));
            factors.push_back({-1, gain});
            add(radiator, placement, factors, s);
        }
        // A speaker without pistons repeats the previous end and so gets a count of zero, which
        // keeps this list in step with the speakers.
        if (m_usesSources)
            m_speakerEnds.push_back(m_sources.size());
    }
    if (!m_usesSources) {
        m_sources.clear();
        m_factors.clear();
        m_filters.clear();
        m_speakerEnds.clear();
    }
    const std::size_t n = m_omegas.size();
    // Each source owns 2 * n consecutive values, first the real parts and then the imaginary ones.
    // With n = 3, source 1 has its real parts at 6 to 8 and its imaginary parts at 9 to 11.
    // fillCoefficients computes the same offsets.
    m_coefficients.reset(new double[2 * n * m_sources.size()]);
    for (std::size_t s = 0; s < m_sources.size(); ++s) {
        m_sources[s].coefficientRe = m_coefficients.get() + 2 * n * s;
        m_sources[s].coefficientIm = m_coefficients.get() + 2 * n * s + n;
        m_pistons.push_back(m_sources[s].piston);
        m_placements.push_back(m_sources[s].placement);
        m_coefficientsRe.push_back(m_sources[s].coefficientRe);
        m_coefficientsIm.push_back(m_sources[s].coefficientIm);
    }
    // Bins of a grid are evenly spaced: the kernel may rotate from one to the next.
    double step = 0.0;
    // The step stays 0 for up to two frequencies and for a grid that is not even. 100, 200, 300
    // gives 100; 100, 200, 400 gives a mean step of 150, the second bin misses the expected 250,
    // and the step drops to 0, which also ends the loop.
    if (n > 2) {
        step = (m_omegas[n - 1] - m_omegas[0]) / double(n - 1);
        for (std::size_t i = 0; i < n && step > 0.0; ++i) {
            if (!(std::abs(m_omegas[i] - (m_omegas[0] + double(i) * step)) <= 1e-12 * m_omegas[n - 1]))
                step = 0.0;
        }
    }
    // These pointers go into the vectors filled above, so nothing may be appended to those
    // afterwards: a reallocation would leave the kernel reading freed memory.
    std::size_t from = 0;
    for (const std::size_t end : m_speakerEnds) {
        PistonFieldSources speaker;
        speaker.count = end - from;
        speaker.pistons = m_pistons.data() + from;
        speaker.coefficientRe = m_coefficientsRe.data() + from;
        speaker.coefficientIm = m_coefficientsIm.data() + from;
        speaker.wavenumbers = m_wavenumbers.data();
        speaker.wavenumberStep = step / QelAlgo::PistonRadiator::SpeedOfSound;
        m_speakers.push_back(speaker);
        from = end;
    }
}

// Every value written here is indexed by its frequency, so parts that do not overlap never write
// the same element and need no lock. A part reaching past the last frequency is cut off there.
void FieldEvaluator::fillCoefficients(std::size_t first, std::size_t count)
{
    const std::size_t end = std::min(first + count, m_omegas.size());
    for (std::size_t i = first; i < end; ++i) {
        m_wavenumbers[i] = m_omegas[i] / QelAlgo::PistonRadiator::SpeedOfSound;
        // The input filter is common to all sources, so its phase cannot change a magnitude. Its
        // absolute value is enough and is multiplied in once, after the sum.
        m_inputMagnitude[i] = std::abs(m_system->inputSignalFilter->valueAt(m_omegas[i]));
    }
    // Each filter once per frequency, however many sources meet it.
    std::vector<std::complex<double>> values(m_filters.size());
    for (std::size_t i = first; i < end; ++i) {
        const double omega = m_omegas[i];
        for (std::size_t f = 0; f < m_filters.size(); ++f)
            values[f] = m_filters[f]->valueAt(omega);
        for (std::size_t s = 0; s < m_sources.size(); ++s) {
            // The products written out: the library's complex product also checks for infinities, at many times the
            // cost; the values are the same for finite factors.
            double re = 1.0;
            double im = 0.0;
            for (const Factor &factor : m_factors[s]) {
                // An index of -1 marks a plain gain, which scales both parts alike.
                if (factor.filter >= 0) {
                    const std::complex<double> v = values[std::size_t(factor.filter)];
                    // Held back in a temporary because the imaginary part still needs the old re.
                    // Starting from 1, a factor i gives re 0 and im 1, and a second one gives re
                    // -1 and im 0.
                    const double product = re * v.real() - im * v.imag();
                    im = re * v.imag() + im * v.real();
                    re = product;
                } else {
                    re *= factor.gain;
                    im *= factor.gain;
                }
            }
            const QelAlgo::PistonRadiator &piston = *m_sources[s].piston;
            // The amplitude of the piston's geometric factor without its directivity.
            const double amplitude = piston.radius() * piston.radius() * (-0.5 * omega) * 0.05;
            const double scale = amplitude * piston.correctionAt(omega);
            m_coefficients[2 * m_omegas.size() * s + i] = re * scale;
            m_coefficients[2 * m_omegas.size() * s + m_omegas.size() + i] = im * scale;
        }
    }
}

// Places the points in every piston's frame once, then runs over the frequencies in chunks, adding
// up each speaker's pistons before the speakers are combined.
void FieldEvaluator::magnitudesOfLanes(const Point *points, std::size_t count, Scratch &scratch,
                                       double *magnitudes) const
{
    const std::size_t n = m_omegas.size();
    double px[PistonFieldLanes], py[PistonFieldLanes], pz[PistonFieldLanes];
    // Lanes without a point of their own repeat the last one.
    for (std::size_t lane = 0; lane < PistonFieldLanes; ++lane) {
        // count must be at least 1, or count - 1 wraps around. With three points, the lanes from 3
        // on repeat point 2; forLanes does not read them back.
        const Point &p = points[std::min(lane, count - 1)];
        px[lane] = p.x;
        py[lane] = p.y;
        pz[lane] = p.z;
    }
    std::vector<PistonLanes> &lanes = scratch.lanes;
    if (!placePistonLanes(m_placements.data(), m_placements.size(), px, py, pz, lanes.data(), m_unit)) {
        // Near the centre the rounding of the composed map matters (exactly there the piston is silent): the frames
        // one by one, as the audio system places the point.
        for (std::size_t s = 0; s < m_sources.size(); ++s) {
            for (std::size_t lane = 0; lane < PistonFieldLanes; ++lane) {
                // Only the lanes too close to the centre are placed again. The negated comparison
                // also catches a distance that is NaN.
                if (!(lanes[s].r[lane] > PistonCentreDistance)) {
                    const Point q = m_sources[s].local({px[lane], py[lane], pz[lane]});
                    setPistonLane(lanes[s], lane, q.x, q.y, q.z, m_sources[s].placement.radius);
                }
            }
        }
    }

    // The frequencies in chunks whose sums stay in the first-level cache. The sums start at zero and are set to zero
    // again as they are used.
    const std::size_t chunk = Scratch::chunk(n);
    constexpr std::size_t L = PistonFieldLanes;
    // The scratch holds five blocks of chunk * L values. In each of them entry i * L + lane
    // belongs to frequency first + i and one point.
    double *speakerRe = scratch.sums.data();
    double *speakerIm = speakerRe + chunk * L;
    double *coherentRe = speakerIm + chunk * L;
    double *coherentIm = coherentRe + chunk * L;
    double *power = coherentIm + chunk * L;
    for (std::size_t first = 0; first < n; first += chunk) {
        const std::size_t c = std::min(chunk, n - first);
        std::size_t s = 0;
        for (const PistonFieldSources &speaker : m_speakers) {
            // A speaker's pistons always add as complex pressures.
            addPistonFields(speaker, lanes.data() + s, first, c, speakerRe, speakerIm, m_unit);
            // The lanes are ordered like the sources, grouped by speaker, so this offset must
            // advance by the speaker's full count.
            s += speaker.count;
            // Both ways of combining speakers are summed side by side, since the choice between
            // them depends on the frequency. The speaker's own sums go back to zero here so that
            // the next speaker does not add to them.
            for (std::size_t j = 0; j < c * L; ++j) {
                coherentRe[j] += speakerRe[j];
                coherentIm[j] += speakerIm[j];
                power[j] += speakerRe[j] * speakerRe[j] + speakerIm[j] * speakerIm[j];
                speakerRe[j] = 0.0;
                speakerIm[j] = 0.0;
            }
        }
        for (std::size_t i = 0; i < c; ++i) {
            // Above the threshold the speakers' phases are ignored. Two speakers of pressure 1 in
            // opposite phase give 0 below it and the square root of 2 above it.
            const bool byPower = m_omegas[first + i] > m_system->coherentThreshold;
            for (std::size_t lane = 0; lane < L; ++lane) {
                const std::size_t j = i * L + lane;
                const double magnitude = byPower ? std::sqrt(power[j])
                                                 : std::sqrt(coherentRe[j] * coherentRe[j] + coherentIm[j] * coherentIm[j]);
                magnitudes[(first + i) * L + lane] = magnitude * m_inputMagnitude[first + i];
                coherentRe[j] = 0.0;
                coherentIm[j] = 0.0;
                power[j] = 0.0;
            }
        }
    }
}

// The sums must start at zero because magnitudesOfLanes adds to them without clearing them first.
// With eight lanes and 64 or more frequencies they are 5 * 64 * 8 = 2560 values.
FieldEvaluator::Scratch::Scratch(std::size_t sources, std::size_t frequencies)
    : lanes(sources)
    , sums(5 * chunk(frequencies) * PistonFieldLanes, 0.0)
{
}

std::size_t FieldEvaluator::Scratch::chunk(std::size_t frequencies)
{
    // Five sums of the lanes per frequency: 20 kB, well inside the first-level cache.
    return std::min<std::size_t>(512 / PistonFieldLanes, frequencies);
}

// Ten points in lanes of eight make one group of eight and one of two. The buffers are local to
// the call, so concurrent calls do not share them, and they are reused from group to group: store
// has to take what it needs before it returns.
template<typename Store> void FieldEvaluator::forLanes(const Point *points, std::size_t count, Store store) const
{
    std::vector<double> magnitudes(m_omegas.size() * PistonFieldLanes);
    Scratch scratch(m_sources.size(), m_omegas.size());
    for (std::size_t first = 0; first < count; first += PistonFieldLanes) {
        const std::size_t lanes = std::min(PistonFieldLanes, count - first);
        if (m_usesSources) {
            magnitudesOfLanes(points + first, lanes, scratch, magnitudes.data());
        } else {
            for (std::size_t lane = 0; lane < lanes; ++lane) {
                // Rearranged into the layout magnitudesOfLanes writes, so the callbacks need not
                // know which way the values came.
                const std::vector<double> a = m_system->absFieldAt(m_omegas, points[first + lane]);
                for (std::size_t i = 0; i < a.size(); ++i)
                    magnitudes[i * PistonFieldLanes + lane] = a[i];
            }
        }
        for (std::size_t lane = 0; lane < lanes; ++lane)
            store(first + lane, magnitudes.data() + lane);
    }
}

// The pointer passed to the callback already starts at the point's lane, so stepping by
// PistonFieldLanes walks its frequencies. With n = 100, point 2 fills entries 200 to 299.
void FieldEvaluator::absFieldAt(const Point *points, std::size_t count, double *magnitudes) const
{
    const std::size_t n = m_omegas.size();
    forLanes(points, count, [&](std::size_t point, const double *a) {
        for (std::size_t i = 0; i < n; ++i)
            magnitudes[point * n + i] = a[i * PistonFieldLanes];
    });
}

void FieldEvaluator::dBVectorsAt(const Point *points, std::size_t count, double *levels) const
{
    const std::size_t n = m_omegas.size();
    forLanes(points, count, [&](std::size_t point, const double *a) {
        for (std::size_t i = 0; i < n; ++i)
            levels[point * n + i] = AudioSystem::levelOf(a[i * PistonFieldLanes]);
    });
}

void FieldEvaluator::dBAtFreqBand(const Point *points, std::size_t count, double *levels) const
{
    const std::size_t n = m_omegas.size();
    // One buffer for all points, which works because forLanes calls store for one point after
    // another. It gathers the strided values into the contiguous vector bandLevelOf takes.
    std::vector<double> a(n);
    forLanes(points, count, [&](std::size_t point, const double *magnitudes) {
        for (std::size_t i = 0; i < n; ++i)
            a[i] = magnitudes[i * PistonFieldLanes];
        levels[point] = m_system->bandLevelOf(a, m_omegas);
    });
}

// A single point still takes a whole group of lanes, so calling this in a loop costs far more than
// passing all points at once.
std::vector<double> FieldEvaluator::absFieldAt(const Point &p) const
{
    std::vector<double> magnitudes(m_omegas.size());
    absFieldAt(&p, 1, magnitudes.data());
    return magnitudes;
}

std::vector<double> FieldEvaluator::dBVectorAt(const Point &p) const
{
    std::vector<double> levels(m_omegas.size());
    dBVectorsAt(&p, 1, levels.data());
    return levels;
}

double FieldEvaluator::dBAtFreqBand(const Point &p) const
{
    double level = 0.0;
    dBAtFreqBand(&p, 1, &level);
    return level;
}
