#include "system/prediction/simulation.h"

#include "algo/autoeqconfig.h"
#include "algo/bypassfilter.h"
#include "algo/compositeradiator.h"
#include "algo/excitationspectrumfilter.h"
#include "algo/preset/presetfilterbridge.h"
#include "algo/serialfilter.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "system/library/failfastcombination.h"
#include "system/library/pendingresult.h"
#include "system/library/speakercomponentdescription.h"
#include "system/library/speakerlibrarymodel.h"
#include "system/model/autoeqobject.h"
#include "system/model/devicesmodel.h"
#include "system/model/listenerareaobject.h"
#include "system/model/listenerposition.h"
#include "system/model/loudspeakercomponentobject.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/model/presetobject.h"
#include "system/model/routingmodel.h"
#include "system/model/routingobject.h"
#include "system/model/scenario.h"
#include "system/model/scenariodbmanager.h"
#include "system/model/virtualmatrixobject.h"
#include "system/prediction/fieldevaluator.h"
#include "system/prediction/radiatorcache.h"
#include "system/prediction/sharedfieldevaluator.h"

#include <QDebug>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>

using QelAlgo::AudioSystem;
using QelAlgo::CompositeRadiator;

namespace {

constexpr double TwoPi = 6.283185307179586;
constexpr double DegToRad = 0.017453292519943295;

// A future that has already finished with the value.
template<typename T> QFuture<T> finishedWith(const T &value)
{
    PendingResult<T> result;
    result.complete(value);
    return result.future();
}

// A future that has already ended cancelled.
template<typename T> QFuture<T> cancelledFuture()
{
    PendingResult<T> result;
    result.cancel();
    return result.future();
}

// Whether every future has finished with its result (so that nothing needs to wait for them), whether one of them
// has ended cancelled, or neither.
enum class Readiness { AllReady, SomeCancelled, Pending };
template<typename Futures, typename FutureOf> Readiness readiness(const Futures &futures, FutureOf futureOf)
{
    Readiness state = Readiness::AllReady;
    for (const auto &item : futures) {
        const auto &future = futureOf(item);
        if (future.isCanceled() && future.isFinished())
            return Readiness::SomeCancelled;
        if (!future.isFinished())
            state = Readiness::Pending;
    }
    return state;
}

// The future of what assemble makes of the speakers once every one of them has been made: at once when they all are
// already, cancelled as soon as one of them ends cancelled, and cancelled when the context goes first.
template<typename T, typename Futures, typename Assemble>
QFuture<T> afterSpeakers(const Futures &speakers, const QObject *context, Assemble assemble)
{
    PendingResult<T> result;
    switch (readiness(speakers, [](const QFuture<AudioSystem::Speaker> &f) -> const QFuture<AudioSystem::Speaker> & {
        return f;
    })) {
    case Readiness::AllReady:
        // Every speaker made from kept radiators: no round through the event loop.
        result.completeWith(assemble);
        return result.future();
    case Readiness::SomeCancelled:
        return cancelledFuture<T>();
    case Readiness::Pending:
        break;
    }
    FailFastCombination all;
    for (const QFuture<AudioSystem::Speaker> &speaker : speakers)
        all.add(speaker);
    whenFinished(all.seal(), context, [result, assemble](const QFuture<void> &done) mutable {
        // A superseded build is not assembled: its speakers may belong to device objects that are gone.
        if (done.isCanceled() || result.future().isCanceled()) {
            result.cancel();
            return;
        }
        result.completeWith(assemble);
    });
    return result.future();
}

// The angular frequencies (rad/s) of frequencies in Hz.
template<typename Frequencies> std::vector<double> omegasOf(const Frequencies &frequencies)
{
    std::vector<double> omegas;
    omegas.reserve(std::size_t(frequencies.size()));
    for (double f : frequencies)
        omegas.push_back(f * TwoPi);
    return omegas;
}

QelAlgo::Point pointOf(const QVector3D &p)
{
    return {double(p.x()), double(p.y()), double(p.z())};
}

// The level of the map's band at a point while the engine is inactive: 0.
struct InactiveLevel
{
    using result_type = double;
    double operator()(const QVector3D &) const { return 0.0; }
};

// A concurrent map over points on the global thread pool that, unlike QtConcurrent::mapped, hands the points to the
// work in chunks (the field evaluator is cheaper per point for several at once). Like it, the future holds one result
// per point at the point's index, follows the points done as its progress (0 to their number), and stops taking
// chunks when it is cancelled; an exception in a chunk cancels it.
template<typename T> class PointChunkEngine : public QtConcurrent::ThreadEngine<T>
{
public:
    PointChunkEngine(QVector<QVector3D> points, int chunk)
        : m_points(std::move(points))
        , m_chunk(chunk)
    {
    }

protected:
    // Works on the points [first, first + count), all converted.
    virtual void runChunk(const QelAlgo::Point *points, int first, int count) = 0;
    int pointCount() const { return m_points.size(); }

private:
    void start() override
    {
        if (this->isProgressReportingEnabled() && !m_points.isEmpty())
            this->setProgressRange(0, m_points.size());
    }

    bool shouldStartThread() override
    {
        return m_next.loadRelaxed() < m_points.size() && !this->shouldThrottleThread();
    }

    QtConcurrent::ThreadFunctionResult threadFunction() override
    {
        std::vector<QelAlgo::Point> points(static_cast<std::size_t>(m_chunk));
        for (;;) {
            if (this->isCanceled())
                break;
            const int first = m_next.fetchAndAddRelaxed(m_chunk);
            const int count = std::min(m_chunk, m_points.size() - first);
            if (count <= 0)
                break;
            this->waitForResume();
            if (shouldStartThread())
                this->startThread();
            for (int i = 0; i < count; ++i)
                points[std::size_t(i)] = pointOf(m_points.at(first + i));
            runChunk(points.data(), first, count);
            if (this->isProgressReportingEnabled())
                this->setProgressValue(m_done.fetchAndAddRelaxed(count) + count);
            if (this->shouldThrottleThread())
                return QtConcurrent::ThrottleThread;
        }
        return QtConcurrent::ThreadFinished;
    }

    const QVector<QVector3D> m_points;
    const int m_chunk;
    QAtomicInt m_next {0};
    QAtomicInt m_done {0};
};

// The band level of a sound-pressure map at every point.
class BandLevelMap : public PointChunkEngine<double>
{
public:
    // Chunks of 128 points: each reports its results through the event loop, whose wake-ups cost as much as the
    // field of a few dozen points at a narrow band.
    BandLevelMap(QVector<QVector3D> points, std::shared_ptr<const SharedFieldEvaluator> field)
        : PointChunkEngine(std::move(points), 128)
        , m_field(std::move(field))
    {
    }

private:
    void runChunk(const QelAlgo::Point *points, int first, int count) override
    {
        QVector<double> levels(count);
        m_field->get().dBAtFreqBand(points, std::size_t(count), levels.data());
        reportResults(levels, first, count);
    }

