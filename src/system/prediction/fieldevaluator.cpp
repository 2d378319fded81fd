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
using Factors = std::vector<std::complex<double>>;

namespace {

// Each filter's values at the frequencies, worked out once however many sources share it.
class FilterValues
{
public:
    explicit FilterValues(const std::vector<double> &omegas)
        : m_omegas(omegas)
    {
    }

    const Factors &of(const QelAlgo::Filter &filter)
    {
        Factors &values = m_values[&filter];
        if (values.empty() && !m_omegas.empty()) {
            values.reserve(m_omegas.size());
            for (double omega : m_omegas)
                values.push_back(filter.valueAt(omega));
        }
        return values;
    }

private:
    const std::vector<double> &m_omegas;
    std::map<const QelAlgo::Filter *, Factors> m_values;
};

} // namespace

Point FieldEvaluator::Source::local(const Point &p) const
{
    Point q = p;
    for (const QelAlgo::AffineTransformation *frame : frames)
        q = frame->apply(q);
    return q;
}

FieldEvaluator::FieldEvaluator(const AudioSystem &system, std::vector<double> omegas, bool useVectorUnit)
    : m_system(std::make_unique<const AudioSystem>(system))
    , m_omegas(std::move(omegas))
    , m_useVectorUnit(useVectorUnit)
{
    m_wavenumbers.assign(paddedFrequencyCount(m_omegas.size()), 0.0);
    m_inputMagnitude.reserve(m_omegas.size());
    for (std::size_t i = 0; i < m_omegas.size(); ++i) {
        m_wavenumbers[i] = m_omegas[i] / QelAlgo::PistonRadiator::SpeedOfSound;
        m_inputMagnitude.push_back(std::abs(m_system->inputSignalFilter->valueAt(m_omegas[i])));
    }
    addSources(*m_system);
}

FieldEvaluator::~FieldEvaluator() = default;

void FieldEvaluator::addSources(const AudioSystem &system)
{
    const std::size_t n = m_omegas.size();
    FilterValues filters(m_omegas);
    m_speakerCount = system.speakers.size();

    // Adds the pistons of a radiator placed at holder, each with its own factor times factor.
    using Frames = std::vector<const QelAlgo::AffineTransformation *>;
    std::function<void(const QelAlgo::Radiator &, const Frames &, const Factors &, std::size_t)> add;
    add = [&](const QelAlgo::Radiator &radiator, const Frames &holder, const Factors &factor, std::size_t speaker) {
        Frames placed(holder);
        placed.push_back(&radiator.transformation);
        if (const auto *piston = dynamic_cast<const QelAlgo::PistonRadiator *>(&radiator)) {
            Source source;
            source.frames = placed;
            // Affine frames: their images of the origin and the unit vectors give the composed map.
            const Point o = source.local({0, 0, 0});
            const Point e[3] = {source.local({1, 0, 0}), source.local({0, 1, 0}), source.local({0, 0, 1})};
            for (int col = 0; col < 3; ++col) {
                source.matrix[col] = e[col].x - o.x;
                source.matrix[3 + col] = e[col].y - o.y;
                source.matrix[6 + col] = e[col].z - o.z;
            }
            source.offset[0] = o.x;
            source.offset[1] = o.y;
            source.offset[2] = o.z;
            source.radius = piston->radius();
            source.speaker = speaker;
            source.piston = piston;
            source.coefficientRe.assign(paddedFrequencyCount(n), 0.0);
            source.coefficientIm.assign(paddedFrequencyCount(n), 0.0);
            for (std::size_t i = 0; i < n; ++i) {
                // The amplitude of the piston's geometric factor without its directivity.
                const double amplitude = piston->radius() * piston->radius() * (-0.5 * m_omegas[i]) * 0.05;
                const std::complex<double> c = factor[i] * (amplitude * piston->correctionAt(m_omegas[i]));
                source.coefficientRe[i] = c.real();
                source.coefficientIm[i] = c.imag();
            }
            m_sources.push_back(std::move(source));
        } else if (const auto *group = dynamic_cast<const QelAlgo::CompositeRadiator *>(&radiator)) {
            const double gain = group->normalizeGain() * group->amplifierGain();
            for (const auto &member : group->radiators()) {
                Factors memberFactor(factor);
                const QelAlgo::Filter *filter = member->internalFilter().get();
                const Factors *values = filter ? &filters.of(*filter) : nullptr;
                for (std::size_t i = 0; i < n; ++i) {
                    if (values)
                        memberFactor[i] *= (*values)[i];
                    memberFactor[i] *= gain;
                }
                add(*member, placed, memberFactor, speaker);
            }
        } else {
            m_usesSources = false;
        }
    };

    for (std::size_t s = 0; s < system.speakers.size() && m_usesSources; ++s) {
        const AudioSystem::Speaker &speaker = system.speakers[s];
        const Frames placement {&speaker.transformation};
        const double gain = speaker.normalizeGain * speaker.amplifierGain;
        for (std::size_t e = 0; e < speaker.radiators.size(); ++e) {
            QelAlgo::SerialFilter chain;
            system.recursivelyAddFiltersForInput(&chain, speaker.input(e));
            Factors factor(n, std::complex<double>(1.0, 0.0));
            for (const auto &link : chain.filters) {
                const Factors &values = filters.of(*link);
                for (std::size_t i = 0; i < n; ++i)
                    factor[i] *= values[i];
            }
            const QelAlgo::Radiator &radiator = *speaker.radiators[e];
            const QelAlgo::Filter *filter = radiator.internalFilter().get();
            const Factors *values = filter ? &filters.of(*filter) : nullptr;
            for (std::size_t i = 0; i < n; ++i) {
                if (values)
                    factor[i] *= (*values)[i];
                factor[i] *= gain;
            }
            add(radiator, placement, factor, s);
        }
    }
    if (!m_usesSources)
        m_sources.clear();
}

