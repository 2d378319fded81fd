/*
 * Shows and edits the power-limiting values of one output and keeps the boxes and the preset in
 * step in both directions. The constructor builds the form, binds it to the output's address and
 * connects the signals; reload then gives the band editors their addresses and fills the boxes
 * through updateUi. An edit in a number box or the type selector reaches the preset through the
 * slots at the end, and a change in the preset comes back through onValueChange. The shared flag
 * m_updating separates the two directions: while it is set, those slots write nothing.
 */
#include "editorwidgets/limitereditor.h"

#include "computation/readboolordefault.h"
#include "editorwidgets/peaklimitereditor.h"
#include "editorwidgets/rmslimitereditor.h"
#include "modelgui/cautiouscombobox.h"
#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/modelgui.h"
#include "modelgui/qelgui.h"
#include "modelgui/uipresetconnector.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"
#include "presetlogic/amplifiercharacteristic.h"
#include "presetlogic/zubpresethelper.h"

#include <QCheckBox>
#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopedValueRollback>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <exception>

using namespace TuvTags;

// Plain pointers to the widgets. The widgets are children of the editor or of its inner container,
// so Qt deletes them with the editor and this struct frees nothing.
struct LimiterEditor::Form
{
    explicit Form(LimiterEditor *editor);

    // The four groups through their common base, in the order in which they stack in the layout,
    // so that wiring and updates can treat them alike.
    QList<BandLimiterEditor *> bandEditors() const { return {peakLFGroup, peakHFGroup, rmsLFGroup, rmsHFGroup}; }

    CautiousDoubleSpinBox *speakerImpedanceDoubleSpinBox;
    CautiousDoubleSpinBox *amplifierGainDoubleSpinBox;
    CautiousDoubleSpinBox *maximumPowerDoubleSpinBox;
    CautiousDoubleSpinBox *dacOutBox;
    // A derived figure: it is computed from the preset, stays read-only for every amplifier and
    // has no slot that writes it back.
    QDoubleSpinBox *totalGainAnalogInDoubleSpinBox;
    CautiousComboBox *limiterTypeSelector;
    QCheckBox *userControllableBox;
    QLabel *controllerWarning;
    PeakLimiterEditor *peakLFGroup;
    PeakLimiterEditor *peakHFGroup;
    RmsLimiterEditor *rmsLFGroup;
    RmsLimiterEditor *rmsHFGroup;
};

