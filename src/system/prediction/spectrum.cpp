/*
 * Draws the designer's spectrum plot: predicted sound levels in absolute dB on the left axis, and
 * the master EQ with the auto EQ curves in relative dB on the right, over a logarithmic 20 Hz to
 * 20 kHz axis. Two synchronisers keep three maps in step with the project's models; each map makes
 * an updater per listener position, listener area or auto EQ, and the updater owns its plot curve.
 * Band choice and the simulation's input state meet in one band type, while the axis adjuster sets
 * the left limits, from which the right ones are derived. Maps have to go before the plot does,
 * which the destructor's order ensures.
 */
#include "system/prediction/spectrum.h"

#include "modelgui/axisadjuster.h"
#include "modelgui/curveplotcurve.h"
#include "modelgui/dynamiceqtablemodel.h"
#include "modelgui/palette.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/treeitemdescription.h"
#include "system/model/autoeqobject.h"
#include "system/model/autoeqsmodel.h"
#include "system/model/listenerareaobject.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/listenerposition.h"
#include "system/model/presetssystemmodel.h"
#include "system/model/scenariodbmanager.h"
#include "system/prediction/autoeqcurveupdater.h"
#include "system/prediction/mappingprogressindicator.h"
#include "system/prediction/simulation.h"
#include "system/prediction/spectrumaveragedcurve.h"
#include "system/prediction/spectrumcontrols.h"
#include "system/prediction/spectrumlistenercurve.h"
#include "system/prediction/synchronizedmap.h"
#include "system/prediction/synchronizer.h"

#include <QLocale>
#include <QSignalBlocker>

#include <qwt_picker_machine.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_legenditem.h>
#include <qwt_plot_picker.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_map.h>
#include <qwt_text.h>

#include <cmath>

namespace {

// 1 / ln 1000: f = 20 exp(i / (1000 c)) = 20 * 1000^(i / 1000).
constexpr double InvLn1000 = 0.14476482730108395;

// Shows the readout next to the cursor. Positions arrive in the coordinates of the bottom and left
// axes, so y is an absolute level and the plot has to work out the relative one itself.
class SpectrumPicker : public QwtPlotPicker
{
public:
    explicit SpectrumPicker(Spectrum *spectrum)
        : QwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::NoRubberBand, QwtPicker::AlwaysOn,
                        spectrum->canvas())
        , m_spectrum(spectrum)
    {
        // The tracker machine follows the mouse as soon as it enters the canvas, without a button
        // being pressed.
        setStateMachine(new QwtPickerTrackerMachine);
    }

    QwtText trackerTextF(const QPointF &pos) const override { return m_spectrum->trackerText(pos); }

private:
    Spectrum *m_spectrum;
};

} // namespace

// Curves of the project's maps are made on the plot but owned by their updaters; the plot only shows them.
class Spectrum::ListenerMap : public SynchronizedMap<ListenerPosition, SpectrumListenerCurve>
{
public:
    explicit ListenerMap(Spectrum *spectrum)
        : SynchronizedMap(true)
        , m_spectrum(spectrum)
    {
    }

protected:
    SpectrumListenerCurve *createItem(ListenerPosition *object) override
    {
        // Held in a unique_ptr until the updater takes it over, so the curve has one owner at each
        // moment although it is already made for the plot.
        std::unique_ptr<QwtPlotCurve> curve(m_spectrum->createCurve(QPen(Qt::NoPen)));
        return new SpectrumListenerCurve(std::move(curve), object, m_spectrum);
    }
    bool isRelevantKey(const QString &) override { return true; }
    void update(ListenerPosition *, SpectrumListenerCurve *item) override { item->update(); }
    void replot() override { m_spectrum->replot(); }

private:
    Spectrum *m_spectrum;
};

// Averaged curves for listener areas. It is fed from the same model as the listener positions, and
// differs from that map in also reporting its computations to the progress indicator.
class Spectrum::AudienceMap : public SynchronizedMap<ListenerAreaObject, SpectrumAveragedCurve>
{
public:
    explicit AudienceMap(Spectrum *spectrum)
        : SynchronizedMap(true)
        , m_spectrum(spectrum)
    {
    }

protected:
    SpectrumAveragedCurve *createItem(ListenerAreaObject *object) override
    {
        std::unique_ptr<QwtPlotCurve> curve(m_spectrum->createCurve(QPen(Qt::NoPen)));
        auto *item = new SpectrumAveragedCurve(std::move(curve), object, m_spectrum);
        // The watcher belongs to the updater, so registering it here ties the progress display to
        // each area's computation from the moment its curve exists.
        m_spectrum->progressIndicator()->addWatcher(item->watcher());
        return item;
    }
    bool isRelevantKey(const QString &) override { return true; }
    void update(ListenerAreaObject *, SpectrumAveragedCurve *item) override { item->update(); }
    void replot() override { m_spectrum->replot(); }

private:
    Spectrum *m_spectrum;
};

