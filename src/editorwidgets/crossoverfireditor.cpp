/*
 * Edits the crossover FIR filter of one output, fixed at construction. The form class creates and
 * arranges the widgets; the constructor then gives the order lists and the equalizer their models,
 * and connectUiElements() ties the boxes to entries below the output's crossover-fir address, most
 * of them with a rule attached. The widgets get their starting values before they are bound, so
 * these do not reach the preset. reload() brings the help texts and then the values up to date.
 * The two order conversions at namespace level also serve the crossover control.
 */
#include "editorwidgets/crossoverfireditor.h"

#include "editorwidgets/crossoverfirstaterules.h"
#include "editorwidgets/eqeditor.h"
#include "editorwidgets/ewhelpers.h"
#include "modelgui/cautiouscombobox.h"
#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/cautiousspinbox.h"
#include "modelgui/developereqtablemodel.h"
#include "modelgui/filterordermodel.h"
#include "modelgui/uipresetconnector.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "presetlogic/amplifiercharacteristic.h"
#include "presetlogic/zubpresetcontext.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The form class is no QObject and has no tr() of its own. Naming the editor's class as context
// lets texts that appear both here and in the editor's tr() calls share one translation.
QString translate(const char *text)
{
    return QCoreApplication::translate("CrossoverFirEditor", text);
}

} // namespace

