/*
 * Connects the routing simulation to four plots: amplitude, phase, group delay and FIR
 * coefficients. The ticks in the control and the extra curve picker determine m_shown, and
 * updateCurves then draws each shown curve that is complete and requests the others from the
 * simulation. While a shown curve is outstanding the group is disabled under a busy overlay;
 * onCurveCompleted draws the results as they arrive, and the last one ends the busy state. A
 * change of routing or input rebuilds the curve list first and the shown state after it.
 */
#include "zubdeveloper/window/plotgroup.h"

#include "algo/arma/firfilter.h"
#include "computation/plothelper.h"
#include "computation/routingsimulation.h"
#include "editorwidgets/accordeonwidget.h"
#include "modelgui/extendedbusyanimation.h"
#include "modelgui/palette.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "zubdeveloper/project/extracurvepicker.h"
#include "zubdeveloper/window/eqplot.h"
#include "zubdeveloper/window/fircoeffplot.h"
#include "zubdeveloper/window/groupdelayplot.h"
#include "zubdeveloper/window/phaseplot.h"
#include "zubdeveloper/window/plotgroupcontrol.h"

#include <QDebug>
#include <QGridLayout>
#include <QMultiMap>
#include <QVBoxLayout>

#include <qwt_scale_widget.h>

namespace {

// The plots hold curves for these channels only.
constexpr int PlottedInputs = 8;
constexpr int PlottedOutputs = 6;

FullCurveId inputCurve(Zub::CurvesId kind, int input)
{
    return FullCurveId(kind, FullCurveId::Input, input);
}

FullCurveId outputCurve(Zub::CurvesId kind, int output)
{
    return FullCurveId(kind, FullCurveId::Output, output);
}

} // namespace

PlotGroup::PlotGroup(RoutingSimulation *simulation, ProjectSettings *settings, MeasurementListModel *extraMeasurements,
                     SelectedInputSource *window, QWidget *parent)
    : QWidget(parent)
    , m_control(new PlotGroupControl(simulation->preset(), window, this))
    , m_extraCurvePicker(new ExtraCurvePicker(extraMeasurements, this))
    , m_amplitudePlot(new EqPlot(settings))
    , m_phasePlot(new PhasePlot)
    , m_groupDelayPlot(new GroupDelayPlot(settings))
    , m_firCoeffPlot(new FirCoeffPlot)
    , m_busyOverlay(new ExtendedBusyAnimation(QStringLiteral("://resources/busy.gif"), this))
    , m_simulation(simulation)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(9, 0, 0, 0);
    grid->addWidget(m_control, 0, 0);
    grid->addWidget(m_extraCurvePicker, 1, 0);
    auto *plotColumn = new QVBoxLayout;
    plotColumn->setContentsMargins(0, 0, 0, 0);
    m_accordeon = new AccordeonWidget(this);
    plotColumn->addWidget(m_accordeon);
    grid->addLayout(plotColumn, 0, 1, 2, 1);
    m_accordeon->addWidget(m_amplitudePlot, tr("Amplitude"), 1);
    m_accordeon->addWidget(m_phasePlot, tr("Phase"), 0);
    m_accordeon->addWidget(m_groupDelayPlot, tr("Group Delay"), 0);
    m_accordeon->addWidget(m_firCoeffPlot, tr("FIR Coeffs"), 0);
    m_accordeon->setWidgetOpen(m_phasePlot, false);
    m_accordeon->setWidgetOpen(m_firCoeffPlot, false);

    // The three plots over frequency get the same minimum distances at the ends of their bottom
    // axis. The FIR plot is left out, as it runs over time.
    for (PlotGroupPlot *plot : {static_cast<PlotGroupPlot *>(m_amplitudePlot), static_cast<PlotGroupPlot *>(m_phasePlot),
                                static_cast<PlotGroupPlot *>(m_groupDelayPlot)})
        plot->axisWidget(QwtPlot::xBottom)->setMinBorderDist(60, 50);
    for (PlotGroupPlot *plot : {static_cast<PlotGroupPlot *>(m_amplitudePlot), static_cast<PlotGroupPlot *>(m_phasePlot),
                                static_cast<PlotGroupPlot *>(m_groupDelayPlot),
                                static_cast<PlotGroupPlot *>(m_firCoeffPlot)}) {
        plot->axisWidget(QwtPlot::yRight)->setMargin(1);
        // The dark canvas and the edited scale's frame; the rest of the group keeps the plain style.
        plot->setStyleSheet(Palette::ZubDeveloperStyleSheet);
    }

    m_busyOverlay->setExplanation(tr("Recomputing Graphs..."));
    m_busyOverlay->setAutoFillBackground(true);
    m_busyOverlay->setStyleSheet(Palette::BusyAnimationStyleSheet);

    // Called before the connections below, because a queued connection can carry an argument type
    // only if Qt's meta-type system knows it.
    FullCurveId::metaTypeId();
    connect(simulation, &RoutingSimulation::resultInvalidated, this, &PlotGroup::onCurveInvalidated);
    connect(simulation, &RoutingSimulation::resultCompleted, this, &PlotGroup::onCurveCompleted);
    connect(simulation, &RoutingSimulation::routingChanged, this, &PlotGroup::updateAll);
    connect(simulation, &RoutingSimulation::latencyChanged, m_phasePlot, &PhasePlot::notifyLatencyChanged);
    connect(m_control, &PlotGroupControl::stateChanged, this, &PlotGroup::updateShowState);
    connect(m_control, &PlotGroupControl::currentInputChanged, this, [this] {
        // Inputs renumbered by a change of the preset: the routing still has the old numbers, and listing the new
        // input's curves by it would drop the ticks of outputs it feeds. The rebuild's routingChanged lists them.
        if (!m_simulation->isRebuildPending())
            updateAll();
    });
    connect(m_extraCurvePicker, &ExtraCurvePicker::curveChanged, this, &PlotGroup::updateExtraCurve);

    // The plots need their curves before anything is listed or ticked: updateCurveList hands the
    // amplitude plot to the control along with the list.
    initCurves();
    updateCurveList();
    const int input = m_control->currentInput();
    // The view starts with the net curve of the current input. A negative number means there is no
    // current input, and nothing is ticked.
    if (input >= 0)
        m_control->setCheckedCurves({inputCurve(Zub::Net, input)});
    m_amplitudePlot->reloadSettings();
    m_groupDelayPlot->reloadSettings();
    updateCurves();
}

