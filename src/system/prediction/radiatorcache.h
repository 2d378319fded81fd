#pragma once

#include <QFuture>
#include <QHash>
#include <QPair>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <tuple>

class SpeakerComponentDescription;

namespace QelAlgo {
class CompositeRadiator;
class ExcitationSpectrum;
} // namespace QelAlgo

// What the prediction keeps of the speaker library between its builds: the radiator of each (component type, filter
// setting) and the largest gain each allows for an input signal. Dragging a loudspeaker system then rebuilds the
// audio system without building or measuring any radiator again. Entries belong to the library they were made from:
// clear the cache whenever it changes. Main thread only.
class RadiatorCache
{
public:
    // The radiator built, or being built, for the component type and filter setting; a build that ended cancelled is
    // started again. Throws what SpeakerComponentDescription::buildRadiator throws.
    QFuture<QelAlgo::CompositeRadiator> radiator(const SpeakerComponentDescription &description,
                                                 const QString &componentType, int filterSetting);

    // Counts the clears: a build started before the last one was made from the library as it was then.
    quint64 generation() const { return m_generation; }

    // The gain in dB that the radiator of the component type and filter setting allows for the input signal (the
    // spectrum played at the voltage): computed once by compute, then remembered. A build of an earlier generation
    // only computes it: its radiator may belong to a definition that has been replaced.
    double maxGain(quint64 generation, const QString &componentType, int filterSetting,
                   const QelAlgo::ExcitationSpectrum *spectrum, double voltage, const std::function<double()> &compute);

    void clear();

private:
    // The voltage by its bits, so that NaN is a key like any other.
    using GainKey = std::tuple<QString, int, const QelAlgo::ExcitationSpectrum *, std::uint64_t>;

    QHash<QPair<QString, int>, QFuture<QelAlgo::CompositeRadiator>> m_radiators;
    std::map<GainKey, double> m_gains;
    quint64 m_generation = 0;
};