// Plain pointers to the form's widgets, which belong to the group box through Qt's parent
// relation. They are public because the editor binds them one by one.
class Ui_CrossoverFirEditor
{
public:
    void setupUi(QGroupBox *editor)
    {
        if (editor->objectName().isEmpty())
            editor->setObjectName(QStringLiteral("CrossoverFirEditor"));
        editor->resize(400, 592);
        // The group's own check mark is later bound to the filter's active flag. Qt disables the
        // children of a checkable group box while it is unchecked.
        editor->setCheckable(true);
        verticalLayout = new QVBoxLayout(editor);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        // Holds the group to the layout's maximum size, so the height limit of the equalizer below
        // counts towards the group's limit too.
        verticalLayout->setSizeConstraint(QLayout::SetMaximumSize);
        formLayout_2 = new QFormLayout();
        formLayout_2->setObjectName(QStringLiteral("formLayout_2"));
        verticalLayout->addLayout(formLayout_2);

        // Named after the preset's flag but worded the other way round: the row reads "Low
        // Cut-Off", and connectUiElements() negates the value between box and preset.
        lowPassOnlyLabel = label(editor, "lowPassOnlyLabel");
        // A form layout shares one label column among its rows, so this width holds for all of
        // them.
        lowPassOnlyLabel->setMinimumWidth(180);
        lowCutOffCheckBox = EWHelpers::named(new QCheckBox(editor), "lowCutOffCheckBox");
        lowCutOffFrequencyLabel = label(editor, "lowCutOffFrequencyLabel");
        lowCutOffFrequencyDoubleSpinBox = frequencyBox(editor, "lowCutOffFrequencyDoubleSpinBox", 20, 20000);
        lowCutOffCharacteristicLabel = label(editor, "lowCutOffCharacteristicLabel");
        lowCutOffCharacteristicComboBox = EWHelpers::named(new CautiousComboBox(editor), "lowCutOffCharacteristicComboBox");
        lowCutOffOrderLabel = label(editor, "lowCutOffOrderLabel");
        lowCutOffOrderComboBox = EWHelpers::named(new CautiousComboBox(editor), "lowCutOffOrderComboBox");
        highCutOffFrequencyLabel = label(editor, "highCutOffFrequencyLabel");
        highCutOffFrequencyDoubleSpinBox = frequencyBox(editor, "highCutOffFrequencyDoubleSpinBox", 50, 25000);
        // Needs the range set before it: a double spin box starts with a maximum of 99.99 and
        // would cut 5000 down to that. The target SPL of 100 below depends on the same order.
        highCutOffFrequencyDoubleSpinBox->setValue(5000);
        highCutOffCharacteristicLabel = label(editor, "highCutOffCharacteristicLabel");
        highCutOffCharacteristicComboBox = EWHelpers::named(new CautiousComboBox(editor), "highCutOffCharacteristicComboBox");
        highCutOffOrderLabel = label(editor, "highCutOffOrderLabel");
        highCutOffOrderComboBox = EWHelpers::named(new CautiousComboBox(editor), "highCutOffOrderComboBox");
        allowLatencyLabel = label(editor, "allowLatencyLabel");
        allowLatencyDoubleSpinBox = EWHelpers::named(new CautiousDoubleSpinBox(editor), "allowLatencyDoubleSpinBox");
        allowLatencyDoubleSpinBox->setKeyboardTracking(false);
        allowLatencyDoubleSpinBox->setDecimals(1);
        // The arrows move by whole milliseconds, while one decimal lets 2.5 be typed.
        // connectUiElements() later calls initBoxRange() on this box.
        allowLatencyDoubleSpinBox->setRange(0, 10);
        allowLatencyDoubleSpinBox->setSingleStep(1);
        equalizeMeasurementLabel = label(editor, "equalizeMeasurementLabel");
        equalizeMeasurementCheckBox = EWHelpers::named(new QCheckBox(editor), "equalizeMeasurementCheckBox");
        equalizeMeasurementCheckBox->setChecked(true);
        equalizeMeasurementCheckBox->setMinimumHeight(20);
        irWindowingLabel = label(editor, "irWindowingLabel");
        irWindowingCheckBox = EWHelpers::named(new QCheckBox(editor), "irWindowingCheckBox");
        irWindowingCheckBox->setMinimumHeight(20);
        irWindowingCheckBox->setSizePolicy(QSizePolicy::Minimum, irWindowingCheckBox->sizePolicy().verticalPolicy());
        useOptimizerLabel = label(editor, "useOptimizerLabel");
        useOptimizerCheckBox = EWHelpers::named(new QCheckBox(editor), "useOptimizerCheckBox");
        useOptimizerCheckBox->setMinimumHeight(20);
        sourceCurveSmoothingBandwidthLabel = label(editor, "sourceCurveSmoothingBandwidthLabel");
        smoothingBandwidthBox = EWHelpers::named(new CautiousSpinBox(editor), "smoothingBandwidthBox");
        smoothingBandwidthBox->setKeyboardTracking(false);
        // The number is the divisor of an octave: 3 is shown as "1 / 3 octave", so a larger number
        // means a narrower band.
        smoothingBandwidthBox->setRange(1, 12);
        smoothingBandwidthBox->setValue(5);
        tapsLabel = label(editor, "tapsLabel");
        tapsBox = EWHelpers::named(new CautiousSpinBox(editor), "tapsBox");
        tapsBox->setKeyboardTracking(false);
        // From 128 the arrows run through the multiples of 128 up to 2048. connectUiElements()
        // does not call initBoxRange() for this box, though it does for the other number boxes.
        tapsBox->setRange(128, 2048);
        tapsBox->setSingleStep(128);
        targetSPLLabel = label(editor, "targetSPLLabel");
        targetSPLBox = EWHelpers::named(new CautiousDoubleSpinBox(editor), "targetSPLBox");
        targetSPLBox->setKeyboardTracking(false);
        targetSPLBox->setDecimals(1);
        targetSPLBox->setRange(0, 200);
        targetSPLBox->setValue(100);

        // The position in this list is the row in the form, and the loop below picks out two rows
        // by number.
        const QList<QPair<QLabel *, QWidget *>> rows {
            {lowPassOnlyLabel, lowCutOffCheckBox},
            {lowCutOffFrequencyLabel, lowCutOffFrequencyDoubleSpinBox},
            {lowCutOffCharacteristicLabel, lowCutOffCharacteristicComboBox},
            {lowCutOffOrderLabel, lowCutOffOrderComboBox},
            {highCutOffFrequencyLabel, highCutOffFrequencyDoubleSpinBox},
            {highCutOffCharacteristicLabel, highCutOffCharacteristicComboBox},
            {highCutOffOrderLabel, highCutOffOrderComboBox},
            {allowLatencyLabel, allowLatencyDoubleSpinBox},
            {equalizeMeasurementLabel, equalizeMeasurementCheckBox},
            {irWindowingLabel, irWindowingCheckBox},
            {useOptimizerLabel, useOptimizerCheckBox},
            {sourceCurveSmoothingBandwidthLabel, smoothingBandwidthBox},
            {tapsLabel, tapsBox},
            {targetSPLLabel, targetSPLBox},
        };
        for (int row = 0; row < rows.size(); ++row) {
            formLayout_2->setWidget(row, QFormLayout::LabelRole, rows.at(row).first);
            formLayout_2->setWidget(row, QFormLayout::FieldRole, rows.at(row).second);
            // Rows 9 and 10, IR windowing and the optimizer, get no buddy. The numbers count from
            // 0 in the list above, so they must be adjusted when a row is added or removed before
            // them.
            if (row != 9 && row != 10)
                rows.at(row).first->setBuddy(rows.at(row).second);
        }

        // Only created and sized here; it has no preset or table model until the constructor calls
        // its init().
        eqEditor = EWHelpers::named(new EqEditor(editor), "eqEditor");
        eqEditor->setMinimumHeight(200);
        eqEditor->setMaximumHeight(350);
        verticalLayout->addWidget(eqEditor);

        // Each call puts the second widget straight after the first, so the pairs have to run from
        // front to back, each starting where the last one ended. A new box needs a place in the
        // chain as well as in the rows above.
        QWidget::setTabOrder(lowCutOffCheckBox, lowCutOffFrequencyDoubleSpinBox);
        QWidget::setTabOrder(lowCutOffFrequencyDoubleSpinBox, lowCutOffCharacteristicComboBox);
        QWidget::setTabOrder(lowCutOffCharacteristicComboBox, lowCutOffOrderComboBox);
        QWidget::setTabOrder(lowCutOffOrderComboBox, highCutOffFrequencyDoubleSpinBox);
        QWidget::setTabOrder(highCutOffFrequencyDoubleSpinBox, highCutOffCharacteristicComboBox);
        QWidget::setTabOrder(highCutOffCharacteristicComboBox, highCutOffOrderComboBox);
        QWidget::setTabOrder(highCutOffOrderComboBox, allowLatencyDoubleSpinBox);
        QWidget::setTabOrder(allowLatencyDoubleSpinBox, equalizeMeasurementCheckBox);
        QWidget::setTabOrder(equalizeMeasurementCheckBox, irWindowingCheckBox);
        QWidget::setTabOrder(irWindowingCheckBox, useOptimizerCheckBox);
        QWidget::setTabOrder(useOptimizerCheckBox, smoothingBandwidthBox);
        QWidget::setTabOrder(smoothingBandwidthBox, tapsBox);
        QWidget::setTabOrder(tapsBox, targetSPLBox);

        retranslateUi(editor);
    }

