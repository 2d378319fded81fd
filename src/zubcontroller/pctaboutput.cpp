/*
 * Builds the page for one output of the user preset and binds its widgets to that output's items.
 * The constructor makes the widgets first, then finds them by object name and ties them to
 * addresses through three connectors: one for the page at large and one for each crossover row.
 * The base preset shapes the page: its special filters decide which crossover rows are enabled,
 * which address each works on and which orders are offered, and its pre-FIR delay limits the
 * delay. A new base preset or a changed characteristic arrives through onPresetValueChanged. Meter
 * levels flow only after init has connected a device.
 */
#include "zubcontroller/pctaboutput.h"

#include "algo/iirfilter.h"
#include "comm/base/monitoringdata.h"
#include "comm/device.h"
#include "modelgui/delayeditor.h"
#include "modelgui/frequencydoublespinbox.h"
#include "modelgui/palette.h"
#include "modelgui/qelgui.h"
#include "modelgui/scalelevelmeter.h"
#include "modelgui/uipresetconnector.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/treeitembatchaddress.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"
#include "presetlogic/userpresetcontext.h"
#include "zubcontroller/pceqgui.h"
#include "zubcontroller/pceqtablemodel.h"
#include "zubcontroller/pchelper.h"
#include "zubcontroller/syncmanager.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QVBoxLayout>
#include <qwt_scale_widget.h>

#include <algorithm>

using namespace TuvTags;

namespace {

// Shown in the frequency boxes when the base preset has no special filter of that kind, so a
// disabled row reads as the full band from 20 Hz to 20 kHz.
constexpr double HighPassDefault_Hz = 20.0;
constexpr double LowPassDefault_Hz = 20000.0;

// One line of the limiter form. buildForm creates a label and a spin box from it, and initLimiter
// finds them again by the object names given here, so a renamed entry must be renamed there too.
struct LimiterRow
{
    // Untranslated source text: the table only marks it for translation, and buildForm passes it
    // through tr() when the label is made.
    const char *label;
    const char *labelName;
    const char *boxName;
    // UTF-8 text appended to the number, including its leading space; the ohm sign needs the
    // fromUtf8 conversion in buildForm.
    const char *suffix;
    int decimals;
    double step;
};

// In the order of the form.
const LimiterRow LimiterRows[] = {
    {QT_TRANSLATE_NOOP("PcTabOutput", "Impedance"), "label", "impedanceBox", " \u03a9", 1, 1},
    {QT_TRANSLATE_NOOP("PcTabOutput", "Amp Gain"), "ampGainLabel", "ampGainBox", " dB", 1, 0.1},
    {QT_TRANSLATE_NOOP("PcTabOutput", "Amp Power"), "ampPowerLabel", "ampPowerBox", " W", 0, 10},
    {QT_TRANSLATE_NOOP("PcTabOutput", "Peak Threshold"), "peakThresholdLabel", "peakThresholdBox", " W", 0, 10},
    {QT_TRANSLATE_NOOP("PcTabOutput", "RMS Threshold"), "rMSThresholdLabel", "rMSThresholdBox", " W", 0, 10},
    {QT_TRANSLATE_NOOP("PcTabOutput", "RMS Timeconst"), "rMSTimeconstLabel", "rMSTimeconstBox", " s", 0, 1},
    {QT_TRANSLATE_NOOP("PcTabOutput", "RMS Release"), "rMSReleaseLabel", "rMSReleaseBox", " dB/s", 2, 0.1},
};

// Majors at -80 and 0, a medium tick at every other ten.
QwtScaleDiv outputGainScaleDiv()
{
    // One tick list for each tick type. The minor list stays empty, and the loop yields eleven
    // ticks: two major and nine medium.
    QList<double> ticks[QwtScaleDiv::NTickTypes];
    for (int v = -80; v <= 20; v += 10)
        ticks[v == -80 || v == 0 ? QwtScaleDiv::MajorTick : QwtScaleDiv::MediumTick].append(v);
    return QwtScaleDiv(-80, 20, ticks);
}

// The prefix ties a row to the code that looks it up: "hiPass" gives hiPassBox, hiPassFreqBox,
// hiPassCharBox and hiPassOrderBox, the names initCrossoverRows and the update methods build or
// spell out. The title must arrive translated. Both combo boxes start empty and are filled later.
QGroupBox *crossoverRow(const QString &title, const QString &prefix, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(prefix + QStringLiteral("Box"));
    box->setCheckable(true);
    auto *row = new QHBoxLayout(box);
    auto *frequency = new FrequencyDoubleSpinBox(box);
    frequency->setObjectName(prefix + QStringLiteral("FreqBox"));
    auto *characteristic = new QComboBox(box);
    characteristic->setObjectName(prefix + QStringLiteral("CharBox"));
    auto *order = new QComboBox(box);
    order->setObjectName(prefix + QStringLiteral("OrderBox"));
    order->setMaximumWidth(60);
    order->setProperty("use_data", true);
    row->addWidget(frequency);
    row->addWidget(characteristic);
    row->addWidget(order);
    return box;
}

} // namespace

