/*
 * Derives from the preset's input types which outputs each input feeds, and owns the linked curve
 * calculators for that routing. routingOf reads the routing, initCalculators turns it into
 * calculators, and insertCalculator files each one under its id and relays its signals with that
 * id. Structure and input type changes set a flag and queue one rebuild, while a new preset state
 * is handled at once and may keep the existing calculators. The queries look calculators up by id,
 * so pointers and answers belong to the graph that stands at the time of the call.
 */
#include "routingsimulation.h"

#include "computation/crossovercurvecalculator.h"
#include "computation/firsourcecurvecalculator.h"
#include "computation/iircurvecalculator.h"
#include "computation/measurementcurvecalculator.h"
#include "computation/netfiltercurvecalculator.h"
#include "computation/outputcurvecalculator.h"
#include "computation/readboolordefault.h"
#include "computation/sumcurvecalculator.h"
#include "computation/totalcurvecalculator.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubhardwareinput.h"
#include "presetlogic/zubpresetdescription.h"
#include "presetlogic/zubpresethelper.h"

#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

using namespace TuvTags;
using Wildcard = TreeItemBatchAddress::Wildcard;

TreeItemAddress inputAddress(int n)
{
    return TreeItemAddress {Device, Input, n};
}

RoutingSimulation::RoutingSimulation(DevicePreset *preset, MeasurementSource *measurements, QObject *parent)
    : QObject(parent)
    , m_preset(preset)
    , m_measurements(measurements)
{
    // Must be filled before update(), because the calculators made there receive this grid. The
    // spacing is logarithmic: i = 0 gives 20 Hz and i = 999 gives 20 * exp(6.89), about 19.6 kHz.
    frequencies.resize(1000);
    for (int i = 0; i < frequencies.size(); ++i)
        frequencies[i] = 20.0 * std::exp(i / 145.0);
    FullCurveId::metaTypeId();
    connect(preset, &DevicePreset::presetChanged, this, &RoutingSimulation::onPresetChanged);
    connect(preset, &DevicePreset::structureChanged, this, &RoutingSimulation::onStructureChanged);
    connect(preset, &DevicePreset::valueChanged, this, &RoutingSimulation::onValueChanged);
    // The routingChanged of this first build goes out before a caller can connect to the new
    // object, so callers read the routing themselves after construction.
    update();
}

RoutingSimulation::~RoutingSimulation()
{
    // The members are destroyed after this body, and other calculators hold shared pointers to
    // some of them. Cutting the connections first keeps a late signal from running the lambdas on
    // a partly destroyed object.
    for (const auto &calculator : qAsConst(m_calculators))
        calculator->disconnect(this);
}

void RoutingSimulation::scheduleRebuild()
{
    // The first request queues the call and later ones return here, so ten changes in a row lead
    // to one rebuild.
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    // The slot is found by its name at run time, so the string must match the declared slot; a
    // mismatch would not stop the compiler.
    QMetaObject::invokeMethod(this, "rebuildIfScheduled", Qt::QueuedConnection);
}

void RoutingSimulation::rebuildIfScheduled()
{
    // An update() that ran since the call was queued, for instance from onPresetChanged, has
    // cleared the flag, and the queued call then does nothing.
    if (m_rebuildScheduled)
        update();
}

void RoutingSimulation::onStructureChanged(const TreeItemAddress &address)
{
    if (address == deviceAddress())
        scheduleRebuild();
}

void RoutingSimulation::onValueChanged(const TreeItemAddress &address)
{
    const QString &last = address.lastTag();
    // A new target delay leaves the routing as it is, so it is announced with its value and the
    // handler ends without a rebuild.
    if (last == TargetDelay && address.contains(CrossoverFir)) {
        emit latencyChanged(address.positionOf(Output), m_preset->readValue(address).toDouble());
        return;
    }
    if (last == Inputtype)
        scheduleRebuild();
}

void RoutingSimulation::onPresetChanged()
{
    // m_made holds raw pointers that m_calculators keeps alive. The sizes are compared before any
    // pointer is followed: if a calculator was replaced under its id, or is no
    // CurveCalculatorBase, the counts differ and the graph is rebuilt instead. State 1 marks a
    // calculator that is busy.
    const bool idle = !m_made.isEmpty() && m_made.size() == m_calculators.size()
                      && std::none_of(m_made.cbegin(), m_made.cend(),
                                      [](const CurveCalculatorBase *c) { return c->currentState() == 1; });
    // The null test comes first because routingOf dereferences the preset.
    if (!m_preset || !idle || routingOf(m_preset) != routing) {
        update();
        return;
    }
    // The same graph on the new values: what a rebuild would make, without making it again.
    m_rebuildScheduled = false;
    // An unfinished round of FIR computations is forgotten here; the next invalidated FIR curve
    // raises the flag again.
    firRecomputationPending = false;
    CurveCalculatorBase::restartAll(m_made);
    emit routingChanged();
}