    // The latency and target SPL texts set here are starting texts; updateHelpTexts() replaces
    // them on each reload(), so a change of wording has to be made there too.
    void retranslateUi(QGroupBox *editor)
    {
        editor->setTitle(translate("FIR Filter"));
        lowPassOnlyLabel->setText(translate("Low Cut-Off"));
        lowCutOffFrequencyLabel->setText(translate("Low Cut-Off Frequency"));
        lowCutOffFrequencyDoubleSpinBox->setSuffix(translate(" Hz"));
        lowCutOffCharacteristicLabel->setText(translate("Low Cut-Off Characteristic"));
        lowCutOffOrderLabel->setText(translate("Low Cut-Off Order"));
        highCutOffFrequencyLabel->setText(translate("High Cut-Off Frequency"));
        highCutOffFrequencyDoubleSpinBox->setSuffix(translate(" Hz"));
        highCutOffCharacteristicLabel->setText(translate("High Cut-Off Characteristic"));
        highCutOffOrderLabel->setText(translate("High Cut-Off Order"));
        for (QComboBox *box : {lowCutOffCharacteristicComboBox, highCutOffCharacteristicComboBox}) {
            // Clearing drops the selection, so the lists are filled before the boxes are bound.
            // Both boxes are bound without a transformation, so the two lists need the same
            // entries in the same order.
            box->clear();
            box->addItems({translate("Critical"), translate("Bessel"), translate("Butterworth"),
                           translate("Linkwitz-Riley")});
        }
        allowLatencyLabel->setToolTip(translate("Target Latency (excluding 2.54 ms system latency from Analog In)"));
        allowLatencyLabel->setText(translate("Target Latency (w/o 2.54 ms system)"));
        allowLatencyDoubleSpinBox->setToolTip(translate("+ 2.54 ms system latency"));
        allowLatencyDoubleSpinBox->setSuffix(translate(" ms"));
        equalizeMeasurementLabel->setText(translate("Equalize Measurement"));
        irWindowingLabel->setText(translate("IR Windowing"));
        // Qt wraps a tool tip written as rich text; as plain text this sentence would stay on one
        // line.
        useOptimizerLabel->setToolTip(
            translate("<html><head/><body><p>The optimizer may in some cases improve results, at the cost of "
                      "increased computation time.</p></body></html>"));
        useOptimizerLabel->setText(translate("Use Optimizer"));
        sourceCurveSmoothingBandwidthLabel->setText(translate("Source Curve Smoothing Bandwidth"));
        smoothingBandwidthBox->setPrefix(translate("1 / "));
        smoothingBandwidthBox->setSuffix(translate(" octave"));
        tapsLabel->setText(translate("Taps"));
        targetSPLLabel->setToolTip(translate("Target SPL @ 0 dBu analog in / -22,9 dBFS digital in"));
        targetSPLLabel->setWhatsThis(translate("<html><head/><body><p>Target SPL at 0 dBu analog input level, or "
                                               "-22,88 dBFS digital input level.</p></body></html>"));
        targetSPLLabel->setText(translate("Target SPL (@ 0 dBu analog)"));
        targetSPLBox->setSuffix(translate(" dB"));
    }