// Lists the orders from 1 to maxOrder that the characteristic permits: even ones for
// Linkwitz-Riley, none above MaxBesselOrder for Bessel, and no further limit for other names. With
// maxOrder 5, Linkwitz-Riley gives 2 and 4. A maxOrder of 0 gives an empty list. The names are
// compared literally, so they must match the preset's spelling.
QList<int> offeredOrders(int maxOrder, const QString &characteristic)
{
    QList<int> orders;
    for (int n = 1; n <= maxOrder; ++n) {
        if (characteristic == QLatin1String("Linkwitz-Riley")
                ? n % 2 == 0
                : characteristic != QLatin1String("Bessel") || n <= QelAlgo::IirFilter::MaxBesselOrder)
            orders.append(n);
    }
    return orders;
}

// Rebuilds the order list from the base filter's MaxOrder and keeps the selected order if it is
// still offered. Without a base filter, or with a MaxOrder that is no number, the box ends up
// empty.
void fillOrderBox(QComboBox *box, const TreeItem *baseFilter, const QString &characteristic)
{
    bool ok = false;
    const int maxOrder = baseFilter ? baseFilter->getChildData(MaxOrder).toInt(&ok) : 0;
    // Has to be read before clear(), which drops the selection along with the entries. It is
    // invalid when nothing was selected, and then no old order is restored.
    const QVariant current = box->currentData(Qt::UserRole);
    // Clearing and refilling move the current index; unblocked, each move would be signalled as if
    // the user had picked another order.
    const QSignalBlocker blocker(box);
    box->clear();
    for (int n : offeredOrders(ok ? maxOrder : 0, characteristic)) {
        // The number is stored as item data as well as text, because both the restore here and
        // findData in updateOrderBoxes work on the data.
        box->addItem(QString::number(n), n);
        if (current.isValid() && current.toInt() == n)
            box->setCurrentIndex(box->count() - 1);
    }
}

