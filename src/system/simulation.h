#pragma once

#include "algo/audiosystem.h"

#include <QFuture>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QVector>

#include <memory>

class DeviceObject;
class LoudspeakerSystemObject;
class RadiatorCache;
class ScenarioDbManager;
class VirtualMatrixObject;

namespace QelAlgo {
class ExcitationSpectrum;
}

// The designer's acoustic prediction engine. It keeps one simulated audio system of the whole project: a speaker per
// loudspeaker system that is not muted, a DSP per virtual matrix, the routing between them and the scenario's input
// signal. Whenever the project changes acoustically it builds a new system (radiators on the global thread pool,
// everything else on the main thread), cancels the build it supersedes and puts a finished build in place with
// audioSystemChanged. Queries work on a copy of the current system taken on the main thread.
//
// Lives in the main thread; its handlers, continuations and the current system are only touched there.
class Simulation : public QObject
{
    Q_OBJECT
public:
    using Speaker = QelAlgo::AudioSystem::Speaker;
    using SpeakerHash = QHash<const LoudspeakerSystemObject *, Speaker>;
    // A build's result: the audio system and, per loudspeaker system that took part, a copy of its speaker.
    using ExtendedAudioSystem = QPair<QelAlgo::AudioSystem, SpeakerHash>;
    using SpeakerFutures = QHash<const LoudspeakerSystemObject *, QFuture<Speaker>>;
    using DspHash = QHash<const DeviceObject *, QelAlgo::AudioSystem::DSP>;

    // Reads the scenario's input signal, which starts the first build. The project is not owned and must outlive the
    // engine.
    explicit Simulation(ScenarioDbManager *project, QObject *parent = nullptr);
    ~Simulation() override;

    // Cancels a running build and starts a new one. A build that cannot be set up is logged and leaves the current
    // system in place.
    void triggerRebuildAudioSystem();
    // Puts the finished build in place, unless it was cancelled.
    void onAudioSystemFinished();
    // Re-reads the input signal (excitation spectrum and system input voltage); rebuilds and announces it when it
    // changed.
    void updateInputSignal();
    // Switches the predictions on or off; inputSignalChanged when the flag changes.
    void setActive(bool active);
    // The frequencies (Hz) over which the sound-pressure maps are evaluated; always frequencyBandChanged.
    void setFreqBand(QVector<double> frequencies);

    // A copy of the current audio system; cancelled while a build is running.
    QFuture<QelAlgo::AudioSystem> getAudioSystem() const;
    // The amplifier gain (dB) the current system gives the loudspeaker system; 0 without a speaker with radiators.
    double ampGainForLss(const LoudspeakerSystemObject *system) const;

    // One build from the project: walks it on the main thread, starts the radiator builds and returns at once.
    // Throws what setting it up throws (a component that cannot start its radiator, an EQ that cannot be a filter).
    QFuture<ExtendedAudioSystem> buildSimSystemFromModel();
    // The final step of a build, when every speaker has finished: the speakers, DSPs, routing, coherence threshold
    // and input signal as one audio system.
    ExtendedAudioSystem assembleAudioSystem(const SpeakerFutures &speakers, const DspHash &dsps) const;
    // The DSP of a virtual matrix: output 0 the chain of its preset's active EQs and filters, input 0 a pass-through.
    static QelAlgo::AudioSystem::DSP buildVirtualMatrixDsp(const VirtualMatrixObject *matrix);

    // The frame of a query: start(system) runs on the main thread with a copy of the current audio system and the
    // query follows the computation it returns; while a build runs the query ends cancelled at once.
    template<typename R, typename Start> QFuture<R> withAudioSystem(Start start) const
    {
        const QFuture<QelAlgo::AudioSystem> system = getAudioSystem();
        if (system.isCanceled()) {
            QFutureInterface<R> cancelled;
            cancelled.reportStarted();
            cancelled.reportCanceled();
            cancelled.reportFinished();
            return cancelled.future();
        }
        return start(system.result());
    }

    ScenarioDbManager *project() const { return m_project; }
    bool isActive() const { return m_active; }
    const QelAlgo::ExcitationSpectrum *inputSpectrum() const { return m_inputSpectrum; }
    double inputVoltage() const { return m_inputVoltage; }
    const QVector<double> &frequencyBand() const { return m_frequencyBand; }
    const ExtendedAudioSystem &currentSystem() const { return m_currentSystem; }
    bool isBuilding() const { return m_buildWatcher->isRunning(); }

signals:
    void frequencyBandChanged();
    void inputSignalChanged();
    void audioSystemChanged();

private:
    ScenarioDbManager *m_project;
    const QelAlgo::ExcitationSpectrum *m_inputSpectrum = nullptr;
    double m_inputVoltage = 1.0;
    QFutureWatcher<ExtendedAudioSystem> *m_buildWatcher;
    ExtendedAudioSystem m_currentSystem;
    bool m_active = false;
    QVector<double> m_frequencyBand;
    // Shared with the speaker builds in flight, which may end after the engine.
    std::shared_ptr<RadiatorCache> m_radiators;
};