    QVBoxLayout *verticalLayout = nullptr;
    QFormLayout *formLayout_2 = nullptr;
    QLabel *lowPassOnlyLabel = nullptr;
    QCheckBox *lowCutOffCheckBox = nullptr;
    QLabel *lowCutOffFrequencyLabel = nullptr;
    CautiousDoubleSpinBox *lowCutOffFrequencyDoubleSpinBox = nullptr;
    QLabel *lowCutOffCharacteristicLabel = nullptr;
    CautiousComboBox *lowCutOffCharacteristicComboBox = nullptr;
    QLabel *lowCutOffOrderLabel = nullptr;
    CautiousComboBox *lowCutOffOrderComboBox = nullptr;
    QLabel *highCutOffFrequencyLabel = nullptr;
    CautiousDoubleSpinBox *highCutOffFrequencyDoubleSpinBox = nullptr;
    QLabel *highCutOffCharacteristicLabel = nullptr;
    CautiousComboBox *highCutOffCharacteristicComboBox = nullptr;
    QLabel *highCutOffOrderLabel = nullptr;
    CautiousComboBox *highCutOffOrderComboBox = nullptr;
    QLabel *allowLatencyLabel = nullptr;
    CautiousDoubleSpinBox *allowLatencyDoubleSpinBox = nullptr;
    QLabel *equalizeMeasurementLabel = nullptr;
    QCheckBox *equalizeMeasurementCheckBox = nullptr;
    QLabel *irWindowingLabel = nullptr;
    QCheckBox *irWindowingCheckBox = nullptr;
    QLabel *useOptimizerLabel = nullptr;
    QCheckBox *useOptimizerCheckBox = nullptr;
    QLabel *sourceCurveSmoothingBandwidthLabel = nullptr;
    CautiousSpinBox *smoothingBandwidthBox = nullptr;
    QLabel *tapsLabel = nullptr;
    CautiousSpinBox *tapsBox = nullptr;
    QLabel *targetSPLLabel = nullptr;
    CautiousDoubleSpinBox *targetSPLBox = nullptr;
    EqEditor *eqEditor = nullptr;

private:
    static QLabel *label(QWidget *parent, const char *name) { return EWHelpers::named(new QLabel(parent), name); }

    static CautiousDoubleSpinBox *frequencyBox(QWidget *parent, const char *name, double min, double max)
    {
        auto *box = EWHelpers::named(new CautiousDoubleSpinBox(parent), name);
        box->setKeyboardTracking(false);
        // Set before the range, because a double spin box rounds its limits to the number of
        // decimals in force.
        box->setDecimals(0);
        box->setRange(min, max);
        box->setSingleStep(10);
        return box;
    }
};

namespace Zub {

// The order list counts from 0 and the preset from 1, so index 3 becomes order 4. This and
// orderPresetToUi() must stay exact inverses, or a value that is shown and written back would
// shift.
QVariant orderUiToPreset(const QVariant &index)
{
    return QVariant(index.toInt() + 1);
}

// Order 4 gives index 3. A value that cannot be read as a number counts as 0 and gives -1, which a
// combo box takes as no selection.
QVariant orderPresetToUi(const QVariant &order)
{
    return QVariant(order.toInt() - 1);
}

} // namespace Zub