std::vector<double> FieldEvaluator::absFieldAt(const Point &p) const
{
    if (!m_usesSources)
        return m_system->absFieldAt(m_omegas, p);
    const std::size_t n = m_omegas.size();
    std::vector<double> coherentRe(n, 0.0), coherentIm(n, 0.0), power(n, 0.0);
    std::vector<double> speakerRe(paddedFrequencyCount(n)), speakerIm(paddedFrequencyCount(n));
    PistonFieldTerm term;
    term.n = n;
    term.padded = paddedFrequencyCount(n);
    term.wavenumbers = m_wavenumbers.data();
    auto source = m_sources.cbegin();
    for (std::size_t s = 0; s < m_speakerCount; ++s) {
        std::fill(speakerRe.begin(), speakerRe.end(), 0.0);
        std::fill(speakerIm.begin(), speakerIm.end(), 0.0);
        // A speaker's pistons always add as complex pressures.
        for (; source != m_sources.cend() && source->speaker == s; ++source) {
            const double *m = source->matrix;
            double x = m[0] * p.x + m[1] * p.y + m[2] * p.z + source->offset[0];
            double y = m[3] * p.x + m[4] * p.y + m[5] * p.z + source->offset[1];
            double z = m[6] * p.x + m[7] * p.y + m[8] * p.z + source->offset[2];
            double r = std::sqrt(x * x + y * y + z * z);
            // Near the centre the rounding of the composed map matters (exactly there the piston is silent): the
            // frames one by one, as the audio system places the point.
            if (!(r > 1e-6)) {
                const Point q = source->local(p);
                x = q.x;
                y = q.y;
                z = q.z;
                r = std::sqrt(x * x + y * y + z * z);
            }
            // At the exact centre the piston counts as silent.
            if (r == 0.0)
                continue;
            term.r = r;
            term.sinTheta = r > 1e-7 ? std::sqrt(y * y + z * z) / r : 0.0;
            term.coefficientRe = source->coefficientRe.data();
            term.coefficientIm = source->coefficientIm.data();
            term.piston = source->piston;
            addPistonField(term, speakerRe.data(), speakerIm.data(), m_useVectorUnit);
        }
        for (std::size_t i = 0; i < n; ++i) {
            coherentRe[i] += speakerRe[i];
            coherentIm[i] += speakerIm[i];
            power[i] += speakerRe[i] * speakerRe[i] + speakerIm[i] * speakerIm[i];
        }
    }
    std::vector<double> pressure(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double magnitude = m_omegas[i] > m_system->coherentThreshold ? std::sqrt(power[i])
                                                                            : std::hypot(coherentRe[i], coherentIm[i]);
        pressure[i] = magnitude * m_inputMagnitude[i];
    }
    return pressure;
}

std::vector<double> FieldEvaluator::dBVectorAt(const Point &p) const
{
    std::vector<double> levels = absFieldAt(p);
    for (double &v : levels)
        v = AudioSystem::levelOf(v);
    return levels;
}

double FieldEvaluator::dBAtFreqBand(const Point &p) const
{
    return m_system->bandLevelOf(absFieldAt(p), m_omegas);
}