PcTabOutput::PcTabOutput(DevicePreset *preset, int outputIndex, QWidget *parent)
    : QWidget(parent)
    , m_outputAddr(outputAddress(outputIndex))
    , m_preset(preset)
    , m_eqModel(new PcEqTableModel(preset, m_outputAddr, this))
    , m_mainConnector(new UiPresetConnector(preset))
    , m_highPassConnector(new UiPresetConnector(preset))
    , m_lowPassConnector(new UiPresetConnector(preset))
{
    // Must come first: part() searches the child widgets by name and returns null until they
    // exist, and m_eqGui, m_eqTableView and m_outputMeters are also set in there.
    buildForm();

    auto *phase = part<QPushButton>(QStringLiteral("phaseInvertButton"));
    phase->setIcon(Palette::makeIcon(QStringLiteral("phaseinvert32"), Palette::IconColourScheme(0)));
    auto *delay = part<DelayEditor>(QStringLiteral("delayEditor"));
    delay->setElementsShown(true, true, false);
    delay->setAltElementsEditable(true);

    m_mainConnector->addBox(delay, m_outputAddr.child(PostFirDelay));
    delay->storeShownCountThrough(m_mainConnector);
    // Sets the range before the final updateUiFromPreset, so that the first delay shown already
    // respects what the base preset leaves.
    updateDelayRange();
    m_mainConnector->addBox(part<QPushButton>(QStringLiteral("muteButton")), m_outputAddr.child(Mute));
    m_mainConnector->addBox(phase, m_outputAddr.child(PhaseInversion));

    auto *scale = part<QwtScaleWidget>(QStringLiteral("gainScale"));
    scale->setScaleDiv(outputGainScaleDiv());
    scale->setAlignment(QwtScaleDraw::TopScale);
    // The widget takes ownership of the new draw object, which inherits the scale division and
    // alignment set on the lines before.
    scale->setScaleDraw(new PcHelper::SliderScaleDraw(true));
    scale->setBorderDist(10, 10);

    auto *gainBox = part<QDoubleSpinBox>(QStringLiteral("gainBox"));
    auto *gainSlider = part<QSlider>(QStringLiteral("gainSlider"));
    m_mainConnector->addBoxWithChecker(gainBox, m_outputAddr.child(Gain), ModelGui::disableIfInvalid);
    m_mainConnector->addBoxWithChecker(gainSlider, m_outputAddr.child(Gain), ModelGui::disableIfInvalid);
    PcHelper::setGainSliderTransformations(m_mainConnector, gainSlider);
    // The slider counts in tenths because it holds only integers: position -125 matches -12.5 in
    // the box. Taking the limits from the slider keeps the two controls on the same range.
    gainBox->setRange(gainSlider->minimum() / 10.0, gainSlider->maximum() / 10.0);

    PcHelper::prepareEqGui(m_eqGui, m_eqTableView, m_eqModel, preset->presetDescription());
    m_eqGui->setExtraFilterAddress(preset, m_outputAddr);

    PcHelper::initChannelMeters(m_mainConnector, m_outputMeters, 11, PcHelper::baseOutputGainAddress);

    initLimiter();

    // Both rows offer the same characteristics, taken from the preset description, or none if it
    // has no such item. They are filled before initCrossoverRows, whose update needs entries to
    // select from.
    const TreeItemDescription *characteristics = preset->itemDescriptionByTag(Characteristic);
    const QStringList names = characteristics ? characteristics->valueList() : QStringList();
    part<QComboBox>(QStringLiteral("loPassCharBox"))->addItems(names);
    part<QComboBox>(QStringLiteral("hiPassCharBox"))->addItems(names);
    // Reports changes anywhere in the preset; the slot picks out the two kinds that alter what
    // this page offers.
    connect(preset, &DevicePreset::valueChanged, this, &PcTabOutput::onPresetValueChanged);

    initCrossoverRows();
    // A page made on a preset that already holds its values shows them.
    m_mainConnector->updateUiFromPreset();
}

PcTabOutput::~PcTabOutput() = default;