namespace {

// Key of the dynamic property in which a box keeps its unit, so that showUnit can restore the
// suffix after showNoValue has removed it.
constexpr const char *UnitProperty = "unitSuffix";

template<typename Box> Box *box(QWidget *parent, const char *name, int decimals, const QString &suffix)
{
    auto *b = new Box(parent);
    b->setObjectName(QLatin1String(name));
    b->setDecimals(decimals);
    b->setSuffix(suffix);
    b->setProperty(UnitProperty, suffix);
    return b;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, QWidget *buddy = nullptr)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

// Blank, not even the unit: there is no value to show.
void showNoValue(QDoubleSpinBox *box)
{
    // The suffix goes first: setting it after clear() would write the number back into the box,
    // and clear() alone leaves a suffix standing.
    box->setSuffix(QString());
    box->clear();
}

// Setting a box's suffix or value writes its whole text anew, over an entry being typed into it: a box that shows
// them already is left alone, or "26.5" typed key by key would end as 26.
void showUnit(QDoubleSpinBox *box)
{
    const QString unit = box->property(UnitProperty).toString();
    if (box->suffix() != unit)
        box->setSuffix(unit);
}

// An emptied box (showNoValue) still holds its last value: it needs the value set to show it again.
void showStoredValue(QDoubleSpinBox *box, double value)
{
    if (box->cleanText().isEmpty() || !QelGui::showsValue(box, value))
        box->setValue(value);
}

// Read-only stops the user, not the program: setValue still works and still emits valueChanged, so
// the slots need m_updating as well. The arrows go because they could not step a read-only box.
void setReadOnly(QDoubleSpinBox *box, bool readOnly)
{
    box->setReadOnly(readOnly);
    box->setButtonSymbols(readOnly ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
}

template<typename Group> Group *group(QWidget *parent, const char *name, const QString &title)
{
    auto *g = new Group(parent);
    g->setObjectName(QLatin1String(name));
    g->setTitle(title);
    return g;
}

} // namespace

// Creates the widgets and connects only the links from power and impedance to the band editors.
// The editor's own slots follow in connectUiElements, so nothing set here can reach the preset.
LimiterEditor::Form::Form(LimiterEditor *editor)
{
    editor->setObjectName(QStringLiteral("LimiterEditor"));
    editor->setWindowTitle(QStringLiteral("Form"));
    auto *layout = new QVBoxLayout(editor);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *widget = new QWidget(editor);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setMinimumSize(100, 100);
    widget->setMaximumHeight(120);
    auto *form = new QFormLayout(widget);
    form->setObjectName(QStringLiteral("formLayout_2"));
    form->setSizeConstraint(QLayout::SetMinimumSize);

    // Given by its code point, the omega does not depend on the encoding in which the source is
    // read.
    speakerImpedanceDoubleSpinBox = box<CautiousDoubleSpinBox>(widget, "speakerImpedanceDoubleSpinBox", 1,
                                                               QStringLiteral(" ") + QChar(0x03A9));
    amplifierGainDoubleSpinBox = box<CautiousDoubleSpinBox>(widget, "amplifierGainDoubleSpinBox", 1,
                                                            QStringLiteral(" dB"));
    amplifierGainDoubleSpinBox->setSingleStep(0.1);
    maximumPowerDoubleSpinBox = box<CautiousDoubleSpinBox>(widget, "maximumPowerDoubleSpinBox", 0,
                                                           QStringLiteral(" W"));
    maximumPowerDoubleSpinBox->setMaximum(65000);
    maximumPowerDoubleSpinBox->setSingleStep(10);
    dacOutBox = box<CautiousDoubleSpinBox>(widget, "dacOutBox", 2, QStringLiteral(" dBu"));
    dacOutBox->setRange(-35, 49);
    totalGainAnalogInDoubleSpinBox = box<QDoubleSpinBox>(widget, "totalGainAnalogInDoubleSpinBox", 1,
                                                         QStringLiteral(" dB"));
    // Qt's default range of 0 to 99.99 would clamp a negative gain to 0.
    totalGainAnalogInDoubleSpinBox->setRange(-999, 999);
    // The impedance is missing here because it can be typed for every amplifier. Of these four,
    // updateUi frees the first two for a user amplifier and the third for a user converter. The
    // casts give the list one element type.
    for (QDoubleSpinBox *b :
         {static_cast<QDoubleSpinBox *>(amplifierGainDoubleSpinBox), static_cast<QDoubleSpinBox *>(maximumPowerDoubleSpinBox),
          static_cast<QDoubleSpinBox *>(dacOutBox), totalGainAnalogInDoubleSpinBox})
        setReadOnly(b, true);

    QLabel *impedanceLabel = label(widget, "speakerImpedanceLabel", tr("Speaker Impedance"),
                                   speakerImpedanceDoubleSpinBox);
    impedanceLabel->setMinimumWidth(120);
    form->addRow(impedanceLabel, speakerImpedanceDoubleSpinBox);
    form->addRow(label(widget, "amplifierGainLabel", tr("Amplifier Gain"), amplifierGainDoubleSpinBox),
                 amplifierGainDoubleSpinBox);
    form->addRow(label(widget, "maximumPowerLabel", tr("Power"), maximumPowerDoubleSpinBox),
                 maximumPowerDoubleSpinBox);
    form->addRow(label(widget, "preampVoltageLabel", tr("DAC out (effective)")), dacOutBox);
    form->addRow(label(widget, "totalGainAnalogInLabel", tr("Total Gain (from analog in)")),
                 totalGainAnalogInDoubleSpinBox);
    layout->addWidget(widget);
    layout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));

    limiterTypeSelector = new CautiousComboBox(editor);
    limiterTypeSelector->setObjectName(QStringLiteral("limiterTypeSelector"));
    // The position in this list is the stored limiter type: 0 Simple, 1 2 Band, 2 Custom, 3 Off.
    // updateUi selects by that number and onLimiterTypeChanged writes it, so reordering the
    // entries would change the meaning of stored presets.
    limiterTypeSelector->addItems({tr("Simple"), tr("2 Band"), tr("Custom"), tr("Off")});
    // Matches the "LF Limiter Band" titles given to the groups below. updateUi changes the titles
    // only by way of a changed index, so the two have to start out in agreement.
    limiterTypeSelector->setCurrentIndex(2);
    layout->addWidget(limiterTypeSelector);

    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    userControllableBox = new QCheckBox(tr("User Controllable Limiter"), editor);
    userControllableBox->setObjectName(QStringLiteral("userControllableBox"));
    controllerWarning = new QLabel(editor);
    controllerWarning->setObjectName(QStringLiteral("controllerWarning"));
    controllerWarning->setPixmap(QPixmap(QStringLiteral(":/resources/warning_16x14.png")));
    controllerWarning->setToolTip(tr("Setting has no effect unless\noutput is user controllable, too"));
    row->addWidget(userControllableBox);
    row->addWidget(controllerWarning);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(row);
    layout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));

    peakLFGroup = group<PeakLimiterEditor>(editor, "peakLFGroup", tr("Peak (LF Limiter Band)"));
    peakHFGroup = group<PeakLimiterEditor>(editor, "peakHFGroup", tr("Peak (HF Limiter Band)"));
    rmsLFGroup = group<RmsLimiterEditor>(editor, "rmsLFGroup", tr("RMS (LF Limiter Band)"));
    rmsHFGroup = group<RmsLimiterEditor>(editor, "rmsHFGroup", tr("RMS (HF Limiter Band)"));
    for (BandLimiterEditor *band : bandEditors())
        layout->addWidget(band);
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // Before the editor's own connections, so a new impedance reaches the band editors first.
    for (BandLimiterEditor *band : bandEditors()) {
        // These links do not look at m_updating: the band editors also follow values that are only
        // being shown.
        QObject::connect(maximumPowerDoubleSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), band,
                         &BandLimiterEditor::setRecommendedMaximumThreshold);
        QObject::connect(speakerImpedanceDoubleSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), band,
                         &BandLimiterEditor::setImpedance);
    }
}