// Model curves of the auto EQs, drawn as gains against the right axis rather than as levels
// against the left one.
class Spectrum::AutoEqMap : public SynchronizedMap<AutoEqObject, AutoEqCurveUpdater>
{
public:
    explicit AutoEqMap(Spectrum *spectrum)
        : SynchronizedMap(true)
        , m_spectrum(spectrum)
    {
    }

protected:
    AutoEqCurveUpdater *createItem(AutoEqObject *object) override
    {
        // Colours follow the order in which curves were made, also across resynchronisations.
        const QPair<QPen, QBrush> colours = Palette::getEqCurvePalette(m_created++);
        std::unique_ptr<QwtPlotCurve> curve(m_spectrum->createCurve(colours.first, object->name()));
        curve->setYAxis(QwtPlot::yRight);
        curve->setBrush(colours.second);
        auto *item = new AutoEqCurveUpdater(std::move(curve), object, m_spectrum);
        m_spectrum->progressIndicator()->addWatcher(item->watcher());
        return item;
    }
    bool isRelevantKey(const QString &) override { return true; }
    void update(AutoEqObject *, AutoEqCurveUpdater *item) override { item->update(); }
    void replot() override { m_spectrum->replot(); }

private:
    Spectrum *m_spectrum;
    // Only ever counts up: after three curves were made and one removed, the next still takes
    // palette index 3, so remaining curves keep their colours.
    int m_created = 0;
};

Spectrum::Spectrum(ScenarioDbManager *manager, DynamicEqTableModel *eqModel, Simulation *simulation,
                   QWidget *parent)
    : EqGui(parent)
    , m_simulation(simulation)
{
    // A logarithmic grid of 1000 frequencies, with the same ratio between neighbours: index 0
    // gives 20 Hz, index 500 about 632 Hz and index 999 about 19862 Hz, so the 20 kHz end itself
    // is not reached.
    m_frequencies.reserve(1000);
    for (int i = 0; i < 1000; ++i)
        m_frequencies.append(20.0 * std::exp(i / (1000.0 * InvLn1000)));

    m_axisAdjuster = new AxisAdjuster(QwtPlot::yLeft, 0.0, 200.0, 5.0, this);
    m_controls = new SpectrumControls(this);
    // Has to exist before the maps are handed to the synchronisers, because making an area or auto
    // EQ item registers a watcher with it.
    m_progress = new MappingProgressIndicator(canvas());

    m_listenerMap = std::make_shared<ListenerMap>(this);
    m_audienceMap = std::make_shared<AudienceMap>(this);
    m_autoEqMap = std::make_shared<AutoEqMap>(this);
    m_legend = new QwtPlotLegendItem;

    // Turns off Qwt's deletion of attached items with the plot. The updaters own their curves, and
    // automatic deletion would free those a second time; in return the destructor has to delete
    // the remaining items by hand.
    setAutoDelete(false);

    // Stays empty when there is no virtual matrix preset, no description for it or no "eqtype"
    // entry; the EQ view is then initialised without type names.
    QStringList eqTypeNames;
    if (const DevicePreset *preset = manager->presetsModel()->virtualMatrixPreset()) {
        const PresetDescription *description = preset->presetDescription();
        const TreeItemDescription *types
            = description ? description->itemDescriptionByXmlTag(QStringLiteral("eqtype")) : nullptr;
        if (types)
            eqTypeNames = types->valueList();
    }
    init(eqModel, eqTypeNames);
    mainCurve()->setTitle(tr("Master EQ"));
    setYAxis(QwtPlot::yRight);

    setAxisScaleEngine(QwtPlot::xBottom, new QwtLogScaleEngine(10));
    setAxisScale(QwtPlot::xBottom, 20.0, 20000.0);

    // One synchroniser serves both listener maps, since positions and areas come from the same
    // model. The maps are shared between it and this plot, which matters for the order of
    // destruction.
    m_listenerSync = new Synchronizer(manager->listenerObjectsModel(), this);
    m_listenerSync->adoptMap(m_listenerMap);
    m_listenerSync->adoptMap(m_audienceMap);
    m_autoEqSync = new Synchronizer(manager->autoEqsModel(), this);
    m_autoEqSync->adoptMap(m_autoEqMap);

    // The signal also reports the simulation being switched on or off, so this one connection
    // covers both conditions the slot checks.
    connect(simulation, &Simulation::inputSignalChanged, this, &Spectrum::updateBandSpectraEnabled);
    connect(m_controls, &SpectrumControls::bandTypeSelected, this, &Spectrum::setBandType);
    connect(m_axisAdjuster, &AxisAdjuster::limitsChanged, this, &Spectrum::setLeftAxisLimits);

    m_legend->attach(this);
    m_legend->setAlignment(Qt::AlignBottom | Qt::AlignLeft);
    m_legend->setTextPen(QPen(Palette::PlotFontColour));
    m_legend->setBackgroundBrush(QBrush(Palette::PlotFontBackground));

    enableAxis(QwtPlot::yRight);
    setLeftAxisLimits(60.0, 110.0);

    liveUpdate = true;

    m_picker = new SpectrumPicker(this);
}