    const std::shared_ptr<const SharedFieldEvaluator> m_field;
};

// The level per frequency at a point, as (frequency, dB).
QVector<QPointF> levelsAt(const AudioSystem &system, const QelAlgo::Point &point, const QVector<double> &frequencies)
{
    const std::vector<double> levels = system.dBVectorAt(omegasOf(frequencies), point);
    QVector<QPointF> curve;
    curve.reserve(frequencies.size());
    for (int i = 0; i < frequencies.size(); ++i)
        curve.append(QPointF(frequencies.at(i), levels[std::size_t(i)]));
    return curve;
}

// The curve of one position of an averaged response.
struct PositionCurve
{
    using result_type = QVector<QPointF>;
    QVector<QPointF> operator()(const QVector3D &p) const { return curve(p); }
    std::function<QVector<QPointF>(const QVector3D &)> curve;
};

// The mean in dB of the positions' curves. A position without a level at a frequency (one at a loudspeaker's very
// centre, where the field has no value and counts as silent) is left out of the mean there: counted in, it made the
// whole area's curve minus infinity. Where no position has a level, the mean is minus infinity.
struct AveragingReducer
{
    struct Sums
    {
        std::vector<double> levels;
        std::vector<int> counts;
        int reduced = 0;
    };

    void operator()(QVector<QPointF> &result, const QVector<QPointF> &curve) const
    {
        Sums &sums = *state;
        if (result.isEmpty()) {
            result.resize(curve.size());
            sums.levels.assign(std::size_t(curve.size()), 0.0);
            sums.counts.assign(std::size_t(curve.size()), 0);
        }
        for (int j = 0; j < result.size(); ++j) {
            result[j].setX(curve.at(j).x());
            if (std::isfinite(curve.at(j).y())) {
                sums.levels[std::size_t(j)] += curve.at(j).y();
                ++sums.counts[std::size_t(j)];
            }
        }
        if (++sums.reduced < nPoints)
            return;
        int leftOut = 0;
        for (int j = 0; j < result.size(); ++j) {
            const int count = sums.counts[std::size_t(j)];
            result[j].setY(count > 0 ? sums.levels[std::size_t(j)] / double(count)
                                     : -std::numeric_limits<double>::infinity());
            if (count > 0)
                leftOut = std::max(leftOut, nPoints - count);
        }
        if (leftOut > 0)
            qWarning() << "The averaged response leaves out" << leftOut << "of" << nPoints
                       << "positions where no level can be predicted, such as a loudspeaker's centre";
    }