PlotGroup::~PlotGroup() = default;

// The extra curve doesn't come from the simulation, and a curve the simulation lacks will never be
// delivered. Both count as complete, or the group would wait for them and stay disabled.
bool PlotGroup::isCurveComplete(const FullCurveId &id) const
{
    return id.kind == Zub::Extra || !m_simulation->hasCurve(id) || m_simulation->isComplete(id);
}

// With nothing shown this is true, so an empty selection also ends the busy state.
bool PlotGroup::allCurvesComplete() const
{
    for (const FullCurveId &id : m_shown) {
        if (!isCurveComplete(id))
            return false;
    }
    return true;
}

void PlotGroup::setBusy(bool busy)
{
    m_busy = busy;
    m_busyOverlay->setBusy(busy);
    setEnabled(!busy);
    // Emitted on each call with false, even if the group was not busy, so receivers have to cope
    // with repeated signals.
    if (!busy)
        emit curveComputationCompleted();
}

void PlotGroup::requestRecomputation(const FullCurveId &id)
{
    m_simulation->recompute(id);
    // The simulation is asked for every curve, but the overlay is started only by the first
    // request of a busy period.
    if (!m_busy) {
        m_busy = true;
        m_busyOverlay->setBusy(true);
        setEnabled(false);
    }
}

void PlotGroup::finishIfAllComplete()
{
    if (allCurvesComplete())
        setBusy(false);
}

// Creates the curves once for all channels, whatever the routing is; later updates only list, show
// or hide them. Each plot gets 8 * 4 input curves, 6 * 5 output curves and the extra curve, 63 in
// total.
void PlotGroup::initCurves()
{
    QList<FullCurveId> ids;
    for (int i = 0; i < PlottedInputs; ++i) {
        for (const Zub::CurvesId kind : {Zub::Sum, Zub::MasterEq, Zub::RoomEq, Zub::Net})
            ids.append(inputCurve(kind, i));
    }
    for (int o = 0; o < PlottedOutputs; ++o) {
        for (const Zub::CurvesId kind : {Zub::Measurement, Zub::Iir, Zub::Fir, Zub::NetFilter, Zub::Net})
            ids.append(outputCurve(kind, o));
    }
    ids.append(m_extraCurvePicker->curveId());
    for (PlotGroupPlot *plot : {static_cast<PlotGroupPlot *>(m_amplitudePlot), static_cast<PlotGroupPlot *>(m_phasePlot),
                                static_cast<PlotGroupPlot *>(m_groupDelayPlot),
                                static_cast<PlotGroupPlot *>(m_firCoeffPlot)})
        plot->setCurves(ids);
}