CrossoverFirEditor::CrossoverFirEditor(const MeasurementListModel *measurements, DevicePreset *preset, int output,
                                       QWidget *parent)
    : QGroupBox(parent)
    , m_form(std::make_unique<Ui_CrossoverFirEditor>())
    , m_connector(new UiPresetConnector(preset))
    , m_measurements(measurements)
    , m_preset(preset)
    , m_crossoverAddress(outputAddress(output).child(TuvTags::CrossoverFir))
{
    // Comes first, because everything below uses widgets that are created here.
    m_form->setupUi(this);
    const TreeItemAddress characteristic = m_crossoverAddress.child(TuvTags::Characteristic);
    // Each order list watches the characteristic of its own edge: the first entry for the low
    // cut-off, the second for the high one. The crossover control gives its single list the edges
    // of two outputs instead.
    m_form->lowCutOffOrderComboBox->setModel(
        new FilterOrderModel(preset, TreeItemBatchAddress {characteristic}, this));
    m_form->highCutOffOrderComboBox->setModel(
        new FilterOrderModel(preset, TreeItemBatchAddress {m_crossoverAddress.child(TuvTags::Characteristic, 1)}, this));
    m_form->eqEditor->init(preset, new DeveloperEqTableModel(this), tr("Target Response EQ"), m_crossoverAddress,
                           false);
    // The six column shares add up to 1: 0.09 + 0.3 + 0.22 + 0.15 + 0.15 + 0.09.
    m_form->eqEditor->setColumnWidths({0.09, 0.3, 0.22, 0.15, 0.15, 0.09});
    // Set before the boxes are bound, as their addresses are relative to it.
    m_connector->setBaseAddr(m_crossoverAddress);
    connectUiElements();
}

// Defined after the form class, which the unique_ptr needs in full to delete it.
CrossoverFirEditor::~CrossoverFirEditor() = default;

void CrossoverFirEditor::reload()
{
    // The wording depends on the preset's type and amplifier characteristic, so it is worked out
    // anew together with the values.
    updateHelpTexts();
    m_connector->updateUiFromPreset();
}

void CrossoverFirEditor::connectUiElements()
{
    using namespace CrossoverFirStateRules;
    Ui_CrossoverFirEditor &f = *m_form;
    UiPresetConnector &c = *m_connector;
    const TreeItemAddress &fir = m_crossoverAddress;
    // Builds an address from an empty one, to be resolved against the connector's base. The rules,
    // by contrast, are given the full crossover-fir address. The index picks the edge: 0 for the
    // low cut-off, 1 for the high one.
    auto at = [](QLatin1String tag, int index = 0) { return TreeItemAddress().child(tag, index); };

    // Binds the group box itself, so its check mark carries the active flag.
    c.addBoxWithChecker(this, at(TuvTags::Active), groupRule());
    c.addBoxWithChecker(f.lowCutOffCheckBox, at(TuvTags::LowPassOnly), lowCutOffSwitchRule(fir));
    // The preset stores "low pass only" while the box offers a low cut-off, so a stored true shows
    // as unchecked and ticking the box writes false. Negation is its own inverse, so one function
    // serves both directions.
    const auto negate = [](const QVariant &value) { return QVariant(!value.toBool()); };
    c.setUiTransformationsForBox(f.lowCutOffCheckBox, negate, negate);
    // The last argument of the checker tells the edges apart: true goes with the low cut-off and
    // index 0, false with the high cut-off and index 1. The frequency, characteristic and order
    // pairs all follow this, so flag and index must be changed together.
    c.addBoxWithChecker(f.lowCutOffFrequencyDoubleSpinBox, at(TuvTags::Frequency),
                        makeXoSyncChecker(fir, TuvTags::FrequencyLocked, true));
    c.addBoxWithChecker(f.highCutOffFrequencyDoubleSpinBox, at(TuvTags::Frequency, 1),
                        makeXoSyncChecker(fir, TuvTags::FrequencyLocked, false));
    // Follows the binding, so the box already has its address. It takes the place of the limits
    // given in setupUi().
    c.initBoxRange(f.lowCutOffFrequencyDoubleSpinBox);
    c.initBoxRange(f.highCutOffFrequencyDoubleSpinBox);
    c.addBoxWithChecker(f.allowLatencyDoubleSpinBox, at(TuvTags::TargetDelay), targetLatencyRule(fir));
    c.initBoxRange(f.allowLatencyDoubleSpinBox);
    c.addBoxWithChecker(f.targetSPLBox, at(TuvTags::TargetSpl), targetSplRule(fir));
    c.initBoxRange(f.targetSPLBox);
    // A label has no value to bind and gets a rule alone. Here and for the latency the label uses
    // the general custom design rule, while its box has a rule of its own.
    c.addChecker(f.targetSPLLabel, customDesignRule(fir));
    c.addChecker(f.allowLatencyLabel, customDesignRule(fir));
    c.addBoxWithChecker(f.equalizeMeasurementCheckBox, at(TuvTags::EqualizeMeasurement), customDesignRule(fir));
    c.addBoxWithChecker(f.irWindowingCheckBox, at(TuvTags::IrWindowing), customDesignRule(fir));
    // Bound without a rule, like the taps below.
    c.addBox(f.useOptimizerCheckBox, at(TuvTags::UseOptimizer));
    c.addChecker(f.equalizeMeasurementLabel, customDesignRule(fir));
    c.addChecker(f.irWindowingLabel, customDesignRule(fir));
    c.addBoxWithChecker(f.smoothingBandwidthBox, at(TuvTags::SmoothingOctFraction), smoothingRule(fir));
    c.initBoxRange(f.smoothingBandwidthBox);
    // Box and label get the same rule, so the two follow the same conditions.
    c.addChecker(f.sourceCurveSmoothingBandwidthLabel, smoothingRule(fir));
    c.addBox(f.tapsBox, at(TuvTags::Taps));
    c.addBoxWithChecker(f.lowCutOffCharacteristicComboBox, at(TuvTags::Characteristic),
                        makeXoSyncChecker(fir, TuvTags::CharacteristicLocked, true));
    c.addBoxWithChecker(f.highCutOffCharacteristicComboBox, at(TuvTags::Characteristic, 1),
                        makeXoSyncChecker(fir, TuvTags::CharacteristicLocked, false));
    c.addBoxWithChecker(f.lowCutOffOrderComboBox, at(TuvTags::Order),
                        makeXoSyncChecker(fir, TuvTags::OrderLocked, true));
    c.addBoxWithChecker(f.highCutOffOrderComboBox, at(TuvTags::Order, 1),
                        makeXoSyncChecker(fir, TuvTags::OrderLocked, false));
    // Both order boxes hold a list index, so each needs the shift by one; without it order 4 would
    // select the fifth entry.
    for (QWidget *order : {f.lowCutOffOrderComboBox, f.highCutOffOrderComboBox})
        c.setUiTransformationsForBox(order, Zub::orderUiToPreset, Zub::orderPresetToUi);
}