// The characteristic and the preset are used, not owned, and have to outlive the editor. The boxes
// hold no preset values until reload is called.
LimiterEditor::LimiterEditor(const AmplifierCharacteristic *characteristic, DevicePreset *preset, int output,
                             QWidget *parent)
    : QWidget(parent)
{
    qDebug() << "Building LimiterEditor for output" << output << "...";
    m_form = std::make_unique<Form>(this);
    m_preset = preset;
    m_outputAddress = outputAddress(output);
    m_characteristic = characteristic;
    m_connector = new UiPresetConnector(preset);
    // The band editors get the preset here, but their addresses only in reload.
    for (BandLimiterEditor *band : m_form->bandEditors())
        band->init(preset);
    // Set before connectUiElements, which registers the check box by its tag alone, without the
    // path of the output.
    m_connector->setBaseAddr(m_outputAddress);
    connectUiElements();
    qDebug() << "done.";
}

LimiterEditor::~LimiterEditor()
{
    // If the connector has been deleted already, the QPointer is null and delete does nothing.
    delete m_connector;
}

void LimiterEditor::connectUiElements()
{
    qDebug() << "adding box to upc...";
    // A full address, captured by value below, because the checker can run long after this method
    // has returned.
    const TreeItemAddress limiterType = m_outputAddress.child(LimiterType);
    m_connector->addBoxWithChecker(
        m_form->userControllableBox, TreeItemAddress {LimiterConfigurable},
        [limiterType](const UiPresetConnector::PresetProxy &p) {
            // Only type 0, Simple, can offer the control to the end user; types 1 to 3 hide the
            // box whatever its item holds.
            if (p.read(limiterType).toInt() != 0)
                return UiPresetConnector::Hidden;
            return p.hasAddressDescripton(p.myAddress()) ? UiPresetConnector::Enabled : UiPresetConnector::Hidden;
        });

    qDebug() << "connecting signals...";
    connect(m_preset, &DevicePreset::valueChanged, this, &LimiterEditor::onValueChange);
    connect(m_form->speakerImpedanceDoubleSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &LimiterEditor::onImpedanceChanged);
    connect(m_form->limiterTypeSelector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &LimiterEditor::onLimiterTypeChanged);
    connect(m_form->amplifierGainDoubleSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &LimiterEditor::onAmplifierGainChanged);
    connect(m_form->maximumPowerDoubleSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &LimiterEditor::onMaximumPowerChanged);
    connect(m_form->dacOutBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &LimiterEditor::onPreampVoltageChanged);
}

