#pragma once

#include "algo/audiosystem.h"
#include "algo/samplingmetadata.h"
#include "system/library/futurewatch.h"
#include "system/prediction/dinfrequencyband.h"
#include "system/prediction/queryresult.h"

#include <QFuture>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QPointF>
#include <QVector>
#include <QVector3D>

#include <functional>
#include <memory>

class AutoEqObject;
class DeviceObject;
class LoudspeakerSystemObject;
class RadiatorCache;
class ScenarioDbManager;
class SharedFieldEvaluator;
class VirtualMatrixObject;

namespace QelAlgo {
class ExcitationSpectrum;
struct AutoEqConfig;
} // namespace QelAlgo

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
    // An auto EQ's model curve: linear gains, one per bin of the grid.
    using ModelCurve = QPair<QVector<double>, QelAlgo::SamplingMetaData>;

    // Reads the scenario's input signal, which starts the first build. The project is not owned and must outlive the
    // engine.
    explicit Simulation(ScenarioDbManager *project, QObject *parent = nullptr);
    ~Simulation() override;

    // Cancels a running build and starts a new one; within a change batch of the project, once the batch has ended.
    // A build that cannot be set up is logged and leaves the current system in place.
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

    // A copy of the current audio system; cancelled while a build is running. When that build ends cancelled with
    // none after it, audioSystemChanged tells the refused callers to ask again.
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

    // The level in dB of the selected band at every point, in the order of the points; 0 for every point while the
    // engine is inactive. The band is read when the map starts.
    QFuture<double> computeFieldForSelectedBand(QVector<QVector3D> points) const;
    // The level at the position per frequency (Hz), as (frequency, dB) in the order given.
    QFuture<QVector<QPointF>> computeFrequencyResponse(const QVector3D &position,
                                                       const QVector<double> &frequencies) const;
    // The band levels at the position as a staircase: (lower edge, level), (upper edge, level) per band.
    QFuture<QVector<QPointF>> computeFrequencyResponseForBands(const QVector3D &position,
                                                               DinFrequencyBand::BandType type) const;
    // The same two curves, averaged in dB over the points.
    QFuture<QVector<QPointF>> computeAveragedFrequencyResponse(QVector<QVector3D> points,
                                                               const QVector<double> &frequencies) const;
    QFuture<QVector<QPointF>> computeAveragedFrequencyResponseForBands(const QVector<QVector3D> &points,
                                                                       DinFrequencyBand::BandType type) const;
    // The model curve of the auto EQ from the predicted response at its listener object, on a system of every
    // loudspeaker system (muted ones too) without DSPs and routing; regardless of the active flag. (empty, grid)
    // without a listener object, without any loudspeaker system or where nothing sounds. Cancelling the future stops
    // the computation from taking further points.
    QFuture<ModelCurve> computeAutoEqModelCurve(const AutoEqObject *autoEq);
    // Every loudspeaker system as a speaker, in the order of the devices model, without DSPs, routing or input
    // signal; cancelled without any loudspeaker system.
    QFuture<QelAlgo::AudioSystem> buildSimSystemForAutoEq();

    // The frame of a query: on a later turn of the event loop, start(system) runs with a copy of the current audio
    // system and the query follows the computation it returns; a query made while a build runs ends cancelled.
    template<typename R, typename Start> QFuture<R> withAudioSystem(Start start) const
    {
        QueryResult<R> result;
        whenFinished(getAudioSystem(), this, [result, start](const QFuture<QelAlgo::AudioSystem> &system) mutable {
            if (system.isCanceled()) {
                result.cancel();
                return;
            }
            try {
                result.follow(start(system.result()));
            } catch (const QException &e) {
                result.fail(e);
            } catch (...) {
                result.fail(QUnhandledException());
            }
        });
        return result.future();
    }

    ScenarioDbManager *project() const { return m_project; }
    bool isActive() const { return m_active; }
    const QelAlgo::ExcitationSpectrum *inputSpectrum() const { return m_inputSpectrum; }
    double inputVoltage() const { return m_inputVoltage; }
    const QVector<double> &frequencyBand() const { return m_frequencyBand; }
    const ExtendedAudioSystem &currentSystem() const { return m_currentSystem; }
    // Also while a build waits for the end of a change batch.
    bool isBuilding() const { return m_rebuildDue || m_buildWatcher->isRunning(); }

signals:
    void frequencyBandChanged();
    void inputSignalChanged();
    void audioSystemChanged();

private:
    // The scenario's coherence threshold as an angular frequency; 0 when it is not a number.
    double coherentThreshold() const;
    // A position's curve on a query's system.
    using CurveOfSystem = std::function<QVector<QPointF>(const QelAlgo::AudioSystem &, const QelAlgo::Point &)>;
    // The curves of the points averaged in dB, on all cores.
    QFuture<QVector<QPointF>> averagedResponse(QVector<QVector3D> points, CurveOfSystem curveOf) const;
    // The field evaluator of a map over the current band on the system of that generation: the one of the last map
    // when it was made for the same, so that maps of several areas and maps asked again share their sources' factors.
    std::shared_ptr<const SharedFieldEvaluator> mapField(const QelAlgo::AudioSystem &system, quint64 generation) const;

    ScenarioDbManager *m_project;
    const QelAlgo::ExcitationSpectrum *m_inputSpectrum = nullptr;
    double m_inputVoltage = 1.0;
    QFutureWatcher<ExtendedAudioSystem> *m_buildWatcher;
    ExtendedAudioSystem m_currentSystem;
    bool m_active = false;
    QVector<double> m_frequencyBand;
    // A query was refused while the watched build ran.
    mutable bool m_queriesRefused = false;
    // A change within a change batch asked for a build.
    bool m_rebuildDue = false;
    // Counts the systems put in place, so that a map knows which one its copy is.
    quint64 m_systemGeneration = 0;
    mutable std::shared_ptr<const SharedFieldEvaluator> m_mapField;
    mutable quint64 m_mapFieldGeneration = 0;
    // Shared with the speaker builds in flight, which may end after the engine.
    std::shared_ptr<RadiatorCache> m_radiators;
};

// The band staircase at a point: (lower edge, level) and (upper edge, level) for every band of the type up to the
// first that reaches 20 kHz; empty for a value that is no band type.
QVector<QPointF> bandLevelSteps(const QelAlgo::AudioSystem &system, const QelAlgo::Point &point,
                                DinFrequencyBand::BandType type);

// The model curve of the configuration from the levels over the whole grid at a point, on the global thread pool.
QFuture<Simulation::ModelCurve> threadedComputeModelCurveFromPosition(QelAlgo::Point &&point,
                                                                      QelAlgo::AudioSystem &&system,
                                                                      QelAlgo::SamplingMetaData grid,
                                                                      QelAlgo::AutoEqConfig config);
// The same from the levels averaged in dB over the samples, computed in parallel; (empty, default grid) without
// samples.
QFuture<Simulation::ModelCurve> threadedComputeModelCurveFromSamples(QVector<QVector3D> &&samples,
                                                                     QelAlgo::AudioSystem &&system,
                                                                     QelAlgo::SamplingMetaData grid,
                                                                     QelAlgo::AutoEqConfig config);
