/*
 * Looks up radiators and gains by key and makes them only on a miss, without any locking. Clearing
 * empties both maps and advances the generation, so a gain asked for with an older number neither
 * reads nor fills the map.
 */
#include "system/prediction/radiatorcache.h"

#include "algo/compositeradiator.h"
#include "system/library/speakercomponentdescription.h"

#include <cstring>

QFuture<QelAlgo::CompositeRadiator> RadiatorCache::radiator(const SpeakerComponentDescription &description,
                                                            const QString &componentType, int filterSetting)
{
    const QPair<QString, int> key(componentType, filterSetting);
    const auto found = m_radiators.constFind(key);
    if (found != m_radiators.constEnd() && !found->isCanceled())
        return *found;
    const QFuture<QelAlgo::CompositeRadiator> build = description.buildRadiator(filterSetting);
    // A throwing buildRadiator never gets here and leaves the map unchanged; a cancelled entry is
    // replaced.
    m_radiators.insert(key, build);
    return build;
}

double RadiatorCache::maxGain(quint64 generation, const QString &componentType, int filterSetting,
                              const QelAlgo::ExcitationSpectrum *spectrum, double voltage,
                              const std::function<double()> &compute)
{
    if (generation != m_generation)
        return compute();
    std::uint64_t bits = 0;
    std::memcpy(&bits, &voltage, sizeof bits);
    // The spectrum counts by address, not content; 0.0 and -0.0 differ in bits and get separate
    // entries.
    const GainKey key(componentType, filterSetting, spectrum, bits);
    const auto found = m_gains.find(key);
    if (found != m_gains.end())
        return found->second;
    const double gain = compute();
    m_gains.emplace(key, gain);
    return gain;
}

void RadiatorCache::clear()
{
    m_radiators.clear();
    m_gains.clear();
    ++m_generation;
}