// Creates and places the widgets without binding them to the preset. The object names set here are
// the link to the rest of the class, since the constructor, initLimiter and the crossover methods
// find widgets by them.
void PcTabOutput::buildForm()
{
    resize(1220, 738);
    auto *grid = new QGridLayout(this);
    // Only the two left columns stretch, so extra width goes to the equaliser and the crossover
    // rows and not to the side column with meters, limiter, gain and delay.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    m_eqGui = new PcEqGui(this);
    m_eqGui->setObjectName(QStringLiteral("eqGui"));
    m_eqGui->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    m_eqGui->setMinimumWidth(740);
    grid->addWidget(m_eqGui, 0, 0, 1, 2);
    m_eqTableView = new QTableView(this);
    m_eqTableView->setObjectName(QStringLiteral("eqTableView"));
    m_eqTableView->setMinimumSize(740, 182);
    m_eqTableView->setMaximumHeight(182);
    grid->addWidget(m_eqTableView, 1, 0, 1, 2);
    grid->addWidget(crossoverRow(tr("High Pass"), QStringLiteral("hiPass"), this), 2, 0);
    grid->addWidget(crossoverRow(tr("Low Pass"), QStringLiteral("loPass"), this), 2, 1);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(10, 0, 0, 0);
    grid->addLayout(right, 0, 3, 3, 1);

    auto *outputs
        = PcHelper::makeMeterGroup(tr("Outputs"), QStringLiteral("outLevelMeter"), NOutputs, 4, this, m_outputMeters);
    outputs->setObjectName(QStringLiteral("groupBox_4"));
    // Relies on makeMeterGroup having put NOutputs meters into m_outputMeters. The first gets a
    // greater minimum height than the others.
    for (int i = 0; i < NOutputs; ++i)
        m_outputMeters.at(i)->setMinimumHeight(i == 0 ? 170 : 120);
    right->addWidget(outputs);

    auto *limiter = new QGroupBox(tr("Limiter"), this);
    limiter->setObjectName(QStringLiteral("limiterBox"));
    auto *limiterLayout = new QVBoxLayout(limiter);
    limiterLayout->setContentsMargins(6, 6, 6, 6);
    auto *form = new QFormLayout;
    form->setVerticalSpacing(3);
    for (const LimiterRow &row : LimiterRows) {
        auto *label = new QLabel(tr(row.label), limiter);
        label->setObjectName(QLatin1String(row.labelName));
        auto *box = new QDoubleSpinBox(limiter);
        box->setObjectName(QLatin1String(row.boxName));
        box->setFrame(false);
        box->setSuffix(QString::fromUtf8(row.suffix));
        box->setDecimals(row.decimals);
        box->setSingleStep(row.step);
        form->addRow(label, box);
    }
    limiterLayout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    auto *submit = new QPushButton(tr("Submit"), limiter);
    submit->setObjectName(QStringLiteral("submitLimiterButton"));
    submit->setDefault(true);
    auto *cancel = new QPushButton(tr("Cancel"), limiter);
    cancel->setObjectName(QStringLiteral("cancelLimiterButton"));
    buttons->addWidget(submit);
    buttons->addWidget(cancel);
    limiterLayout->addLayout(buttons);
    right->addWidget(limiter);

    auto *gain = new QGroupBox(tr("Output Gain"), this);
    gain->setObjectName(QStringLiteral("groupBox"));
    auto *gainGrid = new QGridLayout(gain);
    gainGrid->setContentsMargins(6, 3, 3, 6);
    auto *scale = new QwtScaleWidget(QwtScaleDraw::TopScale, gain);
    scale->setObjectName(QStringLiteral("gainScale"));
    auto *slider = PcHelper::makeGainSlider(Qt::Horizontal, QStringLiteral("gainSlider"), gain);
    auto *gainBox = PcHelper::makeGainBox(QStringLiteral("gainBox"), gain);
    gainGrid->addWidget(scale, 0, 1);
    gainGrid->addWidget(gainBox, 1, 0);
    gainGrid->addWidget(slider, 1, 1);
    right->addWidget(gain);

    auto *delay = new QGroupBox(tr("Delay"), this);
    delay->setObjectName(QStringLiteral("groupBox_3"));
    // The minimum width grows with the display scaling and is cut to whole pixels: a factor of 1.5
    // gives 345.
    delay->setMinimumWidth(int(230 * QelGui::computeScalingFactor(this)));
    auto *delayLayout = new QVBoxLayout(delay);
    delayLayout->setContentsMargins(6, 6, 6, 6);
    auto *delayEditor = new DelayEditor(delay);
    delayEditor->setObjectName(QStringLiteral("delayEditor"));
    delayLayout->addWidget(delayEditor);
    right->addWidget(delay);

    auto *switches = new QHBoxLayout;
    auto *phase = new QPushButton(this);
    phase->setObjectName(QStringLiteral("phaseInvertButton"));
    phase->setCheckable(true);
    phase->setToolTip(tr("Phase Invert Output"));
    auto *mute = new QPushButton(this);
    mute->setObjectName(QStringLiteral("muteButton"));
    mute->setCheckable(true);
    mute->setToolTip(tr("Mute Output"));
    mute->setProperty("buttonstyle", QStringLiteral("mute"));
    // A checked button paints its icon's On state, so the muted speaker appears while the output
    // is muted. The two disabled variants keep muted and unmuted distinguishable when the button
    // cannot be used.
    QIcon icon(QStringLiteral(":/speaker"));
    icon.addFile(QStringLiteral(":/speakermute"), QSize(), QIcon::Normal, QIcon::On);
    icon.addFile(QStringLiteral(":/speaker-disabled"), QSize(), QIcon::Disabled, QIcon::Off);
    icon.addFile(QStringLiteral(":/speakermute-disabled"), QSize(), QIcon::Disabled, QIcon::On);
    mute->setIcon(icon);
    switches->addWidget(phase);
    switches->addWidget(mute);
    right->addLayout(switches);
    right->addStretch();
}