// Rebuilds the list of selectable curves for the current input and carries the ticks over to it.
// Without a current input the old list and its ticks stay as they are.
void PlotGroup::updateCurveList()
{
    const int input = m_control->currentInput();
    if (input < 0)
        return;
    const QList<int> outputs = m_simulation->routing.value(input);
    const bool eq = m_simulation->hasEqs();
    const bool speakers = m_simulation->isSpeakerDataValid();

    // The key groups the entries: -1 for the input's own curves, otherwise the output's index.
    // With equalizers and valid speaker data, an input feeding two outputs gets 4 + 2 * 5 = 14
    // entries; with neither, just the FIR curve of each output.
    QMultiMap<int, FullCurveId> curves;
    if (eq && speakers)
        curves.insert(-1, inputCurve(Zub::Sum, input));
    if (eq) {
        curves.insert(-1, inputCurve(Zub::MasterEq, input));
        curves.insert(-1, inputCurve(Zub::RoomEq, input));
    }
    if (speakers)
        curves.insert(-1, inputCurve(Zub::Net, input));
    for (const int o : outputs) {
        if (speakers)
            curves.insert(o, outputCurve(Zub::Measurement, o));
        if (eq)
            curves.insert(o, outputCurve(Zub::Iir, o));
        curves.insert(o, outputCurve(Zub::Fir, o));
        if (eq)
            curves.insert(o, outputCurve(Zub::NetFilter, o));
        if (speakers)
            curves.insert(o, outputCurve(Zub::Net, o));
    }

    // The ticks have to be read before setCurvesList replaces the list they belong to.
    const QSet<FullCurveId> old = m_control->checkedCurves();
    QSet<FullCurveId> gone;
    QSet<FullCurveId> arrived;
    // Must run before rememberOutputs, which overwrites the output items of the previous listing
    // that are compared here.
    followMovedOutputs(old, outputs, &gone, &arrived);
    m_control->setCurvesList(curves, m_amplitudePlot);
    QSet<FullCurveId> checked = m_control->checkedCurves();
    // Removing comes before adding, because one curve can be in both sets. If ticked outputs 1 and
    // 2 swap places, both are gone and both have arrived, and in this order both ticks survive.
    checked.subtract(gone);
    const QList<FullCurveId> listed = curves.values();
    for (const FullCurveId &id : qAsConst(arrived)) {
        // A moved output may lack a curve kind under the present settings, so only curves in the
        // new list are ticked.
        if (listed.contains(id))
            checked.insert(id);
    }
    rememberOutputs(outputs);

    // An input-side total stands for the outputs the input feeds, under their own indices.
    m_phasePlot->setFedOutputs(outputs);
    // latencyChanged reports only later changes, so the current latencies of the listed outputs
    // are passed on here.
    for (const int o : outputs)
        m_phasePlot->notifyLatencyChanged(o, m_simulation->targetLatency(o));
    updateControlHeaders();

    // Checked input curves follow a change of input.
    for (const FullCurveId &id : old) {
        if (id.side == FullCurveId::Input)
            checked.insert(inputCurve(id.kind, input));
    }
    m_control->setCheckedCurves(checked);
}

// Finds ticked output curves whose output changed its index, by comparing tree items instead of
// numbers. If the output listed as 2 now stands at 1, its net curve 2 goes into gone and net curve
// 1 into arrived. An output that was removed, or that this input no longer feeds, ends up in gone
// only if its old index now holds another item or none.
void PlotGroup::followMovedOutputs(const QSet<FullCurveId> &checked, const QList<int> &outputs, QSet<FullCurveId> *gone,
                                   QSet<FullCurveId> *arrived) const
{
    const DevicePreset *preset = m_simulation->preset();
    const TreeItem *device = preset ? preset->deviceItem() : nullptr;
    // A preset loaded in place of the last one has other items: its outputs are matched by index, as listed.
    if (!device || device != m_listedDevice)
        return;
    const QList<TreeItem *> items = device->childrenByXmlTag(TuvTags::Output);
    for (const FullCurveId &id : checked) {
        if (id.side != FullCurveId::Output || !m_listedOutputs.contains(id.index))
            continue;
        // This pointer may belong to an item that has been deleted since the last listing. It may
        // be compared but must not be dereferenced.
        const TreeItem *item = m_listedOutputs.value(id.index);
        if (item && items.value(id.index) == item)
            continue;
        // Its index now names another output; the output itself is gone or stands elsewhere.
        gone->insert(id);
        for (const int o : outputs) {
            if (item && items.value(o) == item)
                arrived->insert(outputCurve(id.kind, o));
        }
    }
}

