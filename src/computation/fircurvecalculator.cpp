/*
 * Computes the FIR filter of an output and samples its response, delayed by the pre-FIR delay. A
 * computation takes a one-tap pass-through, stored coefficients or a design made on a worker
 * thread; only the design finishes later, when its watcher reports back. Success and failure alike
 * end in updateResult, which samples the filter and reports the finish, so the filter and the
 * delay must be set before it. The lock search keeps the watched addresses in step with the
 * neighbours whose crossovers matter to the design.
 */
#include "fircurvecalculator.h"

#include "algo/arma/firfilter.h"
#include "algo/preset/channelcrossovertarget.h"
#include "algo/preset/presetfilterbridge.h"
#include "computation/curveoperations.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubhardwareinput.h"
#include "presetlogic/zubxoverlocks.h"

#include <QDebug>
#include <QThreadPool>
#include <QtConcurrent>

#include <cmath>
#include <exception>

using namespace TuvTags;

namespace {

constexpr double PresetRate = 48000.0;

QelAlgo::SamplingMetaData bypassGrid()
{
    return QelAlgo::SamplingMetaData(PresetRate, 8193);
}

std::complex<double> delayTerm(double frequency, double seconds)
{
    // A pure delay leaves the magnitude at 1 and turns the phase: 0.25 ms at 1000 Hz is a quarter
    // period, giving -i.
    return std::exp(std::complex<double>(0.0, -2 * M_PI * frequency * seconds));
}

} // namespace

FirCurveCalculator::FirCurveCalculator(std::shared_ptr<CurveCalculator> source, const QVector<double> &frequencies,
                                       DevicePreset *preset, const TreeItemAddress &outputAddress)
    : CurveCalculatorBase(FullCurveId(Zub::Fir,
                                      outputAddress.lastTag() == Output ? FullCurveId::Output : FullCurveId::Input,
                                      outputAddress.isEmpty() ? -1 : outputAddress.lastIndex()),
                          preset)
    , m_preset(preset)
    , m_outputAddress(outputAddress)
    , m_source(source)
    , m_frequencies(frequencies)
    , m_watcher(new QFutureWatcher<Design>(this))
    , m_design(&QelAlgo::FirFilter::buildCrossover)
{
    // m_locks is still unset, so this first search counts as a change even when it finds no locks,
    // and fills the watched addresses.
    resolveLocks();
    // The parameter can be moved from here because m_source took its own copy in the initialiser
    // list.
    addDependency(std::move(source));
    connect(m_watcher, &QFutureWatcherBase::finished, this, &FirCurveCalculator::onWatcherFinished);
}

FirCurveCalculator::~FirCurveCalculator()
{
    // A running design keeps its own copies and ends on its own; its result is dropped with its future. One still
    // queued never starts: it would hold up the designs of whatever preset came next.
    m_watcher->disconnect(this);
    // The watcher is disconnected first, so the end of a cancelled future cannot call
    // onWatcherFinished, which would ask it for a result it may not have.
    m_watcher->future().cancel();
}

QelAlgo::SamplingMetaData FirCurveCalculator::designGrid()
{
    return QelAlgo::SamplingMetaData(PresetRate, 32769);
}

double FirCurveCalculator::designDelay_s(double targetDelay_s, double preFirDelay_s, int taps, bool equalize,
                                         double sourceOffset_ms)
{
    // Example with 256 taps, a target of 10 ms and a pre-FIR delay of 2 ms: the remaining 8 ms are
    // cut to the filter's length of 5.33 ms, and an equalised source offset of 1 ms then raises
    // that to 6.33 ms. The offset is added after the cap and may exceed it.
    double delay = targetDelay_s - preFirDelay_s;
    const double firLength = taps * (1.0 / PresetRate);
    if (delay > firLength)
        delay = firLength;
    if (equalize)
        delay += sourceOffset_ms / 1000.0;
    // Also a NaN.
    if (!(delay > 0.0))
        delay = 0.0;
    return delay;
}

double FirCurveCalculator::expectedPeak_taps(double designDelay_s, bool equalize, double measurementDelay_ms)
{
    // A design delay of 5 ms with a measurement delay of 2 ms gives tap 144 when equalising, and
    // tap 240 when not.
    return (designDelay_s - (equalize ? measurementDelay_ms / 1000.0 : 0.0)) * PresetRate;
}

void FirCurveCalculator::prepareRestart()
{
    // The return value does not matter here, since a restart invalidates the result anyway; the
    // call is for the addresses.
    resolveLocks();
    m_filter.reset();
    // Dropped, not cleared: the result shares its data with the frequencies and with whoever read it, and clearing
    // would copy that data first.
    m_irregularValues = {};
    m_irregularFrequencies = {};
    m_preFirDelay = UnitConverters::DelayTime();
    m_designError.clear();
}