// Binds the limiter form. Unlike gain, delay and mute, its values are registered as passive boxes
// and tied to the Submit and Cancel buttons; init passes the resulting submission on to the sync
// manager.
void PcTabOutput::initLimiter()
{
    auto *limiter = part<QGroupBox>(QStringLiteral("limiterBox"));
    // The group box has no value of its own, so it borrows the impedance address to give its
    // checker an item to judge the whole group by.
    UiPresetConnector::setRelativeBoxAddr(limiter, m_outputAddr.child(Impedance));
    m_mainConnector->addChecker(limiter, ModelGui::hideGroupBoxIfInvalid);

    // Maps each spin box of LimiterRows to its item below this output. Peak and RMS threshold
    // share the tag Powerthreshold and differ only in the parent, so the parent must not be
    // dropped. A box name that buildForm does not create would make part() return null.
    const struct
    {
        const char *box;
        TreeItemAddress address;
    } held[] = {
        {"impedanceBox", m_outputAddr.child(Impedance)},
        {"ampGainBox", m_outputAddr.child(Extgain)},
        {"ampPowerBox", m_outputAddr.child(Maxw)},
        {"peakThresholdBox", m_outputAddr.child(Peaklimiter).child(Powerthreshold)},
        {"rMSThresholdBox", m_outputAddr.child(Rmslimiter).child(Powerthreshold)},
        {"rMSReleaseBox", m_outputAddr.child(Rmslimiter).child(ReleaseRate)},
        {"rMSTimeconstBox", m_outputAddr.child(Rmslimiter).child(Timeconstant)},
    };
    for (const auto &h : held)
        m_mainConnector->addPassiveBox(part<QDoubleSpinBox>(QLatin1String(h.box)), h.address);

    // Amplifier gain and power show only while the user preset's context has UserAmp set.
    const UiPresetConnector::Checker userAmp = [](const UiPresetConnector::PresetProxy &proxy) {
        return proxy.read(UserPresetContext::keyAddress(UserPresetContext::UserAmp)).toBool()
            ? UiPresetConnector::Enabled
            : UiPresetConnector::Hidden;
    };
    // The labels get the same checker as their boxes; otherwise a hidden box would leave its
    // caption standing in the form.
    for (const char *name : {"ampGainBox", "ampPowerBox", "ampGainLabel", "ampPowerLabel"})
        m_mainConnector->addChecker(part<QWidget>(QLatin1String(name)), userAmp);
    // initBoxRange is given nothing but the box, so the boxes must have been registered with their
    // addresses beforehand.
    for (const auto &h : held)
        m_mainConnector->initBoxRange(part<QDoubleSpinBox>(QLatin1String(h.box)));
    m_mainConnector->setButtons(part<QPushButton>(QStringLiteral("submitLimiterButton")),
                                part<QPushButton>(QStringLiteral("cancelLimiterButton")));
}

// Binds both crossover rows with addresses of a single tag, relative to the connector's base
// address. They lead to a real filter only once updateXoverBoxes has set that base, which is why
// it is called at the end and again whenever the base preset changes.
void PcTabOutput::initCrossoverRows()
{
    for (const auto &row : {qMakePair(m_highPassConnector, QStringLiteral("hiPass")),
                            qMakePair(m_lowPassConnector, QStringLiteral("loPass"))}) {
        UiPresetConnector *connector = row.first;
        const QString &prefix = row.second;
        connector->addBox(part<QGroupBox>(prefix + QStringLiteral("Box")), TreeItemAddress {Active});
        connector->addBox(part<QComboBox>(prefix + QStringLiteral("CharBox")), TreeItemAddress {Characteristic});
        connector->addBox(part<QDoubleSpinBox>(prefix + QStringLiteral("FreqBox")), TreeItemAddress {Frequency});
        connector->addBox(part<QComboBox>(prefix + QStringLiteral("OrderBox")), TreeItemAddress {Order});
        connector->initBoxRange(part<QDoubleSpinBox>(prefix + QStringLiteral("FreqBox")));
    }
    updateXoverBoxes();
}