// Records which item stood behind each listed index, for the next call of followMovedOutputs. The
// device item is kept as well, to recognize a preset that was replaced as a whole.
void PlotGroup::rememberOutputs(const QList<int> &outputs)
{
    const DevicePreset *preset = m_simulation->preset();
    const TreeItem *device = preset ? preset->deviceItem() : nullptr;
    m_listedDevice = device;
    m_listedOutputs.clear();
    if (!device)
        return;
    const QList<TreeItem *> items = device->childrenByXmlTag(TuvTags::Output);
    // An index beyond the preset's outputs is stored with a null item, which followMovedOutputs
    // never matches to a new place.
    for (const int o : outputs)
        m_listedOutputs.insert(o, items.value(o));
}

void PlotGroup::updateControlHeaders()
{
    PlotGroupControl::HeaderList headers;
    const QList<int> outputs = m_simulation->routing.value(m_control->currentInput());
    for (const int o : outputs)
        headers.append(qMakePair(m_simulation->nameForOutput(o), m_simulation->isMute(o)));
    m_control->setHeaders(headers);
}

void PlotGroup::updateShowState()
{
    qDebug() << "Updating show state...";
    QSet<FullCurveId> shown = m_control->checkedCurves();
    if (m_extraCurvePicker->isExtraCurveChecked())
        shown.insert(m_extraCurvePicker->curveId());
    // Visibility is set before the samples are sent: the phase plot forgets the samples of curves
    // that get hidden, so a curve shown again depends on updateCurves below to fill it.
    for (PlotGroupPlot *plot : {static_cast<PlotGroupPlot *>(m_amplitudePlot), static_cast<PlotGroupPlot *>(m_phasePlot),
                                static_cast<PlotGroupPlot *>(m_groupDelayPlot),
                                static_cast<PlotGroupPlot *>(m_firCoeffPlot)})
        plot->setVisibilityState(shown);
    // Has to be assigned before updateCurves, which draws from m_shown and also judges by it
    // whether the group may leave the busy state.
    m_shown = shown;
    updateCurves();
}

void PlotGroup::updateCurves()
{
    // The loop runs over a copy, so it stays valid if a signal sent along the way leads to a new
    // m_shown.
    const QSet<FullCurveId> shown = m_shown;
    for (const FullCurveId &id : shown) {
        if (id.kind == Zub::Extra) {
            updateExtraCurve();
            continue;
        }
        const QList<CurveCalculator::ResultFormat> formats = m_simulation->resultFormats(id);
        for (const CurveCalculator::ResultFormat format : formats)
            updateCurve(id, format);
    }
    // Curves that stopped being shown no longer keep the view busy.
    if (m_busy)
        finishIfAllComplete();
}

// Draws one result format of a curve, or requests the curve if it is not complete. In that case
// nothing is drawn now; onCurveCompleted calls this method again once the result is there.
void PlotGroup::updateCurve(const FullCurveId &id, CurveCalculator::ResultFormat format)
{
    if (!isCurveComplete(id)) {
        qDebug().noquote() << id.toString() << "is not complete. Trigger recomputation.";
        requestRecomputation(id);
        return;
    }
    switch (format) {
    case CurveCalculator::FirFilterFormat:
        showFirCoeffs(id, m_simulation->getFirFilter(id), m_simulation->getPreFirDelay(id.index));
        break;
    case CurveCalculator::IrregularCurve:
        setIrregularCurve(id, m_simulation->getIrregularCurve(id));
        break;
    case CurveCalculator::RegularCurve:
        setCurve(id, m_simulation->getCurve(id));
        break;
    default:
        break;
    }
    // Each drawn curve checks for the end of the busy state, so the one that completes the shown
    // set is the one that releases the group.
    finishIfAllComplete();
}

void PlotGroup::setCurve(const FullCurveId &id, const QelAlgo::ComplexCurve &curve)
{
    const PlotHelper::Plottable plottable = PlotHelper::prepareComplexCurveForPlotting(curve);
    m_amplitudePlot->setCurveSamples(id, plottable.frequencies, plottable.amplitudes);
    m_phasePlot->setCurveSamples(id, plottable.frequencies, plottable.phases);
    const QPair<QVector<double>, QVector<double>> delay = PlotHelper::groupDelay(plottable);
    // groupDelay returns the delays first and their frequencies second, so the pair is swapped
    // here to put the frequencies on the x axis.
    m_groupDelayPlot->setCurveSamples(id, delay.second, delay.first);
}