void FirCurveCalculator::setDesignFunction(DesignFunction design)
{
    m_design = std::move(design);
}

bool FirCurveCalculator::resolveLocks()
{
    // Keeps its default value without a preset, for an address that is not an output's, and when
    // the search throws.
    Zub::OutputLocks locks;
    if (m_preset && m_outputAddress.lastTag() == Output) {
        try {
            locks = Zub::findOutputLocks(m_preset, m_outputAddress.lastIndex());
        } catch (const std::exception &e) {
            warnLocksUnreadable(e);
        }
    }
    for (const Zub::LockTo side : {Zub::LowerNeighbour, Zub::HigherNeighbour}) {
        const Zub::OutputLocks::Side &found = locks.side(side);
        if (found.lock >= 0 && !found.hasNeighbour) {
            // A map without the other entry: its read tells what is missing, as at every search.
            try {
                // The returned address is not used: the call is made for its exception, which ends
                // as a warning while the search goes on.
                Zub::neighbourAddr(m_preset, Zub::lockAddr(found.lock), side);
            } catch (const std::exception &e) {
                warnLocksUnreadable(e);
            }
        }
    }
    // Every preset state asks again, and the locks rarely change: the addresses are made only when they do.
    if (m_locks == locks)
        return false;
    m_locks = locks;
    m_lockAddresses.clear();
    for (const Zub::LockTo side : {Zub::LowerNeighbour, Zub::HigherNeighbour}) {
        const Zub::OutputLocks::Side &found = locks.side(side);
        if (found.lock < 0)
            continue;
        m_lockAddresses << Zub::lockAddr(found.lock);
        if (!found.hasNeighbour)
            break;
        m_lockAddresses << Zub::crossoverAddr(found.neighbour);
    }
    // The device address comes last so that every lock change is heard: a remap may bring a new neighbour.
    watchedAddresses = m_lockAddresses;
    watchedAddresses << m_outputAddress << deviceAddress();
    return true;
}

void FirCurveCalculator::warnLocksUnreadable(const std::exception &e) const
{
    qWarning().noquote() << "The crossover locks of" << m_outputAddress.toString() << "cannot be read:" << e.what();
}

bool FirCurveCalculator::isWatchedKind(const TreeItemAddress &changed) const
{
    const QString &last = changed.lastTag();
    if (changed.contains(CrossoverFir) && last != AlgorithmId)
        return true;
    if (last == PreFirDelay && changed.parent().lastTag() == Output)
        return true;
    return last == OverlapActive || last == OverlapRatio;
}

bool FirCurveCalculator::isItemChangeInteresing(const TreeItemAddress &changed)
{
    // The search runs only for changes that touch a lock, and before the loop below reads the
    // addresses it may replace. When the locks stay the same, the change still has to pass the
    // ordinary test, as an overlap setting does.
    if (changed.contains(XoverLock) && resolveLocks())
        return true;
    bool inUse = changed.isDescendantOf(m_outputAddress);
    for (const TreeItemAddress &address : qAsConst(m_lockAddresses))
        inUse = inUse || changed.isDescendantOf(address);
    return inUse && isWatchedKind(changed);
}

void FirCurveCalculator::actuallyCompute()
{
    // Cleared before the cases part, so that an error from an earlier design does not outlive a
    // computation that succeeds or needs no design.
    m_designError.clear();
    const TreeItem *output = itemIfPresent(m_preset, m_outputAddress);
    const TreeItem *crossover = output && output->hasChild(CrossoverFir) ? output->child(CrossoverFir, 0) : nullptr;
    const bool off = output && output->hasChild(Inputtype)
                     && output->child(Inputtype, 0)->binaryExportValue() == int(Zub::HardwareInput::Off);
    if (!crossover || !crossover->getChildData(Active).toBool() || off) {
        // A bypassed output gets no delay either, so its response carries no phase turn from an
        // earlier computation.
        m_preFirDelay = UnitConverters::DelayTime();
        m_filter = QelAlgo::FirFilter::buildBypass(1, bypassGrid());
        updateResult();
        return;
    }
    // A crossover was found, so the output exists. The setting counts samples: 96 become 0.002 s.
    m_preFirDelay = UnitConverters::DelayTime(output->getChildData(PreFirDelay).toDouble() / PresetRate, 20.0,
                                              PresetRate);
    const int algorithmId = crossover->getChildData(AlgorithmId).toInt();
    if (algorithmId != 0) {
        qDebug() << "FIR has AlgorithmId:" << algorithmId;
        const TreeItem *fir = output->hasChild(Fir) ? output->child(Fir, 0) : nullptr;
        m_filter = fir ? QelAlgo::buildFirFilterFromCoeffsItem(fir, designGrid())
                       : QelAlgo::FirFilter::buildBypass(1, designGrid());
        updateResult();
        return;
    }
    // Catches what is thrown while the inputs are gathered on this thread; the worker handles its
    // own exceptions.
    try {
        startDesign(crossover);
    } catch (const std::exception &e) {
        finishAfterFailure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        finishAfterFailure(QStringLiteral("unknown error"));
    }
}