QHash<int, QList<int>> RoutingSimulation::routingOf(const DevicePreset *preset)
{
    // Read straight from the device item, without addresses: asked at every new preset state. Each input and output
    // gives the value of its first input type; one without any is left out.
    QVarLengthArray<int, 16> inputTypes;
    QVarLengthArray<int, 16> outputTypes;
    // Counts every output, typed or not, because the fallback below has to cover them all.
    int nOutputs = 0;
    bool inputsTyped = false;
    bool firstInput = true;
    for (const TreeItem *item : preset->deviceItem()->childItems()) {
        const QString &tag = item->description()->xmlTag();
        const bool input = tag == Input;
        if (!input && tag != Output)
            continue;
        nOutputs += input ? 0 : 1;
        static const QString inputType(Inputtype);
        const TreeItem *type = item->childOrNull(inputType);
        // The first input alone decides whether the device counts as having input types.
        if (input && firstInput) {
            inputsTyped = type;
            firstInput = false;
        }
        if (type)
            (input ? inputTypes : outputTypes).append(DevicePreset::itemValue(type).toInt());
    }
    // A device without input types feeds every output from its one input.
    if (!inputsTyped) {
        // Both lists are replaced so that they hold the same type: a device with four outputs ends
        // up with inputTypes {0} and outputTypes {0, 0, 0, 0}, whatever types its outputs had.
        inputTypes = {0};
        outputTypes.clear();
        outputTypes.insert(outputTypes.begin(), nOutputs, 0);
    }
    QHash<int, QList<int>> result;
    for (int i = 0; i < inputTypes.size(); ++i) {
        // Asks which output types this input's type feeds, then collects the matching outputs by
        // rising index, which keeps each list ascending.
        const QSet<Zub::HardwareInput> fed = Zub::outputItypesRequiringInputItype(Zub::HardwareInput(inputTypes[i]));
        QList<int> outputs;
        for (int j = 0; j < outputTypes.size(); ++j) {
            if (fed.contains(Zub::HardwareInput(outputTypes[j])))
                outputs << j;
        }
        // An input that feeds nothing still gets an entry with an empty list, so initCalculators
        // builds its sum, total and EQ calculators too.
        result.insert(i, outputs);
    }
    return result;
}

void RoutingSimulation::update()
{
    // Cleared first, so that a rebuild still waiting in the event loop finds nothing left to do.
    m_rebuildScheduled = false;
    routing.clear();
    if (!m_preset)
        return;
    routing = routingOf(m_preset);
    initCalculators();
    // Sent only after the calculators exist, so a receiver can query the new ids at once.
    emit routingChanged();
}