void LimiterEditor::reload()
{
    const TreeItemAddress &o = m_outputAddress;
    // The description decides between two layouts. With band limiters, index 0 feeds the LF groups
    // and index 1 the HF groups. Otherwise the output has one peak and one RMS limiter, which use
    // the LF groups while the HF groups are hidden.
    if (m_preset->presetDescription()->hasAddress(o.child(BandPeaklimiter, 0))) {
        m_form->peakLFGroup->setAddr(o.child(BandPeaklimiter, 0));
        m_form->peakHFGroup->setAddr(o.child(BandPeaklimiter, 1));
        m_form->rmsLFGroup->setAddr(o.child(BandRmslimiter, 0));
        m_form->rmsHFGroup->setAddr(o.child(BandRmslimiter, 1));
    } else {
        m_form->peakLFGroup->setAddr(o.child(Peaklimiter, 0));
        m_form->rmsLFGroup->setAddr(o.child(Rmslimiter, 0));
        m_form->peakHFGroup->hide();
        m_form->rmsHFGroup->hide();
    }
    // Last, so that the band editors have their addresses when updateUi hands them impedance and
    // power.
    updateUi();
}

// Ready means that the preset has the output and that its position is one the characteristic
// covers. With nOutputs() at 4, position 3 passes and 4 fails; a user amplifier accepts every
// position from 0 up. A negative position fails for both.
bool LimiterEditor::isReady() const
{
    if (!m_preset->hasAddress(m_outputAddress))
        return false;
    const int position = Zub::realOutputPosition(m_preset, m_outputAddress);
    return position >= 0 && (position < m_characteristic->nOutputs() || m_characteristic->isUserAmp());
}

void LimiterEditor::updateUi()
{
    if (!isReady())
        return;
    m_connector->updateUiFromPreset();
    const TreeItemAddress limiterTypeAddress = m_outputAddress.child(LimiterType);
    const bool hasLimiterType = m_preset->hasAddress(limiterTypeAddress);
    // An output without the item is shown as type 0, Simple, with the selector disabled.
    const int limiterType = hasLimiterType ? m_preset->readValue(limiterTypeAddress).toInt() : 0;

    // Filling the widgets emits the same signals as typing does, and without the flag each shown
    // value would be written back. The rollback restores the previous state on every way out,
    // exceptions included.
    QScopedValueRollback<bool> updating(m_updating, true);
    m_form->limiterTypeSelector->setEnabled(hasLimiterType);
    m_form->limiterTypeSelector->setCurrentIndex(limiterType);
    setAmpElementsReadOnly(!m_characteristic->isUserAmp());
    setDacElementsReadOnly(!m_characteristic->isUserDac());
    loadAmplifierBox(Extgain, m_form->amplifierGainDoubleSpinBox);
    loadAmplifierBox(Maxw, m_form->maximumPowerDoubleSpinBox);
    updateDacOut();
    updateTotalGain();
    updateControllerWarning();

    QDoubleSpinBox *impedanceBox = m_form->speakerImpedanceDoubleSpinBox;
    const TreeItemDescription *impedanceDescription = m_preset->itemDescriptionByTag(Impedance);
    // The range comes before the value, since setValue clamps to the range in force. With a
    // minimum of 2.0, a stored 1.5 is shown as 2.0, while m_updating keeps the preset at 1.5. The
    // new range can also move the old value and emit valueChanged, which the flag covers too.
    impedanceBox->setRange(m_characteristic->minImpedance(Zub::realOutputPosition(m_preset, m_outputAddress)),
                           impedanceDescription ? impedanceDescription->max() : 655.0);
    const TreeItemAddress impedance = m_outputAddress.child(Impedance);
    if (m_preset->hasAddress(impedance))
        impedanceBox->setValue(m_preset->readValue(impedance).toDouble());
    // The band editors compute with the shown impedance and power even when the boxes kept their values.
    for (BandLimiterEditor *band : m_form->bandEditors()) {
        band->setImpedance(impedanceBox->value());
        band->setRecommendedMaximumThreshold(m_form->maximumPowerDoubleSpinBox->value());
    }
}