void FirCurveCalculator::startDesign(const TreeItem *crossover)
{
    QelAlgo::CrossoverConfig config = QelAlgo::buildCrossoverConfigFromItem(crossover);
    const QelAlgo::ComplexCurve source = m_source->result();
    // A measurement that could not be read leaves the design nothing to equalise, nor a travel time to make up for.
    config.targetDelay
        = designDelay_s(config.targetDelay, m_preFirDelay.seconds, config.taps,
                        config.equalizeMeasurement && !source.first.isEmpty(), source.second.timeOffset_ms);

    // Built before the worker starts, because it reads the preset, which the design must not touch
    // from another thread.
    const QelAlgo::ChannelCrossoverTarget target
        = Zub::buildChannelCrossoverTarget(m_preset, m_outputAddress.lastIndex());
    const DesignFunction design = m_design;
    const QelAlgo::SamplingMetaData grid = designGrid();
    // Captures copies and not this, so the calculator may be deleted while the design runs.
    // Exceptions become text in the result, which lets onWatcherFinished treat a failed design
    // like any other outcome.
    m_watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [design, source, config, target, grid]() {
        Design result;
        try {
            result.filter = design(source.first, source.second, config, target, grid);
            if (!result.filter)
                result.error = QStringLiteral("the design gave no filter");
        } catch (const std::exception &e) {
            result.error = QString::fromLocal8Bit(e.what());
        } catch (...) {
            result.error = QStringLiteral("unknown error");
        }
        return result;
    }));
}

void FirCurveCalculator::onWatcherFinished()
{
    // The future has finished by now, so reading its result does not block the main thread.
    const Design design = m_watcher->future().result();
    if (!design.error.isEmpty()) {
        finishAfterFailure(design.error);
        return;
    }
    m_filter = design.filter;
    updateResult();
}

void FirCurveCalculator::finishAfterFailure(const QString &reason)
{
    // Logged before the fallback below is made, as the message depends on whether a filter was
    // there.
    qCritical().noquote() << "The FIR design of output" << m_outputAddress.lastIndex() << "failed:" << reason
                          << (m_filter ? "; the previous filter stays" : "; the output is passed through");
    m_designError = reason;
    // updateResult uses the filter without a check, so there must be one from here on. A filter
    // that was kept is sampled again with the current pre-FIR delay.
    if (!m_filter)
        m_filter = QelAlgo::FirFilter::buildBypass(1, designGrid());
    updateResult();
}

void FirCurveCalculator::updateResult()
{
    const double tau = m_preFirDelay.seconds;
    QVector<std::complex<double>> values(m_frequencies.size());
    for (int i = 0; i < m_frequencies.size(); ++i)
        values[i] = m_filter->valueAtInterpolate(2 * M_PI * m_frequencies[i]) * delayTerm(m_frequencies[i], tau);
    m_irregularValues = values;
    m_irregularFrequencies = m_frequencies;
    notifyComputationFinished();
}

QPair<QVector<std::complex<double>>, QVector<double>> FirCurveCalculator::irregularResult() const
{
    return {m_irregularValues, m_irregularFrequencies};
}

std::complex<double> FirCurveCalculator::resultAtFreq(double frequencyHz) const
{
    return m_filter ? m_filter->valueAtInterpolate(2 * M_PI * frequencyHz) : std::complex<double>();
}

QelAlgo::ComplexCurve FirCurveCalculator::resultCustomCurve(const QelAlgo::SamplingMetaData &grid) const
{
    if (!m_filter)
        return emptyCurve();
    const double tau = m_preFirDelay.seconds;
    const QVector<double> frequencies = binFrequencies(grid);
    QelAlgo::ComplexCurve curve {QelAlgo::ComplexFloatVector(frequencies.size()), grid};
    for (int k = 0; k < frequencies.size(); ++k) {
        // The filter's value is rounded to float before the delay is applied in double, so the
        // last digits can differ from irregularResult, which stays in double throughout.
        const std::complex<float> v(m_filter->valueAtInterpolate(2 * M_PI * frequencies[k]));
        curve.first[k] = std::complex<float>(std::complex<double>(v) * delayTerm(frequencies[k], tau));
    }
    return curve;
}