// Call once for each device: Qt does not merge repeated connections, so a second call with the
// same device would handle every message and submission twice.
void PcTabOutput::init(::Device *device, SyncManager *manager)
{
    connect(device, &::Device::receivedMonitoringData, this,
            [this](::Device *dev, const MonitoringData &data, int) { displayMonitoringData(dev, data); });
    connect(m_mainConnector, &UiPresetConnector::submittedChangesToPreset, manager,
            &SyncManager::resyncPresetToDevice);
}

// Shows the levels of all outputs, not just the one this page edits.
void PcTabOutput::displayMonitoringData(::Device *, const MonitoringData &data)
{
    PcHelper::showLevels(m_outputMeters, data.outputLevels());
}

// The amplifier delays the output by the base preset's pre-FIR delay plus this one, and an output delay above its
// item's range is refused when sent: the box offers only what the base preset's delay leaves.
void PcTabOutput::updateDelayRange()
{
    // Without a description of the item there are no limits to apply, and the editor keeps the
    // range it has.
    const TreeItemDescription *own = m_preset->itemDescriptionByTag(PostFirDelay);
    if (!own)
        return;
    double highest = own->max();
    const TreeItemDescription *sum = m_preset->itemDescriptionByTag(Delay);
    // The same output's pre-FIR delay, looked up inside the base preset that is nested in the user
    // preset.
    const TreeItemAddress preFir = UserPresetContext::basePresetAddress().descendant(m_outputAddr.child(PreFirDelay));
    // With an own maximum of 80, a total of 100 and a pre-FIR delay of 30, the box ends at 70. If
    // the base preset or the total's description is missing, the item's own maximum stands.
    if (sum && m_preset->hasAddress(preFir))
        highest = std::min(highest, sum->max() - m_preset->readValue(preFir).toDouble());
    auto *delay = part<DelayEditor>(QStringLiteral("delayEditor"));
    // A delay the new range clamps is shown clamped, not written: the preset keeps what it has.
    const QSignalBlocker blocker(delay);
    // A pre-FIR delay that uses up the whole total would put the upper limit below the lower one;
    // the outer max then leaves the minimum as the only choice.
    delay->setRange(own->min(), std::max(own->min(), highest));
}

// Finds the first special low pass and high pass of this output in the base preset. Each result is
// an index for addressing the filter in the user preset plus the base item that holds its
// MaxOrder. Kinds that are not found, or a missing base preset, leave the result as initialised,
// which callers recognise by a negative index or a null item. The items belong to the base preset,
// so callers search afresh instead of keeping them.
PcTabOutput::SpecialFilters PcTabOutput::findSpecialFilters() const
{
    SpecialFilters found;
    const TreeItemAddress baseAddr = UserPresetContext::basePresetAddress();
    const auto *base = m_preset->hasAddress(baseAddr) ? qvariant_cast<DevicePreset *>(m_preset->readValue(baseAddr))
                                                      : nullptr;
    if (!base)
        return found;
    const QList<TreeItem *> filters
        = base->itemsForAddress(TreeItemBatchAddress {m_outputAddr, Filter, TreeItemBatchAddress::Wildcard {}});
    // Counts special filters only, because the user preset's filters are addressed by their place
    // among these. For a base list of plain, special low pass, plain, special high pass, the low
    // pass gets 0 and the high pass 1.
    int k = 0;
    for (const TreeItem *filter : filters) {
        if (!filter->getChildData(IsSpecial).toBool())
            continue;
        const QString type = filter->getChildData(Filtertype).toString();
        if (!found.lowPassItem && type == QLatin1String("Low Pass")) {
            found.lowPass = k;
            found.lowPassItem = filter;
        } else if (!found.highPassItem && type == QLatin1String("High Pass")) {
            found.highPass = k;
            found.highPassItem = filter;
        }
        // Advances for special filters of other types and for repeated ones too; skipping them
        // would shift the index of those that follow.
        ++k;
    }
    return found;
}