    int nPoints = 0;
    // Reduce steps run one at a time (SequentialReduce); copies of the reducer share the sums.
    std::shared_ptr<Sums> state = std::make_shared<Sums>();
};

QFuture<QVector<QPointF>> emptyCurveTask()
{
    return QtConcurrent::run([] { return QVector<QPointF>(); });
}

// The model curve from levels in dB over the whole grid; empty where nothing sounds at any frequency, which would
// otherwise come out as the largest cut everywhere.
Simulation::ModelCurve modelCurveFromLevels(const std::vector<double> &levels, const QelAlgo::SamplingMetaData &grid,
                                            const QelAlgo::AutoEqConfig &config)
{
    std::vector<float> pressures(levels.size());
    for (std::size_t k = 0; k < levels.size(); ++k)
        pressures[k] = float(std::pow(10.0, levels[k] / 20.0) * 2e-5);
    if (std::none_of(pressures.begin(), pressures.end(), [](float p) { return p > 0.0f; }))
        return {QVector<double>(), grid};
    const arma::vec model = config.computeModelCurve(pressures, grid, grid.sampleRate);
    return {QVector<double>(model.begin(), model.end()), grid};
}

// The angular frequencies of every bin of the grid.
std::vector<double> gridOmegas(const QelAlgo::SamplingMetaData &grid)
{
    std::vector<double> omegas(grid.nSamples());
    for (std::size_t k = 0; k < omegas.size(); ++k)
        omegas[k] = double(k) * grid.omegaStep;
    return omegas;
}

// The model curve of an area: the sample points' levels over the grid averaged in dB, one point after the other as
// they are done; the last one makes the model curve. Without sample points the result is (empty, default grid).
class ModelCurveOfSamples : public PointChunkEngine<Simulation::ModelCurve>
{
public:
    ModelCurveOfSamples(QVector<QVector3D> samples, std::shared_ptr<const SharedFieldEvaluator> field,
                        QelAlgo::SamplingMetaData grid, QelAlgo::AutoEqConfig config)
        // One group of the evaluator's lanes per chunk.
        : PointChunkEngine(std::move(samples), int(PistonFieldLanes))
        , m_field(std::move(field))
        , m_grid(grid)
        , m_config(config)
        , m_remaining(pointCount())
    {
    }

private:
    void runChunk(const QelAlgo::Point *points, int, int count) override
    {
        const std::size_t n = m_field->get().omegas().size();
        std::vector<double> levels(n * std::size_t(count));
        m_field->get().dBVectorsAt(points, std::size_t(count), levels.data());
        const std::lock_guard<std::mutex> lock(m_reducing);
        if (m_sum.empty()) {
            m_sum.assign(n, 0.0);
            m_counts.assign(n, 0);
        }
        for (int p = 0; p < count; ++p) {
            const double *pointLevels = levels.data() + std::size_t(p) * n;
            for (std::size_t k = 0; k < n; ++k) {
                // A sample without a level (at a loudspeaker's centre) is left out of the mean at that bin, as in
                // the averaged response.
                if (std::isfinite(pointLevels[k])) {
                    m_sum[k] += pointLevels[k] / double(pointCount());
                    ++m_counts[k];
                }
            }
            if (--m_remaining == 0)
                m_result = modelCurveFromLevels(meanLevels(), m_grid, m_config);
        }
    }

    // The mean over the samples that have a level at each bin; minus infinity where none has.
    std::vector<double> meanLevels() const
    {
        std::vector<double> mean(m_sum.size());
        for (std::size_t k = 0; k < mean.size(); ++k) {
            const int counted = m_counts[k];
            if (counted == pointCount())
                mean[k] = m_sum[k];
            else if (counted == 0)
                mean[k] = -std::numeric_limits<double>::infinity();
            else
                mean[k] = m_sum[k] * double(pointCount()) / double(counted);
        }
        return mean;
    }

    Simulation::ModelCurve *result() override { return &m_result; }