// Expects routing to describe m_preset already; update() sets it just before.
void RoutingSimulation::initCalculators()
{
    // Disconnected before the map is cleared, since a calculator may live on through another
    // holder and would go on announcing results under an id that now belongs to its successor.
    for (const auto &calculator : qAsConst(m_calculators))
        calculator->disconnect(this);
    m_calculators.clear();
    m_made.clear();
    firRecomputationPending = false;

    // The fed outputs, each with the lowest input that feeds it: its net filter shows that input's EQ.
    QHash<int, int> feedingInput;
    // QHash iterates in no particular order, so the lower key is compared explicitly. If input 0
    // feeds outputs 0 and 1 and input 1 feeds outputs 1 and 2, output 1 keeps input 0 whichever
    // entry comes first.
    for (auto it = routing.cbegin(); it != routing.cend(); ++it) {
        for (const int o : it.value()) {
            if (!feedingInput.contains(o) || it.key() < feedingInput.value(o))
                feedingInput.insert(o, it.key());
        }
    }
    // Sorting makes the order of creation, and with it m_made, the same on every build.
    QList<int> fed = feedingInput.keys();
    std::sort(fed.begin(), fed.end());

    DevicePreset *preset = m_preset;
    QHash<int, std::shared_ptr<CurveCalculator>> outputCalculators;
    // Each fed output gets one chain, however many inputs feed it: the measurement goes into the
    // source, the source into the FIR, and the output curve uses both source and FIR. Crossover
    // and net filter build on the FIR, while the IIR curve depends on none of them.
    for (const int o : qAsConst(fed)) {
        const TreeItemAddress a = outputAddress(o);
        auto measurement = std::make_shared<MeasurementCurveCalculator>(
            m_measurements, preset, a.child(MeasurementId), deviceAddress().child(MeasurementMicDistance));
        auto source = std::make_shared<FirSourceCurveCalculator>(measurement, preset, a, m_measurements);
        auto fir = std::make_shared<FirCurveCalculator>(source, frequencies, preset, a);
        // New calculators know nothing of a design function set earlier, so it is handed on at
        // every rebuild.
        if (m_design)
            fir->setDesignFunction(m_design);
        auto output = std::make_shared<OutputCurveCalculator>(source, fir, preset, a);
        auto iir = std::make_shared<IirCurveCalculator>(frequencies, preset, a, Zub::Iir);
        auto crossover = std::make_shared<CrossoverCurveCalculator>(fir, preset, a);
        auto netFilter
            = std::make_shared<NetFilterCurveCalculator>(fir, preset, a, inputAddress(feedingInput.value(o)));
        // Within this list a calculator stands after the ones it was built from, and m_made takes
        // over that order.
        for (const std::shared_ptr<CurveCalculator> &c : std::initializer_list<std::shared_ptr<CurveCalculator>> {
                 measurement, source, fir, output, iir, netFilter, crossover})
            insertCalculator(c);
        outputCalculators.insert(o, output);
    }
    for (auto it = routing.cbegin(); it != routing.cend(); ++it) {
        const int i = it.key();
        const TreeItemAddress b = inputAddress(i);
        // Every output in routing got a calculator in the loop above, so no summand is null.
        // Inputs that feed the same output share its calculator.
        QList<std::shared_ptr<CurveCalculator>> summands;
        for (const int o : it.value())
            summands << outputCalculators.value(o);
        auto sum = std::make_shared<SumCurveCalculator>(summands, i);
        auto total = std::make_shared<TotalCurveCalculator>(sum, preset, b);
        insertCalculator(sum);
        insertCalculator(total);
        // The three curves share the input's address and are told apart by their kind; their ids
        // must differ, because a second calculator with the same id would replace the first.
        insertCalculator(std::make_shared<IirCurveCalculator>(frequencies, preset, b, Zub::MasterEq));
        insertCalculator(std::make_shared<IirCurveCalculator>(frequencies, preset, b, Zub::RoomEq));
        insertCalculator(std::make_shared<IirCurveCalculator>(frequencies, preset, b, Zub::Iir));
    }
}

// The connections capture the id and not the calculator, so the lambdas neither keep it alive nor
// hold a pointer that can go stale.
void RoutingSimulation::insertCalculator(std::shared_ptr<CurveCalculator> calculator)
{
    const FullCurveId id = calculator->id();
    if (const auto old = m_calculators.value(id))
        old->disconnect(this);
    m_calculators.insert(id, calculator);
    CurveCalculator *c = calculator.get();
    if (auto *base = qobject_cast<CurveCalculatorBase *>(c))
        m_made.append(base);
    connect(
        c, &CurveCalculator::resultInvalidated, this,
        [this, id]() {
            // Relayed before the FIR is computed, so listeners hear that the curve is invalid
            // before they can hear that it is complete.
            emit resultInvalidated(id);
            if (id.kind == Zub::Fir) {
                // Raised before compute(), which may finish within the call; the completion
                // handler below needs the flag by then.
                firRecomputationPending = true;
                // Looked up afresh because a listener of the signal just sent may have changed the
                // graph.
                if (CurveCalculator *fir = find(id))
                    fir->compute();
            }
        },
        Qt::DirectConnection);
    connect(
        c, &CurveCalculator::resultCompleted, this,
        [this, id]() {
            // With three fed outputs invalidated together, the first two completions find a FIR
            // still incomplete and the third sends the signal, once for the round.
            if (id.kind == Zub::Fir && firRecomputationPending && allFirsComplete()) {
                // Lowered before the signal, so that a listener which invalidates a FIR again
                // starts a new round whose flag is not wiped out.
                firRecomputationPending = false;
                emit allFirsCompleted();
            }
            emit resultCompleted(id);
        },
        Qt::DirectConnection);
}

// The pointer stays owned by m_calculators: use it at once and do not keep it across a rebuild. An
// unknown id gives null.
CurveCalculator *RoutingSimulation::find(const FullCurveId &id) const
{
    return m_calculators.value(id).get();
}