// Points both crossover rows at the filters of the current base preset. The order matters:
// updateOrderBoxes reads the base addresses set just before it, and the order lists must be filled
// before updateUiFromPreset can select a value in them.
void PcTabOutput::updateXoverBoxes()
{
    const SpecialFilters found = findSpecialFilters();
    auto *hiPass = part<QGroupBox>(QStringLiteral("hiPassBox"));
    auto *loPass = part<QGroupBox>(QStringLiteral("loPassBox"));
    hiPass->setEnabled(found.highPass >= 0);
    loPass->setEnabled(found.lowPass >= 0);
    // An empty address detaches the row from the filter of the previous base preset.
    m_highPassConnector->setBaseAddr(found.highPass >= 0 ? m_outputAddr.child(Filter, found.highPass)
                                                         : TreeItemAddress());
    m_lowPassConnector->setBaseAddr(found.lowPass >= 0 ? m_outputAddr.child(Filter, found.lowPass)
                                                       : TreeItemAddress());
    updateOrderBoxes();
    // No filter stands behind the row, so it is reset by hand to unchecked and the default
    // frequency; otherwise it would go on showing the values of the filter before.
    if (found.highPass < 0) {
        hiPass->setChecked(false);
        part<QDoubleSpinBox>(QStringLiteral("hiPassFreqBox"))->setValue(HighPassDefault_Hz);
    } else {
        m_highPassConnector->updateUiFromPreset();
    }
    if (found.lowPass < 0) {
        loPass->setChecked(false);
        part<QDoubleSpinBox>(QStringLiteral("loPassFreqBox"))->setValue(LowPassDefault_Hz);
    } else {
        m_lowPassConnector->updateUiFromPreset();
    }
}

// Refills the order lists after a change of filter or characteristic. The highest order comes from
// the base preset's filter, while the characteristic is the one currently set in the user preset.
// Without a base preset the lists stay as they are.
void PcTabOutput::updateOrderBoxes()
{
    if (!m_preset->hasAddress(UserPresetContext::basePresetAddress()))
        return;
    const SpecialFilters found = findSpecialFilters();
    const struct
    {
        UiPresetConnector *connector;
        const TreeItem *baseFilter;
        const char *box;
    } rows[] = {
        {m_highPassConnector, found.highPassItem, "hiPassOrderBox"},
        {m_lowPassConnector, found.lowPassItem, "loPassOrderBox"},
    };
    for (const auto &row : rows) {
        const TreeItemAddress characteristic = row.connector->baseAddr().child(Characteristic);
        // The row is skipped if the base has no such filter or the user preset no characteristic
        // for it; the item read below would not exist.
        if (!row.baseFilter || !m_preset->hasAddress(characteristic))
            continue;
        auto *box = part<QComboBox>(QLatin1String(row.box));
        fillOrderBox(box, row.baseFilter, m_preset->itemForAddress(characteristic)->data().toString());
        // The refill writes nothing, so the box shows the order the amplifier runs, or none when the new
        // characteristic does not offer it, rather than the list's first.
        const TreeItemAddress order = row.connector->baseAddr().child(Order);
        if (m_preset->hasAddress(order)) {
            const QSignalBlocker blocker(box);
            // findData returns -1 for an order not in the list, which leaves the box blank. If the
            // preset holds order 3 and the characteristic becomes Linkwitz-Riley, a list of 2 and
            // 4 has no match, so nothing is selected.
            box->setCurrentIndex(box->findData(m_preset->readValue(order).toInt()));
        }
    }
}

// Reacts to the two changes that alter what the page offers. A new base preset may change the
// delay limit, the crossover filters and their orders, so ranges and lists are renewed before the
// main connector shows the values again.
void PcTabOutput::onPresetValueChanged(const TreeItemAddress &address)
{
    if (address == UserPresetContext::basePresetAddress()) {
        updateDelayRange();
        updateXoverBoxes();
        m_mainConnector->updateUiFromPreset();
    } else if (address.levelCount() > 0 && address.lastTag() == Characteristic) {
        updateOrderBoxes();
    }
}