    const std::shared_ptr<const SharedFieldEvaluator> m_field;
    const QelAlgo::SamplingMetaData m_grid;
    const QelAlgo::AutoEqConfig m_config;
    std::mutex m_reducing;
    std::vector<double> m_sum;
    std::vector<int> m_counts;
    int m_remaining;
    Simulation::ModelCurve m_result;
};

bool hasLoudspeakerSystem(const DevicesModel *devices)
{
    for (int row = 0; devices && row < devices->rowCount(); ++row) {
        if (qobject_cast<const LoudspeakerSystemObject *>(devices->deviceObject(row)))
            return true;
    }
    return false;
}

// One speaker component of a loudspeaker system on its way into the speaker.
struct ComponentEntry
{
    QFuture<CompositeRadiator> radiator;
    QelAlgo::AffineTransformation transformation;
    double gain = 0.0; // dB
    QString componentType;
    int filterSetting = 0;
};

// The text of whatever a build's setup threw, for the log.
QString describeCurrentException()
{
    try {
        throw;
    } catch (const QelException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (const char *text) {
        return QString::fromUtf8(text);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// The speaker of a loudspeaker system once its radiators are built: each a copy placed by its component's
// transformation and scaled by its component's gain; the amplifier gain is the largest that every radiator allows for
// the input signal. The generation is the cache's when the radiators were asked for.
AudioSystem::Speaker makeSpeaker(const LoudspeakerSystemObject &system, const QVector<ComponentEntry> &entries,
                                 const QelAlgo::ExcitationSpectrum *spectrum, double inputVoltage, RadiatorCache &cache,
                                 quint64 generation)
{
    // The input signal as the radiators see it; made only when a gain is not known yet.
    std::unique_ptr<QelAlgo::ExcitationSpectrumFilter> input;
    double amplifierGain = std::numeric_limits<double>::max();
    std::vector<std::shared_ptr<const QelAlgo::Radiator>> radiators;
    radiators.reserve(std::size_t(entries.size()));
    for (const ComponentEntry &entry : entries) {
        // The library's radiator is shared by every build that uses it: copy it, by reference rather than through
        // result(), which would copy it once more.
        auto radiator = std::make_shared<CompositeRadiator>(*entry.radiator.constBegin());
        radiator->transformation = entry.transformation;
        radiator->setNormalizeGain(entry.gain);
        const double maxGain
            = cache.maxGain(generation, entry.componentType, entry.filterSetting, spectrum, inputVoltage, [&] {
                  if (!input) {
                      input = std::make_unique<QelAlgo::ExcitationSpectrumFilter>(QelAlgo::SamplingMetaData());
                      input->setExcitationSpectrum(spectrum, inputVoltage);
                  }
                  return radiator->maxSystemGainForInputSignal(input.get());
              });
        radiators.push_back(std::move(radiator));
        amplifierGain = std::min(maxGain, amplifierGain);
    }
    AudioSystem::Speaker speaker(std::move(radiators));
    const QVector3D pos = system.pos();
    speaker.setPosition({double(pos.x()), double(pos.y()), double(pos.z())});
    speaker.setPhi(system.dirPhi_deg() * DegToRad);
    speaker.setNormalizeGain(system.gain());
    speaker.setAmplifierGain(amplifierGain);
    return speaker;
}

// The speaker of a loudspeaker system whose radiators could not be built (a definition whose data are damaged or
// missing): silent, like one of an unknown component type, rather than failing every build of the project.
AudioSystem::Speaker silentSpeaker(const QString &systemName)
{
    qWarning() << "The radiators of loudspeaker system" << systemName << "could not be built; it stays silent";
    return AudioSystem::Speaker();
}

// Starts the radiator builds of a loudspeaker system's speaker components and returns its speaker's future at once.
// A system that cannot sound (an unknown component type, a filter setting it does not have, a component without a
// transformation, no speaker component at all, radiators that cannot be built) gets an empty speaker. Throws what
// starting a radiator build throws.
QFuture<AudioSystem::Speaker> buildSpeakerFromSystemObject(QPointer<const LoudspeakerSystemObject> system,
                                                           const QelAlgo::ExcitationSpectrum *spectrum,
                                                           double inputVoltage, std::shared_ptr<RadiatorCache> cache)
{
    const QVector<QelAlgo::AffineTransformation> trafos = system->componentTransformations();
    const int n = system->nComponents();
    if (trafos.size() < n) {
        qWarning() << "Loudspeaker system" << system->name() << "has" << n << "components but" << trafos.size()
                   << "transformations; it stays silent";
        return finishedWith(AudioSystem::Speaker());
    }
    // A library change while the radiators are built replaces them; what they give is not kept for the new ones.
    const quint64 generation = cache->generation();
    QVector<ComponentEntry> entries;
    for (int i = 0; i < n; ++i) {
        const LoudspeakerComponentObject *component = system->component(i);
        switch (component->category()) {
        case LoudspeakerComponentObject::Frame:
            continue;
        case LoudspeakerComponentObject::Unknown:
            qWarning() << "Description for component type id" << component->componentTypeId() << "is not found!";
            return finishedWith(AudioSystem::Speaker());
        case LoudspeakerComponentObject::Speaker:
            break;
        }
        const SpeakerComponentDescription description = component->speakerDescription();
        const int filterSetting = component->filterSetting();
        if (!description.hasFilterSetting(filterSetting)) {
            qWarning() << "Reference to non-existant filterSetting" << filterSetting << "encountered";
            return finishedWith(AudioSystem::Speaker());
        }
        ComponentEntry entry;
        entry.componentType = component->componentTypeId();
        entry.filterSetting = filterSetting;
        entry.radiator = cache->radiator(description, entry.componentType, filterSetting);
        entry.transformation = trafos.at(i);
        entry.gain = component->gain();
        entries.append(entry);
    }
    // Nothing to wait for: a combination of no radiators ends cancelled, and with it every build.
    if (entries.isEmpty())
        return finishedWith(AudioSystem::Speaker());

    PendingResult<AudioSystem::Speaker> speaker;
    // Radiators kept from earlier builds are ready: the speaker is made at once, without a round through the event
    // loop per component.
    switch (
        readiness(entries, [](const ComponentEntry &e) -> const QFuture<CompositeRadiator> & { return e.radiator; })) {
    case Readiness::AllReady:
        speaker.completeWith([&] { return makeSpeaker(*system, entries, spectrum, inputVoltage, *cache, generation); });
        return speaker.future();
    case Readiness::SomeCancelled:
        return finishedWith(silentSpeaker(system->name()));
    case Readiness::Pending:
        break;
    }
    FailFastCombination radiators;
    for (const ComponentEntry &entry : entries)
        radiators.add(entry.radiator);
    whenFinished(radiators.seal(), nullptr,
                 [speaker, system, name = system->name(), spectrum, inputVoltage, entries, cache,
                  generation](const QFuture<void> &all) mutable {
                     if (all.isCanceled()) {
                         speaker.complete(silentSpeaker(name));
                         return;
                     }
                     speaker.completeWith([&] {
                         if (!system)
                             return AudioSystem::Speaker();
                         return makeSpeaker(*system, entries, spectrum, inputVoltage, *cache, generation);
                     });
                 });
    return speaker.future();
}

} // namespace

Simulation::Simulation(ScenarioDbManager *project, QObject *parent)
    : QObject(parent)
    , m_project(project)
    , m_buildWatcher(new QFutureWatcher<ExtendedAudioSystem>(this))
    , m_radiators(std::make_shared<RadiatorCache>())
{
    if (DevicesModel *devices = project->devicesModel()) {
        connect(devices, &QAbstractItemModel::modelReset, this, &Simulation::triggerRebuildAudioSystem);
        connect(devices, &QAbstractItemModel::rowsInserted, this, &Simulation::triggerRebuildAudioSystem);
        connect(devices, &QAbstractItemModel::rowsRemoved, this, &Simulation::triggerRebuildAudioSystem);
        connect(devices, &AbstractPersistentObjectsModel::objectChanged, this, [this](int, const QString &key) {
            if (key != QLatin1String("name") && key != QLatin1String("dsp.unique_id"))
                triggerRebuildAudioSystem();
        });
    }
    if (RoutingModel *routing = project->routingModel()) {
        connect(routing, &QAbstractItemModel::modelReset, this, &Simulation::triggerRebuildAudioSystem);
        connect(routing, &QAbstractItemModel::rowsInserted, this, &Simulation::triggerRebuildAudioSystem);
        connect(routing, &QAbstractItemModel::rowsRemoved, this, &Simulation::triggerRebuildAudioSystem);
        connect(routing, &AbstractPersistentObjectsModel::objectChanged, this, &Simulation::triggerRebuildAudioSystem);
    }
    connect(m_buildWatcher, &QFutureWatcherBase::finished, this, &Simulation::onAudioSystemFinished);
    connect(project, &ScenarioDbManager::batchEnded, this, [this] {
        if (m_rebuildDue)
            triggerRebuildAudioSystem();
    });
    if (SpeakerLibraryModel *library = project->speakerLibraryModel()) {
        // The radiators kept so far were built from the library before the change.
        connect(library, &QAbstractItemModel::modelReset, this, [this] {
            m_radiators->clear();
            triggerRebuildAudioSystem();
        });
    }
    if (Scenario *scenario = project->scenario()) {
        connect(scenario, &SqlSingeltonTable::somethingChanged, this, [this](const QString &key) {
            if (key == QLatin1String("coherent_threshold"))
                triggerRebuildAudioSystem();
            else if (key == QLatin1String("excitation_spectrum") || key == QLatin1String("system_input_voltage"))
                updateInputSignal();
        });
        // A project read from a file brings its own input signal.
        connect(scenario, &Scenario::reloaded, this, &Simulation::updateInputSignal);
    }
    updateInputSignal();
}

Simulation::~Simulation() = default;

void Simulation::triggerRebuildAudioSystem()
{
    // The changes of one action make one build, once they are all in, rather than one per change, each walking every
    // system of the project.
    if (m_project->isInChangeBatch()) {
        m_rebuildDue = true;
        return;
    }
    m_rebuildDue = false;
    qDebug() << "Rebuilding the audio system";
    if (m_buildWatcher->isRunning())
        m_buildWatcher->future().cancel();
    try {
        m_buildWatcher->setFuture(buildSimSystemFromModel());
    } catch (...) {
        qWarning().noquote() << "Audio system could not be built, the previous one stays:"
                             << describeCurrentException();
    }
}

void Simulation::onAudioSystemFinished()
{
    const QFuture<ExtendedAudioSystem> build = m_buildWatcher->future();
    const bool refused = m_queriesRefused;
    m_queriesRefused = false;
    if (build.isCanceled() || build.resultCount() == 0) {
        qDebug() << "Audio system is cancelled... toss it!";
        // No build follows (one whose set-up failed never started): the system in place answers again, and those
        // refused meanwhile would otherwise wait for the next change.
        if (refused)
            emit audioSystemChanged();
        return;
    }
    m_currentSystem = build.result();
    ++m_systemGeneration;
    m_mapField.reset();
    emit audioSystemChanged();
}

void Simulation::updateInputSignal()
{
    const Scenario *scenario = m_project->scenario();
    if (!scenario)
        return;
    double voltage = scenario->get(QStringLiteral("system_input_voltage")).toDouble();
    // A voltage of 0 (also a text, which reads as 0) or an infinity gives the amplifier an infinite or no gain, and
    // every level becomes not a number: the previous voltage stays.
    if (!(std::isfinite(voltage) && voltage != 0.0)) {
        qWarning() << "The scenario's system input voltage" << voltage << "is unusable, the previous one stays";
        voltage = m_inputVoltage;
    }
    const QelAlgo::ExcitationSpectrum *spectrum = scenario->excitationSpectrum();
    // A stored spectrum the catalogue lacks: without one the prediction would show a flat input of unit level.
    if (!spectrum) {
        qWarning() << "The scenario names no excitation spectrum, the previous input signal stays";
        return;
    }
    if (spectrum == m_inputSpectrum && voltage == m_inputVoltage)
        return;
    m_inputSpectrum = spectrum;
    m_inputVoltage = voltage;
    triggerRebuildAudioSystem();
    emit inputSignalChanged();
}

void Simulation::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit inputSignalChanged();
}

void Simulation::setFreqBand(QVector<double> frequencies)
{
    m_frequencyBand = std::move(frequencies);
    emit frequencyBandChanged();
}

QFuture<AudioSystem> Simulation::getAudioSystem() const
{
    PendingResult<AudioSystem> system;
    if (isBuilding()) {
        m_queriesRefused = true;
        system.cancel();
    } else
        system.complete(m_currentSystem.first);
    return system.future();
}

double Simulation::ampGainForLss(const LoudspeakerSystemObject *system) const
{
    const auto found = m_currentSystem.second.constFind(system);
    if (found == m_currentSystem.second.constEnd() || found->radiators.empty())
        return 0.0;
    return 20.0 * std::log10(found->amplifierGain);
}

QFuture<Simulation::ExtendedAudioSystem> Simulation::buildSimSystemFromModel()
{
    SpeakerFutures speakers;
    DspHash dsps;
    const DevicesModel *devices = m_project->devicesModel();
    for (int row = 0; devices && row < devices->rowCount(); ++row) {
        const DeviceObject *device = devices->deviceObject(row);
        if (const auto *system = qobject_cast<const LoudspeakerSystemObject *>(device)) {
            if (system->isMute()) {
                qDebug() << "Skipping muted speaker" << system->name();
                continue;
            }
            speakers.insert(system, buildSpeakerFromSystemObject(system, m_inputSpectrum, m_inputVoltage, m_radiators));
        } else if (const auto *matrix = qobject_cast<const VirtualMatrixObject *>(device)) {
            dsps.insert(matrix, buildVirtualMatrixDsp(matrix));
        }
    }
    if (speakers.isEmpty())
        return finishedWith(ExtendedAudioSystem());

    return afterSpeakers<ExtendedAudioSystem>(speakers, this,
                                              [this, speakers, dsps] { return assembleAudioSystem(speakers, dsps); });
}

AudioSystem::DSP Simulation::buildVirtualMatrixDsp(const VirtualMatrixObject *matrix)
{
    auto chain = std::make_shared<QelAlgo::SerialFilter>(QelAlgo::SamplingMetaData());
    const PresetObject *presetObject = matrix->presetObject();
    const DevicePreset *preset = presetObject ? presetObject->preset() : nullptr;
    if (const TreeItem *input = preset ? preset->itemForAddress({TuvTags::Device, TuvTags::Input, 0}) : nullptr) {
        const auto isActive = [](const TreeItem *item) { return item->getChildData(TuvTags::Active).toBool(); };
        for (const TreeItem *eq : input->childrenByXmlTag(TuvTags::Eq)) {
            if (isActive(eq))
                chain->filters.push_back(QelAlgo::buildFilterFromEqItem(eq));
        }
        for (const TreeItem *filter : input->childrenByXmlTag(TuvTags::Filter)) {
            if (isActive(filter))
                chain->filters.push_back(QelAlgo::buildFilterFromFilterItem(filter));
        }
    }
    AudioSystem::DSP dsp;
    dsp.outputFilters.push_back(std::move(chain));
    dsp.inputFilters.push_back(std::make_shared<QelAlgo::BypassFilter>());
    return dsp;
}

Simulation::ExtendedAudioSystem Simulation::assembleAudioSystem(const SpeakerFutures &speakers,
                                                                const DspHash &dsps) const
{
    ExtendedAudioSystem result;
    AudioSystem &system = result.first;
    system.coherentThreshold = coherentThreshold();
    system.setInputSignal(m_inputSpectrum, m_inputVoltage);

    QHash<const DeviceObject *, Speaker> byDevice;
    for (auto it = speakers.constBegin(); it != speakers.constEnd(); ++it) {
        const Speaker speaker = it.value().result();
        system.speakers.push_back(speaker);
        byDevice.insert(it.key(), speaker);
        result.second.insert(it.key(), speaker);
    }
    for (const AudioSystem::DSP &dsp : dsps)
        system.dsps.push_back(dsp);

    const auto nameOf = [](const DeviceObject *device) { return device ? device->name() : QStringLiteral("null"); };
    const RoutingModel *routing = m_project->routingModel();
    for (int row = 0; routing && row < routing->rowCount(); ++row) {
        const RoutingObject *connection = routing->routingObject(row);
        const DeviceObject *in = connection->inDevice();
        AudioSystem::Input input;
        const auto speaker = byDevice.constFind(in);
        const auto inDsp = dsps.constFind(in);
        if (in && speaker != byDevice.constEnd()) {
            input = speaker->input(std::uint64_t(qint64(connection->inPortIndex())));
        } else if (in && inDsp != dsps.constEnd()) {
            input = inDsp->input(std::uint64_t(qint64(connection->inPortIndex())));
        } else {
            qDebug() << "Connection refers to non-existing or muted input device" << nameOf(in);
            continue;
        }
        const DeviceObject *out = connection->outDevice();
        const auto outDsp = dsps.constFind(out);
        if (!out || outDsp == dsps.constEnd()) {
            qWarning() << "Connection refers to non-existing output device" << nameOf(out);
            continue;
        }
        // A port id the device does not list (a damaged or older project) has no filter chain: connected, it would
        // make every field query of the project fail.
        const int outPort = connection->outPortIndex();
        if (outPort < 0) {
            qWarning() << "Connection refers to an output port that its device does not offer"
                       << connection->outPortId();
            continue;
        }
        system.connections.emplace(input, outDsp->output(std::uint64_t(outPort)));
    }
    return result;
}

double Simulation::coherentThreshold() const
{
    bool numeric = false;
    const double threshold = m_project->scenario()->get(QStringLiteral("coherent_threshold")).toDouble(&numeric);
    // "nan" and "inf" read as numbers, yet name no frequency.
    return (numeric && std::isfinite(threshold) ? threshold : 0.0) * TwoPi;
}

QFuture<double> Simulation::computeFieldForSelectedBand(QVector<QVector3D> points) const
{
    if (!m_active)
        return QtConcurrent::mapped(points, InactiveLevel());
    const quint64 generation = m_systemGeneration;
    return withAudioSystem<double>([this, points, generation](const AudioSystem &system) -> QFuture<double> {
        return QtConcurrent::startThreadEngine(new BandLevelMap(points, mapField(system, generation)));
    });
}

std::shared_ptr<const SharedFieldEvaluator> Simulation::mapField(const AudioSystem &system, quint64 generation) const
{
    // The band as it is now, when the map starts.
    std::vector<double> omegas = omegasOf(m_frequencyBand);
    if (!m_mapField || m_mapFieldGeneration != generation || m_mapField->omegas() != omegas) {
        m_mapField = std::make_shared<const SharedFieldEvaluator>(system, std::move(omegas));
        m_mapFieldGeneration = generation;
    }
    return m_mapField;
}

QFuture<QVector<QPointF>> Simulation::computeFrequencyResponse(const QVector3D &position,
                                                               const QVector<double> &frequencies) const
{
    if (!m_active)
        return emptyCurveTask();
    return withAudioSystem<QVector<QPointF>>([position, frequencies](const AudioSystem &system) {
        return QtConcurrent::run([system, position, frequencies] {
            return levelsAt(system, pointOf(position), frequencies);
        });
    });
}

QFuture<QVector<QPointF>> Simulation::computeFrequencyResponseForBands(const QVector3D &position,
                                                                       DinFrequencyBand::BandType type) const
{
    if (!m_active)
        return emptyCurveTask();
    return withAudioSystem<QVector<QPointF>>([position, type](const AudioSystem &system) {
        return QtConcurrent::run([system, position, type] { return bandLevelSteps(system, pointOf(position), type); });
    });
}

QFuture<QVector<QPointF>> Simulation::averagedResponse(QVector<QVector3D> points, CurveOfSystem curveOf) const
{
    if (!m_active)
        return emptyCurveTask();
    return withAudioSystem<QVector<QPointF>>([points, curveOf](const AudioSystem &system) {
        const auto shared = std::make_shared<const AudioSystem>(system);
        const PositionCurve curve {[shared, curveOf](const QVector3D &p) { return curveOf(*shared, pointOf(p)); }};
        return QtConcurrent::mappedReduced<QVector<QPointF>>(points, curve, AveragingReducer {points.size()},
                                                             QtConcurrent::UnorderedReduce
                                                                 | QtConcurrent::SequentialReduce);
    });
}

QFuture<QVector<QPointF>> Simulation::computeAveragedFrequencyResponse(QVector<QVector3D> points,
                                                                       const QVector<double> &frequencies) const
{
    return averagedResponse(std::move(points), [frequencies](const AudioSystem &system, const QelAlgo::Point &p) {
        return levelsAt(system, p, frequencies);
    });
}

QFuture<QVector<QPointF>>
Simulation::computeAveragedFrequencyResponseForBands(const QVector<QVector3D> &points,
                                                     DinFrequencyBand::BandType type) const
{
    return averagedResponse(points, [type](const AudioSystem &system, const QelAlgo::Point &p) {
        return bandLevelSteps(system, p, type);
    });
}

QFuture<AudioSystem> Simulation::buildSimSystemForAutoEq()
{
    QVector<QFuture<Speaker>> speakers;
    const DevicesModel *devices = m_project->devicesModel();
    for (int row = 0; devices && row < devices->rowCount(); ++row) {
        // Muted systems count: the auto EQ corrects what every system gives together.
        if (const auto *system = qobject_cast<const LoudspeakerSystemObject *>(devices->deviceObject(row)))
            speakers.append(buildSpeakerFromSystemObject(system, m_inputSpectrum, m_inputVoltage, m_radiators));
    }
    if (speakers.isEmpty())
        return cancelledFuture<AudioSystem>();
    return afterSpeakers<AudioSystem>(speakers, this, [this, speakers] {
        AudioSystem system;
        system.coherentThreshold = coherentThreshold();
        for (const QFuture<Speaker> &speaker : speakers)
            system.speakers.push_back(*speaker.constBegin());
        return system;
    });
}

QFuture<Simulation::ModelCurve> Simulation::computeAutoEqModelCurve(const AutoEqObject *autoEq)
{
    const QelAlgo::SamplingMetaData grid;
    const QelAlgo::AutoEqConfig config = autoEq->autoEqConfig();
    const QPointer<const ListenerObject> listener = autoEq->listenerObject();
    // Without a listener object or without anything that sounds there is nothing to correct: an empty curve rather
    // than a cancellation, which would leave the curve of a removed source showing.
    if (!listener || !hasLoudspeakerSystem(m_project->devicesModel()))
        return QtConcurrent::run([grid] { return ModelCurve(QVector<double>(), grid); });
    QueryResult<ModelCurve> result;
    // Setting up the build may throw (a component that cannot start its radiator): the request ends cancelled.
    QFuture<AudioSystem> build;
    try {
        build = buildSimSystemForAutoEq();
    } catch (const QException &e) {
        result.fail(e);
        return result.future();
    } catch (...) {
        qWarning().noquote() << "Auto EQ model curve could not be computed:" << describeCurrentException();
        result.fail(QUnhandledException());
        return result.future();
    }
    whenFinished(build, this, [result, listener, grid, config](const QFuture<AudioSystem> &done) mutable {
        if (done.isCanceled()) {
            result.cancel();
            return;
        }
        try {
            AudioSystem system = done.result();
            if (const auto *position = qobject_cast<const ListenerPosition *>(listener.data())) {
                result.follow(threadedComputeModelCurveFromPosition(pointOf(position->pos()), std::move(system), grid,
                                                                    config));
            } else if (const auto *area = qobject_cast<const ListenerAreaObject *>(listener.data())) {
                result.follow(
                    threadedComputeModelCurveFromSamples(area->positionSamples(1.0), std::move(system), grid, config));
            } else {
                // The listener object went while the system was built.
                PendingResult<ModelCurve> zeros;
                zeros.complete(ModelCurve(QVector<double>(int(grid.nSamples()), 0.0), grid));
                result.follow(zeros.future());
            }
        } catch (const QException &e) {
            result.fail(e);
        } catch (...) {
            result.fail(QUnhandledException());
        }
    });
    return result.future();
}

QVector<QPointF> bandLevelSteps(const AudioSystem &system, const QelAlgo::Point &point, DinFrequencyBand::BandType type)
{
    QVector<QPointF> steps;
    for (int i = 0;; ++i) {
        const QVector<double> band = DinFrequencyBand::frequencyBandVector(type, i);
        // A value that is no band type has no bands.
        if (band.isEmpty())
            break;
        const double level = system.dBAtFreqBand(omegasOf(band), point);
        steps.append(QPointF(band.first(), level));
        steps.append(QPointF(band.last(), level));
        if (band.last() >= 20000.0)
            break;
    }
    return steps;
}

QFuture<Simulation::ModelCurve> threadedComputeModelCurveFromPosition(QelAlgo::Point &&point, AudioSystem &&system,
                                                                      QelAlgo::SamplingMetaData grid,
                                                                      QelAlgo::AutoEqConfig config)
{
    return QtConcurrent::run([point, system = std::move(system), grid, config] {
        return modelCurveFromLevels(FieldEvaluator(system, gridOmegas(grid)).dBVectorAt(point), grid, config);
    });
}

QFuture<Simulation::ModelCurve> threadedComputeModelCurveFromSamples(QVector<QVector3D> &&samples,
                                                                     AudioSystem &&system,
                                                                     QelAlgo::SamplingMetaData grid,
                                                                     QelAlgo::AutoEqConfig config)
{
    return QtConcurrent::startThreadEngine(new ModelCurveOfSamples(
        std::move(samples), std::make_shared<const SharedFieldEvaluator>(system, gridOmegas(grid)), grid, config));
}