void PlotGroup::setIrregularCurve(const FullCurveId &id,
                                  const QPair<QVector<std::complex<double>>, QVector<double>> &curve)
{
    // Curves with a relative amplitude are prepared by a different helper than the other irregular
    // curves; from here on both kinds are drawn alike.
    const PlotHelper::Plottable plottable = Zub::isRelativeAmplitude(id)
        ? PlotHelper::splitEqCurveForPlotting(curve)
        : PlotHelper::prepareIrregularCurveForPlotting(curve);
    m_amplitudePlot->setCurveSamples(id, plottable.frequencies, plottable.amplitudes);
    m_phasePlot->setCurveSamples(id, plottable.frequencies, plottable.phases);
    const QPair<QVector<double>, QVector<double>> delay = PlotHelper::groupDelay(plottable);
    m_groupDelayPlot->setCurveSamples(id, delay.second, delay.first);
}

void PlotGroup::showFirCoeffs(const FullCurveId &id, const QelAlgo::FirFilter *filter,
                              const UnitConverters::DelayTime &preFirDelay)
{
    // Without a filter, empty samples replace the coefficients and the window drawn for an earlier
    // one.
    if (!filter) {
        m_firCoeffPlot->setCurveSamples(id, {}, {});
        m_firCoeffPlot->setWindowSamples(id, {}, {});
        return;
    }
    const arma::fvec &coeffs = filter->getFirCoeffs();
    const arma::fvec &window = filter->getWindowCoeffs();
    const double rate = filter->samplingMetaData().sampleRate;
    qDebug().noquote() << "Show FIR coeffs" << id.toString() << ", coeffs:" << coeffs.n_elem
                       << ", window:" << window.n_elem << ", delay:" << preFirDelay.seconds * preFirDelay.sampleRate
                       << "samples";
    const int n = int(coeffs.n_elem);
    QVector<double> times(n);
    QVector<double> values(n);
    for (int k = 0; k < n; ++k) {
        // Time in milliseconds, starting at the delay before the filter. With a delay of 0.002 s
        // and a rate of 48000 Hz, coefficient 48 lies at 2 + 1 = 3 ms.
        times[k] = 1000.0 * preFirDelay.seconds + 1000.0 * k / rate;
        values[k] = double(coeffs[arma::uword(k)]);
    }
    m_firCoeffPlot->setCurveSamples(id, times, values);
    // A window of another length than the coefficients has no time axis of its own: it is not drawn.
    QVector<double> windowValues;
    if (int(window.n_elem) == n) {
        windowValues.resize(n);
        for (int k = 0; k < n; ++k)
            windowValues[k] = double(window[arma::uword(k)]);
    }
    // Times are passed only along with window values, so both vectors have the same length, or are
    // both empty and clear the window curve.
    m_firCoeffPlot->setWindowSamples(id, windowValues.isEmpty() ? QVector<double>() : times, windowValues);
}

void PlotGroup::updateExtraCurve()
{
    setCurve(m_extraCurvePicker->curveId(), m_extraCurvePicker->currentCurve());
}

void PlotGroup::onCurveInvalidated(FullCurveId crvId)
{
    // Hidden curves are not recomputed at once. When such a curve is shown later, updateCurve
    // finds it incomplete and requests it then.
    if (!m_shown.contains(crvId))
        return;
    qDebug().noquote() << "Triggering recomputation of" << crvId.toString();
    requestRecomputation(crvId);
}

void PlotGroup::onCurveCompleted(FullCurveId crvId)
{
    if (!m_shown.contains(crvId))
        return;
    const QList<CurveCalculator::ResultFormat> formats = m_simulation->resultFormats(crvId);
    for (const CurveCalculator::ResultFormat format : formats)
        updateCurve(crvId, format);
}

// The list comes first, since rebuilding it can change the ticks from which updateShowState takes
// the shown curves.
void PlotGroup::updateAll()
{
    updateCurveList();
    updateShowState();
    // Covers the case where no shown curve went through updateCurve, for instance an empty
    // selection: curveComputationCompleted is still sent.
    if (allCurvesComplete())
        setBusy(false);
}

// Only the amplitude and group delay plots are built with the project settings. The shown curves
// are then sent to the plots again, so that they are drawn under the new settings.
void PlotGroup::reloadSettings()
{
    m_amplitudePlot->reloadSettings();
    m_groupDelayPlot->reloadSettings();
    updateCurves();
}