void LimiterEditor::loadAmplifierBox(const QString &tag, QDoubleSpinBox *box)
{
    const TreeItemAddress address = m_outputAddress.child(tag);
    const TreeItem *item = m_preset->hasAddress(address) ? m_preset->itemForAddress(address) : nullptr;
    // Enabled says whether the output has the item, read-only whether the user may type; the two
    // are set independently.
    box->setEnabled(item != nullptr);
    if (item) {
        showUnit(box);
        ModelGui::updateDoubleSpinBoxFromItem(item, box);
    }
    else
        showNoValue(box);
}

// Asks the characteristic again for everything it decides, such as which boxes are read-only and
// the lowest impedance. The band editors keep the addresses from reload.
void LimiterEditor::onDeviceTypeChange()
{
    updateUi();
}

void LimiterEditor::updateDacOut()
{
    // Needed for calls from outside updateUi. Within updateUi the flag is already true and the
    // rollback restores true, so the rest of that method stays guarded.
    QScopedValueRollback<bool> updating(m_updating, true);
    try {
        // Read before the box is touched: if this throws, the handler blanks and disables the box
        // instead of leaving an outdated level on show.
        const double level = Zub::readDacOut_dBu(m_preset, m_outputAddress);
        showUnit(m_form->dacOutBox);
        showStoredValue(m_form->dacOutBox, level);
        m_form->dacOutBox->setEnabled(true);
    } catch (const std::exception &e) {
        qWarning() << "No converter level for" << m_outputAddress.toString() << ":" << e.what();
        m_form->dacOutBox->setEnabled(false);
        showNoValue(m_form->dacOutBox);
    }
}

void LimiterEditor::updateTotalGain()
{
    try {
        const double gain = Zub::totalGain_dB(m_preset, m_outputAddress);
        showUnit(m_form->totalGainAnalogInDoubleSpinBox);
        // Needs no m_updating, as no slot listens to this box. Setting the value also brings back
        // the text of a box that was blanked earlier.
        m_form->totalGainAnalogInDoubleSpinBox->setValue(gain);
    } catch (const std::exception &e) {
        qWarning() << "No total gain for" << m_outputAddress.toString() << ":" << e.what();
        showNoValue(m_form->totalGainAnalogInDoubleSpinBox);
    }
}

void LimiterEditor::updateControllerWarning()
{
    // The warning appears when the limiter is marked configurable but IsSpecial, the flag tested
    // here for the tooltip's condition, is not set. Either one falls back to false, so without
    // LimiterConfigurable there is no warning.
    m_form->controllerWarning->setVisible(
        readBoolOrDefault(m_preset, m_outputAddress.child(LimiterConfigurable), false)
        && !readBoolOrDefault(m_preset, m_outputAddress.child(IsSpecial), false));
}

void LimiterEditor::updateMaxWValue()
{
    if (m_characteristic->isUserAmp())
        return;
    // Takes the impedance from the preset, not from the box, so a new one has to be stored before
    // this method is called.
    const double impedance = m_preset->readValue(m_outputAddress.child(Impedance)).toDouble();
    const double power = m_characteristic->power(Zub::realOutputPosition(m_preset, m_outputAddress), impedance);
    writeValue(Maxw, power);
    // The exact power is stored above. Unguarded, setValue would make onMaximumPowerChanged store
    // it again from a box without decimals: 312.6 W would end up as 313.
    QScopedValueRollback<bool> updating(m_updating, true);
    m_form->maximumPowerDoubleSpinBox->setValue(power);
}

void LimiterEditor::setAmpElementsReadOnly(bool readOnly)
{
    setReadOnly(m_form->amplifierGainDoubleSpinBox, readOnly);
    setReadOnly(m_form->maximumPowerDoubleSpinBox, readOnly);
}