Spectrum::~Spectrum()
{
    // The legend is an attached item too, so nothing else deletes it. Its destructor detaches it,
    // and going first it no longer has to follow the curves as they disappear.
    delete m_legend;
    // Gives up this plot's shares only; the maps live on until their synchronisers are deleted
    // below. Left to QObject's child cleanup, the synchronisers would go only after the plot part
    // of this object had been destroyed.
    m_listenerMap.reset();
    m_audienceMap.reset();
    m_autoEqMap.reset();
    // The synchronisers hold the last shares of the maps: the updaters go now, while the plot they draw on exists.
    delete m_listenerSync;
    delete m_autoEqSync;
    // The plot deletes none of its items (the maps own their curves), so the base classes' grid and curves go here.
    delete highlightCurve();
    delete mainCurve();
    delete grid();
}

// Takes the user's choice and has the listener and area curves updated. Auto EQ curves are left
// alone, as their model curve is computed over its own grid and takes no band type.
void Spectrum::setBandType(BandChoice bandType)
{
    m_bandType = bandType;
    m_listenerMap->updateAll();
    m_audienceMap->updateAll();
}

// Sets the absolute axis and derives the relative one with the same span centred on zero, so a
// decibel has the same height on both. Limits of 60 and 110 give half = 25, hence a right axis
// from -25 to 25 with 0 dB level with 85 dB on the left.
void Spectrum::setLeftAxisLimits(double lo, double hi)
{
    {
        // The adjuster's limitsChanged is connected to this very slot; blocking its signals while
        // it takes the new interval keeps the call from coming back here.
        const QSignalBlocker blocker(m_axisAdjuster);
        m_axisAdjuster->setInterval(QwtInterval(lo, hi));
    }
    setAxisScale(QwtPlot::yLeft, lo, hi);
    const double half = (hi - lo) / 2.0;
    setAxisScale(QwtPlot::yRight, -half, half);
    replot();
}

// Band spectra need an active simulation with an input spectrum. Without either, the band type
// becomes none whatever the controls show; once both are there, the selection still held by the
// controls is taken up again.
void Spectrum::updateBandSpectraEnabled()
{
    const bool enabled = m_simulation->isActive() && m_simulation->inputSpectrum() != nullptr;
    m_controls->setBandSpectraEnabled(enabled);
    if (enabled)
        m_bandType = m_controls->currentBandType();
    else
        m_bandType = boost::none;
}

// The returned pointer is borrowed: the updater stays in the map's ownership, so callers must
// neither delete it nor keep it beyond the life of its item. The same holds for the two lookups
// below.
SpectrumListenerCurve *Spectrum::listenerCurve(const QObject *position) const
{
    return m_listenerMap->item(position).get();
}

SpectrumAveragedCurve *Spectrum::audienceCurve(const QObject *area) const
{
    return m_audienceMap->item(area).get();
}

AutoEqCurveUpdater *Spectrum::autoEqCurve(const QObject *autoEq) const
{
    return m_autoEqMap->item(autoEq).get();
}

// Formats frequency, absolute and relative level in the user's locale. The relative value is found
// through the height on the canvas: with a left axis of 60 to 110, a cursor at 100 dB lies four
// fifths up, which reads as about 15 dB on the right axis of -25 to 25.
QwtText Spectrum::trackerText(const QPointF &pos) const
{
    // Cut to a whole pixel, so the relative value moves in pixel steps and can differ slightly
    // from the exact one; with 50 dB over 500 pixels a step is 0.1 dB.
    const int pixel = int(transform(QwtPlot::yLeft, pos.y()));
    const double relative = invTransform(QwtPlot::yRight, pixel);
    const QLocale locale;
    QwtText text(QStringLiteral("%1 Hz\n%2 dB (abs) | %3 dB (rel)")
                     .arg(locale.toString(pos.x(), 'f', 0), locale.toString(pos.y(), 'f', 1),
                          locale.toString(relative, 'f', 1)));
    text.setColor(Palette::PlotFontColour);
    text.setBackgroundBrush(QBrush(Palette::PlotFontBackground));
    return text;
}
