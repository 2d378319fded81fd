#pragma once

#include "algo/crossoverconfig.h"
#include "computation/curvecalculatorbase.h"
#include "presetlogic/zubxoverlocks.h"
#include "tools/unitconverters.h"

#include <QFutureWatcher>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class TreeItem;

namespace QelAlgo {
class CrossoverTarget;
}

// The FIR filter of one output and its response. An inactive crossover, or an output whose input type is "Off",
// gets a one-tap pass-through; stored coefficients ("algorithm-id" other than 0) are taken as they are; otherwise
// the crossover is designed from the output's FIR source curve on a worker thread. A change during a design does
// not cancel it: its filter is taken and a new design starts, so at most one design per output runs and an
// overtaken result is never announced. A failing design keeps the filter there was.
class FirCurveCalculator : public CurveCalculatorBase
{
    Q_OBJECT
public:
    // Runs on a worker thread and may throw; reads only its arguments.
    using DesignFunction = std::function<std::unique_ptr<QelAlgo::FirFilter>(
        const QelAlgo::ComplexFloatVector &measurement, const QelAlgo::SamplingMetaData &measurementGrid,
        const QelAlgo::CrossoverConfig &config, const QelAlgo::CrossoverTarget &target,
        const QelAlgo::SamplingMetaData &firGrid)>;

    FirCurveCalculator(std::shared_ptr<CurveCalculator> source, const QVector<double> &frequencies,
                       DevicePreset *preset, const TreeItemAddress &outputAddress);
    ~FirCurveCalculator() override;

    QList<ResultFormat> supportedResultFormats() const override
    {
        return {IrregularCurve, FirFilterFormat, CustomCurve};
    }
    // The response with the pre-FIR delay on the grid; empty before the first filter.
    QelAlgo::ComplexCurve resultCustomCurve(const QelAlgo::SamplingMetaData &grid) const override;
    // The response with the pre-FIR delay at the frequencies given at construction.
    QPair<QVector<std::complex<double>>, QVector<double>> irregularResult() const override;
    // Stays valid until the next computation replaces it; none before the first.
    const QelAlgo::FirFilter *firFilter() const override { return m_filter.get(); }

    // The filter's interpolated response without the pre-FIR delay; 0 before the first filter.
    std::complex<double> resultAtFreq(double frequencyHz) const;
    // The pre-FIR delay of the last computation; none while bypassed.
    UnitConverters::DelayTime preFirDelay() const { return m_preFirDelay; }
    // Why the last computation's design failed; empty when the filter is the one of the current inputs. The filter
    // kept after a failure must not be stored as the design.
    QString designError() const { return m_designError; }

    // Replaces FirFilter::buildCrossover for the designs started from now on.
    void setDesignFunction(DesignFunction design);

    // The grid of designed and stored filters: 48000 Hz, 32769 bins.
    static QelAlgo::SamplingMetaData designGrid();

    // The delay in seconds at which a design puts the target's impulse: the target delay less the pre-FIR delay, at
    // most the filter's length; an equalised measurement adds the time its spectrum is offset by (the sound's way to
    // the microphone). Never below 0, and limited only after that offset: the pre-FIR delay may take more than the
    // target delay exactly when the offset gives it back.
    static double designDelay_s(double targetDelay_s, double preFirDelay_s, int taps, bool equalize,
                                double sourceOffset_ms);
    // Where the designed filter's peak is expected, in taps from its first: the design delay less the delay of the
    // measurement itself, which an equalising design takes out. Outside [0, taps - 1] the filter is cut off.
    static double expectedPeak_taps(double designDelay_s, bool equalize, double measurementDelay_ms);

protected:
    void actuallyCompute() override;
    bool isItemChangeInteresing(const TreeItemAddress &changed) override;
    // Also finds the locks again and forgets the filter: a failing design then passes through, as on a new one.
    void prepareRestart() override;

private:
    struct Design
    {
        std::shared_ptr<QelAlgo::FirFilter> filter;
        QString error;
    };

    void startDesign(const TreeItem *crossover);
    void onWatcherFinished();
    // Keeps the filter there was (a pass-through on the design grid when there was none) and finishes.
    void finishAfterFailure(const QString &reason);
    void updateResult();
    // Finds this output's locks and their other outputs' crossover items again; whether they changed.
    bool resolveLocks();
    void warnLocksUnreadable(const std::exception &e) const;
    bool isWatchedKind(const TreeItemAddress &changed) const;

    QPointer<DevicePreset> m_preset;
    TreeItemAddress m_outputAddress;
    std::shared_ptr<CurveCalculator> m_source;
    QVector<double> m_frequencies;
    std::shared_ptr<QelAlgo::FirFilter> m_filter;
    QVector<std::complex<double>> m_irregularValues;
    QVector<double> m_irregularFrequencies;
    UnitConverters::DelayTime m_preFirDelay;
    QString m_designError;
    QFutureWatcher<Design> *m_watcher;
    DesignFunction m_design;
    // The locks last found, from which the addresses below are made; none before the first search.
    std::optional<Zub::OutputLocks> m_locks;
    // Lock and neighbour crossover addresses in use, in lock-direction order.
    QList<TreeItemAddress> m_lockAddresses;
};