void LimiterEditor::setDacElementsReadOnly(bool readOnly)
{
    setReadOnly(m_form->dacOutBox, readOnly);
}

void LimiterEditor::writeValue(const QString &tag, const QVariant &value)
{
    const TreeItemAddress address = m_outputAddress.child(tag);
    try {
        if (m_preset->hasAddress(address))
            m_preset->writeValue(address, value);
    } catch (const std::exception &e) {
        // A failed write is logged and goes no further, because the callers run inside slots and
        // an exception must not pass through Qt's signal delivery.
        qWarning() << "Cannot write" << address.toString() << ":" << e.what();
    }
}

// Receives changes from the whole preset. The Virtual item of any output is handled first, since
// it can concern this output although it lies outside its address; after that only items below
// this output count.
void LimiterEditor::onValueChange(const TreeItemAddress &address)
{
    // An output turned real or virtual moves this one to another position of the amplifier, with other loads and
    // power; an output just turned real was never loaded.
    if (address.lastTag() == Virtual && address.parent() == outputAddress(address.positionOf(Output))) {
        updateUi();
        return;
    }
    if (!address.isDescendantOf(m_outputAddress) || !isReady())
        return;
    const QString &tag = address.lastTag();
    {
        // Showing a value that changed elsewhere writes nothing back.
        QScopedValueRollback<bool> updating(m_updating, true);
        if (tag == Maxw)
            showStoredValue(m_form->maximumPowerDoubleSpinBox, m_preset->readValue(address).toDouble());
        else if (tag == Extgain)
            showStoredValue(m_form->amplifierGainDoubleSpinBox, m_preset->readValue(address).toDouble());
        else if (tag == Maxv)
            updateDacOut();
        else if (tag == LimiterConfigurable || tag == IsSpecial)
            updateControllerWarning();
    }
    // Both the converter's voltage and the amplifier's gain call for a new total, whichever box or
    // item the change came from.
    if (tag == Maxv || tag == Extgain)
        updateTotalGain();
}

void LimiterEditor::onImpedanceChanged(double val)
{
    // Only the writing is skipped; the band editors have received the value through their own
    // connections.
    if (m_updating)
        return;
    // Stored first, because updateMaxWValue reads it back. In the other order, a change from 8 to
    // 4 ohms would store the power for 8 ohms.
    writeValue(Impedance, val);
    updateMaxWValue();
}

void LimiterEditor::onLimiterTypeChanged(int limiterType)
{
    // Writing the type adapts the band limiters and the user's limiter control to it: a type only shown must leave
    // the preset as stored.
    if (!m_updating)
        writeValue(LimiterType, limiterType);
    // The titles follow the type even when it is only being shown. Type 3, Off, matches neither
    // branch and leaves them as they were.
    if (limiterType == 1 || limiterType == 2) {
        m_form->peakLFGroup->setTitle(tr("Peak (LF Limiter Band)"));
        m_form->rmsLFGroup->setTitle(tr("RMS (LF Limiter Band)"));
    } else if (limiterType == 0) {
        m_form->peakLFGroup->setTitle(tr("Peak"));
        m_form->rmsLFGroup->setTitle(tr("RMS"));
    }
}

void LimiterEditor::onMaximumPowerChanged(double val)
{
    // valueChanged does not tell typing from setValue; the flag does.
    if (!m_updating)
        writeValue(Maxw, val);
}

void LimiterEditor::onAmplifierGainChanged(double val)
{
    if (!m_updating)
        writeValue(Extgain, val);
}

void LimiterEditor::onPreampVoltageChanged(double val)
{
    // The updateDacOut call at the end sets the box under the flag, so its signal stops here
    // instead of starting another write.
    if (m_updating)
        return;
    // A failed write does not end the slot: updateDacOut still runs and puts the box back in line
    // with the preset.
    try {
        Zub::writeDacOut(m_preset, m_outputAddress, val);
    } catch (const std::exception &e) {
        qWarning() << "Cannot write the converter level of" << m_outputAddress.toString() << ":" << e.what();
    }
    // A level above the highest voltage stores that voltage, which may be stored already and then announces no
    // change: the box shows the level the amplifier gets, not the one typed. A box showing it keeps its entry.
    updateDacOut();
}
