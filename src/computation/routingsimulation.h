#pragma once

#include "computation/curvecalculator.h"
#include "computation/curvecalculatorbase.h"
#include "computation/fircurvecalculator.h"
#include "preset/treeitemaddress.h"
#include "tools/unitconverters.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <memory>

class DevicePreset;
class MeasurementSource;

// The address of input n: device[0]/input[n].
TreeItemAddress inputAddress(int n);

// The curve-calculator graph of one preset. From the input types of the inputs and outputs it derives which outputs
// each input feeds, builds the calculators of every fed output and of every input, relays their announcements and
// keeps the FIR curves computed as soon as they become invalid. Rebuilt as a whole from the event loop after
// structure changes of the device item and changes of input types, and on presetChanged unless the routing stayed
// and no calculator is busy: the graph then stays and every calculator starts over. Main thread only.
class RoutingSimulation : public QObject
{
    Q_OBJECT
public:
    RoutingSimulation(DevicePreset *preset, MeasurementSource *measurements, QObject *parent = nullptr);
    ~RoutingSimulation() override;

    // The preset the graph computes; null once it is gone.
    DevicePreset *preset() const;
    int nInputs() const;
    bool hasCurve(const FullCurveId &id) const;
    // The queries by id answer empty, null or nothing for an id without a calculator.
    void recompute(const FullCurveId &id);
    bool isComplete(const FullCurveId &id) const;
    bool hasEqs() const;
    bool isSpeakerDataValid() const { return speakerDataValid; }
    void setSpeakerDataValid(bool valid) { speakerDataValid = valid; }
    QList<CurveCalculator::ResultFormat> resultFormats(const FullCurveId &id) const;
    QelAlgo::ComplexCurve getCurve(const FullCurveId &id) const;
    QPair<QVector<std::complex<double>>, QVector<double>> getIrregularCurve(const FullCurveId &id) const;
    QelAlgo::ComplexCurve getCustomCurve(const FullCurveId &id, const QelAlgo::SamplingMetaData &grid) const;
    const QelAlgo::FirFilter *getFirFilter(const FullCurveId &id) const;
    UnitConverters::DelayTime getPreFirDelay(int output) const;
    // Why the output's last FIR design failed; empty when its filter is the design of the current inputs.
    QString firDesignError(int output) const;
    // Whether the FIR curve of every fed output is complete; true when no output is fed.
    bool allFirsComplete() const;
    // The output's crossover "target-delay" in ms; 0 when the output, its crossover item or the value is missing.
    double targetLatency(int output) const;
    bool isMute(int output) const;
    QString nameForOutput(int output) const;
    // For every input of the preset, the outputs it feeds by their input types, ascending.
    static QHash<int, QList<int>> routingOf(const DevicePreset *preset);

    // Whether a rebuild waits for the event loop: the routing and the graph still describe the preset before its last
    // structure or input type change.
    bool isRebuildPending() const { return m_rebuildScheduled; }

    // Replaces the FIR design of every FIR calculator, now and after every rebuild.
    void setFirDesignFunction(FirCurveCalculator::DesignFunction design);

    // The 1000 frequencies (Hz) of the irregular curves: 20 * exp(i / 145).
    QVector<double> frequencies;
    // For every input, the outputs it feeds, ascending.
    QHash<int, QList<int>> routing;

signals:
    void resultInvalidated(FullCurveId crvId);
    void resultCompleted(FullCurveId crvId);
    void routingChanged();
    void allFirsCompleted();
    void latencyChanged(int iOutput, double latency_ms);

private slots:
    void update();
    void onPresetChanged();
    void rebuildIfScheduled();

private:
    // A rule that rewrites several input types, or a resize of the outputs, announces many changes at once: they
    // lead to one rebuild from the event loop.
    void scheduleRebuild();
    void onStructureChanged(const TreeItemAddress &address);
    void onValueChanged(const TreeItemAddress &address);
    void initCalculators();
    void insertCalculator(std::shared_ptr<CurveCalculator> calculator);
    CurveCalculator *find(const FullCurveId &id) const;
    const FirCurveCalculator *firOf(int output) const;

    QPointer<DevicePreset> m_preset;
    MeasurementSource *m_measurements;
    QHash<FullCurveId, std::shared_ptr<CurveCalculator>> m_calculators;
    // The calculators in the order of their making, which is the order of their first announcements.
    QVector<CurveCalculatorBase *> m_made;
    bool speakerDataValid = true;
    bool firRecomputationPending = false;
    bool m_rebuildScheduled = false;
    FirCurveCalculator::DesignFunction m_design;
};