void CrossoverFirEditor::updateHelpTexts()
{
    const TreeItemAddress characteristicAddress = ZubPresetContext::keyAddress(ZubPresetContext::Characteristic);
    // The value is also null when the entry holds some other type, so a missing and an unusable
    // characteristic both lead to the texts without a digital level. The pointer is used within
    // this call and not kept.
    const AmplifierCharacteristic *characteristic = m_preset->hasAddress(characteristicAddress)
        ? m_preset->readValue(characteristicAddress).value<const AmplifierCharacteristic *>()
        : nullptr;
    Ui_CrossoverFirEditor &f = *m_form;
    // The figure of 2.54 ms is shown for this preset type alone. Both branches set the same three
    // texts, so no wording of the former type is left after a change.
    if (m_preset->presetTypeId() == 6500) {
        f.allowLatencyLabel->setToolTip(tr("Target Latency (excluding 2.54 ms system latency from Analog In)"));
        f.allowLatencyLabel->setText(tr("Target Latency (w/o 2.54 ms system)"));
        f.allowLatencyDoubleSpinBox->setToolTip(tr("+ 2.54 ms system latency"));
    } else {
        f.allowLatencyLabel->setToolTip(tr("Target Latency (not including system latency)"));
        f.allowLatencyLabel->setText(tr("Target Latency"));
        f.allowLatencyDoubleSpinBox->setToolTip(tr("+ system latency"));
    }
    // Without a characteristic the digital input level is unknown, so only the analog reference is named; the help
    // names this amplifier's converter level, not one amplifier's for all.
    if (characteristic) {
        // The level is negated because 0 dBu lies that far below digital full scale: an
        // adcIn_dBu() of 22.88 reads -22.9 dBFS here, with one decimal, and -22.88 in the longer
        // help below, with two.
        f.targetSPLLabel->setToolTip(tr("Target SPL @ 0 dBu analog in / %1 dBFS digital in")
                                         .arg(-characteristic->adcIn_dBu(), 0, 'f', 1));
        f.targetSPLLabel->setWhatsThis(tr("<html><head/><body><p>Target SPL at 0 dBu analog input level, or %1 dBFS "
                                          "digital input level.</p></body></html>")
                                           .arg(0.0 - characteristic->adcIn_dBu(), 0, 'f', 2));
    } else {
        f.targetSPLLabel->setToolTip(tr("Target SPL @ 0 dBu analog in"));
        f.targetSPLLabel->setWhatsThis(
            tr("<html><head/><body><p>Target SPL at 0 dBu analog input level.</p></body></html>"));
    }
}