DevicePreset *RoutingSimulation::preset() const
{
    return m_preset;
}

int RoutingSimulation::nInputs() const
{
    return m_preset ? nPresetInputs(m_preset) : 0;
}

bool RoutingSimulation::hasCurve(const FullCurveId &id) const
{
    return m_calculators.contains(id);
}

void RoutingSimulation::recompute(const FullCurveId &id)
{
    if (CurveCalculator *c = find(id))
        c->compute();
}

bool RoutingSimulation::isComplete(const FullCurveId &id) const
{
    const CurveCalculator *c = find(id);
    // State 2 means that the result is there; an id without a calculator counts as incomplete.
    return c && c->currentState() == 2;
}

bool RoutingSimulation::hasEqs() const
{
    // Asks how many EQs the preset's description allows an input, not how many the preset holds.
    return m_preset && m_preset->presetDescription()->nMaxChildren(Input, Eq) > 0;
}

QList<CurveCalculator::ResultFormat> RoutingSimulation::resultFormats(const FullCurveId &id) const
{
    const CurveCalculator *c = find(id);
    return c ? c->supportedResultFormats() : QList<CurveCalculator::ResultFormat>();
}

QelAlgo::ComplexCurve RoutingSimulation::getCurve(const FullCurveId &id) const
{
    const CurveCalculator *c = find(id);
    return c ? c->result() : CurveCalculator::emptyCurve();
}

QPair<QVector<std::complex<double>>, QVector<double>> RoutingSimulation::getIrregularCurve(const FullCurveId &id) const
{
    const CurveCalculator *c = find(id);
    return c ? c->irregularResult() : QPair<QVector<std::complex<double>>, QVector<double>>();
}

QelAlgo::ComplexCurve RoutingSimulation::getCustomCurve(const FullCurveId &id,
                                                        const QelAlgo::SamplingMetaData &grid) const
{
    const CurveCalculator *c = find(id);
    return c ? c->resultCustomCurve(grid) : CurveCalculator::emptyCurve();
}

const QelAlgo::FirFilter *RoutingSimulation::getFirFilter(const FullCurveId &id) const
{
    const CurveCalculator *c = find(id);
    return c ? c->firFilter() : nullptr;
}

const FirCurveCalculator *RoutingSimulation::firOf(int output) const
{
    // The cast passes null through, so an output that is not fed gives null like a calculator of
    // another class.
    return dynamic_cast<const FirCurveCalculator *>(find(FullCurveId(Zub::Fir, FullCurveId::Output, output)));
}

UnitConverters::DelayTime RoutingSimulation::getPreFirDelay(int output) const
{
    const FirCurveCalculator *fir = firOf(output);
    return fir ? fir->preFirDelay() : UnitConverters::DelayTime();
}

QString RoutingSimulation::firDesignError(int output) const
{
    const FirCurveCalculator *fir = firOf(output);
    return fir ? fir->designError() : QString();
}

bool RoutingSimulation::allFirsComplete() const
{
    // Goes through the routing and not the calculators, so a fed output whose FIR calculator is
    // absent counts as incomplete. An output fed by two inputs is simply asked twice.
    for (const QList<int> &outputs : routing) {
        for (const int o : outputs) {
            if (!isComplete(FullCurveId(Zub::Fir, FullCurveId::Output, o)))
                return false;
        }
    }
    return true;
}

double RoutingSimulation::targetLatency(int output) const
{
    const TreeItemAddress address = outputAddress(output).child(CrossoverFir).child(TargetDelay);
    return m_preset && m_preset->hasAddress(address) ? m_preset->readValue(address).toDouble() : 0.0;
}

bool RoutingSimulation::isMute(int output) const
{
    return readBoolOrDefault(m_preset, outputAddress(output).child(Mute), false);
}

QString RoutingSimulation::nameForOutput(int output) const
{
    return m_preset ? Zub::nameForOutput(m_preset, output) : QString();
}

void RoutingSimulation::setFirDesignFunction(FirCurveCalculator::DesignFunction design)
{
    // Stored for the calculators of later rebuilds, then given to the present ones; the cast picks
    // the FIR calculators out of the mixed map.
    m_design = std::move(design);
    for (const auto &c : qAsConst(m_calculators)) {
        if (auto *fir = dynamic_cast<FirCurveCalculator *>(c.get()))
            fir->setDesignFunction(m_design);
    }
}
