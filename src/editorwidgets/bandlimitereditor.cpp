/*
 * Edits one peak or RMS limiter of an output. buildForm creates the widgets once, init supplies
 * the preset, and setAddr then binds the widgets to a limiter's address through a new connector.
 * The checkers given to that connector in bind decide from preset values whether a widget is
 * enabled, disabled or hidden. Time constant and release rate exist only in the RMS form, and bind
 * tests their pointers before using them.
 */
#include "editorwidgets/bandlimitereditor.h"

#include "editorwidgets/limiterhelper.h"
#include "editorwidgets/limiterthresholdcomponent.h"
#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/uipresetconnector.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"

#include <QCheckBox>
#include <QDebug>
#include <QFormLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

QLabel *label(QWidget *parent, const char *name, const QString &text, int minimumWidth = 0)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setMinimumWidth(minimumWidth);
    return l;
}

CautiousDoubleSpinBox *spinBox(QWidget *parent, const char *name, int decimals, const QString &suffix = QString())
{
    auto *box = new CautiousDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setDecimals(decimals);
    box->setSuffix(suffix);
    return box;
}

} // namespace

BandLimiterEditor::BandLimiterEditor(Kind kind, QWidget *parent)
    : QGroupBox(parent)
    , m_kind(kind)
{
    buildForm();
}

BandLimiterEditor::~BandLimiterEditor()
{
    // The connector is not a child of this editor, so it is deleted by hand, while the widgets it
    // is bound to still exist.
    delete m_connector;
}

void BandLimiterEditor::buildForm()
{
    const bool peak = m_kind == Kind::Peak;
    setObjectName(peak ? QStringLiteral("PeakLimiterEditor") : QStringLiteral("RmsLimiterEditor"));
    setTitle(QStringLiteral("GroupBox"));
    setFlat(true);
    setCheckable(true);
    setChecked(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_inactiveLabel = label(this, "inactiveLabel", tr("inactive"));
    QFont font = m_inactiveLabel->font();
    font.setPointSize(14);
    font.setBold(true);
    font.setWeight(75);
    m_inactiveLabel->setFont(font);
    m_inactiveLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_inactiveLabel);

    m_mainWidget = new QWidget(this);
    m_mainWidget->setObjectName(peak ? QStringLiteral("mainEditor") : QStringLiteral("widget"));
    if (peak)
        m_mainWidget->setMinimumWidth(20);
    layout->addWidget(m_mainWidget);
    auto *form = new QFormLayout(m_mainWidget);
    form->setObjectName(peak ? QStringLiteral("formLayout_2") : QStringLiteral("formLayout"));

    m_thresholdBox = new LimiterThresholdComponent(m_mainWidget);
    m_thresholdBox->setObjectName(QStringLiteral("thresholdBox"));
    if (peak)
        m_thresholdBox->setMaximumWidth(250);
    form->addRow(label(m_mainWidget, peak ? "peakThresholdLabel" : "rMSThresholdLabel", tr("Threshold"), 120),
                 m_thresholdBox);
    // Only row 0 exists so far, so the spacer takes row 1 and the later rows are appended below
    // it. With its fixed width it keeps the label column at 120 pixels even when labels are
    // hidden.
    form->setItem(1, QFormLayout::LabelRole, new QSpacerItem(120, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));

    if (!peak) {
        m_timeconstantBox = spinBox(m_mainWidget, "timeconstantDoubleSpinBox", 0, QStringLiteral(" s"));
        m_timeconstantBox->setRange(1, 65000);
        // A local is enough because this label never changes visibility by itself; the release
        // rate label is a member because bind hides it together with its box.
        QLabel *timeconstantLabel = label(m_mainWidget, "rMSTimeconstantLabel", tr("Timeconstant"));
        timeconstantLabel->setBuddy(m_timeconstantBox);
        form->addRow(timeconstantLabel, m_timeconstantBox);
        m_releaserateBox = spinBox(m_mainWidget, "releaserateDoubleSpinBox", 2, QStringLiteral(" dB/s"));
        m_releaserateBox->setMaximum(650);
        m_releaserateBox->setSingleStep(0.1);
        m_releaserateLabel = label(m_mainWidget, "releaserateLabel", tr("Releaserate"));
        m_releaserateLabel->setBuddy(m_releaserateBox);
        form->addRow(m_releaserateLabel, m_releaserateBox);
    }

    m_eqActiveLabel = label(m_mainWidget, "eqActiveLabel", tr("Band Cutoff Active"), 120);
    m_eqActiveCheckBox = new QCheckBox(m_mainWidget);
    m_eqActiveCheckBox->setObjectName(QStringLiteral("eqActiveCheckBox"));
    // Checked before the connections below are made, which agrees with the cutoff rows being
    // visible at the start.
    m_eqActiveCheckBox->setChecked(true);
    form->addRow(m_eqActiveLabel, m_eqActiveCheckBox);
    m_eqFrequencyLabel = label(m_mainWidget, "eqFrequencyLabel", tr("Band Cutoff Frequency"));
    m_eqFrequencyBox = spinBox(m_mainWidget, peak ? "eqFrequencyBox" : "eqFrequencyDoubleSpinBox", 0,
                               QStringLiteral(" Hz"));
    form->addRow(m_eqFrequencyLabel, m_eqFrequencyBox);
    m_eqQualityLabel = label(m_mainWidget, "eqQualityLabel", tr("Band Cutoff Quality"));
    m_eqQualityBox = spinBox(m_mainWidget, peak ? "eqQualityBox" : "eqQualityDoubleSpinBox", peak ? 2 : 1);
    form->addRow(m_eqQualityLabel, m_eqQualityBox);

    // Ticking the box shows or hides the cutoff rows directly, in addition to the checkers that
    // bind sets on the same four widgets. The casts give the list a single element type.
    for (QWidget *row : {static_cast<QWidget *>(m_eqFrequencyBox), static_cast<QWidget *>(m_eqFrequencyLabel),
                         static_cast<QWidget *>(m_eqQualityBox), static_cast<QWidget *>(m_eqQualityLabel)})
        connect(m_eqActiveCheckBox, &QCheckBox::toggled, row, &QWidget::setVisible);

    if (peak) {
        m_thresholdBox->voltageKind = 1;
        m_thresholdBox->updateVoltBox();
    } else {
        // The RMS group follows its own check at once; the peak group waits for its checkers.
        connect(this, &QGroupBox::toggled, m_inactiveLabel, &QWidget::setHidden);
        connect(this, &QGroupBox::toggled, m_mainWidget, &QWidget::setVisible);
        // The group was checked before these connections existed, so the label has to be hidden by
        // hand to match.
        m_inactiveLabel->hide();
    }
}

void BandLimiterEditor::init(DevicePreset *preset)
{
    m_preset = preset;
}

void BandLimiterEditor::setAddr(const TreeItemAddress &address)
{
    // init must come first. Without a preset the call only logs a warning and leaves the earlier
    // address and binding as they were.
    if (!m_preset) {
        qWarning() << "BandLimiterEditor::setAddr before init: not bound to" << address.toString();
        return;
    }
    m_address = address;
    // The old binding goes before the new address is tested, so an address the preset lacks leaves
    // the editor unbound instead of still editing the previous limiter.
    delete m_connector;
    if (!m_preset->hasAddress(address))
        return;
    m_connector = new UiPresetConnector(m_preset);
    m_connector->setBaseAddr(address);
    bind();
    // The peak editor takes the longer way because its threshold box needs the output's impedance
    // before the values are shown.
    if (m_kind == Kind::Peak)
        updateUiValuesFromPreset();
    else
        m_connector->updateUiFromPreset();
}

void BandLimiterEditor::bind()
{
    using namespace TuvTags;
    // The limiter's address lies below an output, and the limiter type is read from that output,
    // so all its bands follow the same type.
    const TreeItemAddress output = outputAddress(m_address.positionOf(TuvTags::Output));
    const TreeItemAddress limiterType = output.child(LimiterType);
    const int band = m_address.lastIndex();
    UiPresetConnector *c = m_connector;

    // Type 3 hides the group, type 2 makes it usable, and type 0 shows only the first band,
    // disabled: of three bands, band 0 is greyed out and bands 1 and 2 disappear. Other types
    // leave it visible but disabled. The lambda copies the address and the band because it is
    // called after bind has returned.
    c->addBoxWithChecker(this, TreeItemAddress {Active}, [limiterType, band](const UiPresetConnector::PresetProxy &p) {
        switch (p.read(limiterType).toInt()) {
        case 3:
            return UiPresetConnector::Hidden;
        case 2:
            return UiPresetConnector::Enabled;
        case 0:
            return band > 0 ? UiPresetConnector::Hidden : UiPresetConnector::Disabled;
        default:
            return UiPresetConnector::Disabled;
        }
    });
    // The box and its label get the same checker, so they appear and disappear together; the other
    // label pairs below follow the same pattern.
    c->addBoxWithChecker(m_eqActiveCheckBox, TreeItemAddress {Eq, Active}, LimiterHelper::eqChecker(limiterType));
    c->addChecker(m_eqActiveLabel, LimiterHelper::eqChecker(limiterType));
    if (m_releaserateBox) {
        const TreeItemAddress releaseRate = m_address.child(ReleaseRate);
        // A limiter without a valid release rate in the preset hides the whole row instead of
        // showing a meaningless number.
        const auto present = [releaseRate](const UiPresetConnector::PresetProxy &p) {
            return p.read(releaseRate).isValid() ? UiPresetConnector::Enabled : UiPresetConnector::Hidden;
        };
        c->addBoxWithChecker(m_releaserateBox, TreeItemAddress {ReleaseRate}, present);
        c->addChecker(m_releaserateLabel, present);
        c->initBoxRange(m_releaserateBox);
    }
    c->addChecker(m_mainWidget, LimiterHelper::widgetChecker(m_address));
    c->addChecker(m_inactiveLabel, LimiterHelper::inactiveLabelChecker(m_address));
    c->addBoxWithChecker(m_eqFrequencyBox, TreeItemAddress {Eq, Frequency}, LimiterHelper::eqElementChecker(m_address));
    c->initBoxRange(m_eqFrequencyBox);
    c->addChecker(m_eqFrequencyLabel, LimiterHelper::eqElementChecker(m_address));
    c->addBoxWithChecker(m_eqQualityBox, TreeItemAddress {Eq, Quality}, LimiterHelper::eqElementChecker(m_address));
    c->initBoxRange(m_eqQualityBox);
    c->addChecker(m_eqQualityLabel, LimiterHelper::eqElementChecker(m_address));
    // Bound without a checker of its own: the time constant is visible whenever the main widget
    // around it is.
    if (m_timeconstantBox) {
        c->addBox(m_timeconstantBox, TreeItemAddress {Timeconstant});
        c->initBoxRange(m_timeconstantBox);
    }
    c->addBox(m_thresholdBox, TreeItemAddress {Powerthreshold});
    c->initBoxRange(m_thresholdBox);
}

void BandLimiterEditor::updateUiValuesFromPreset()
{
    if (m_kind == Kind::Peak && m_preset) {
        // The impedance belongs to the output and not to the limiter, so the connector's base
        // address does not cover it and it is read here. It is set before the connector refreshes
        // the threshold; a preset without the value leaves the box's impedance unchanged.
        const TreeItemAddress impedance
            = outputAddress(m_address.positionOf(TuvTags::Output)).child(TuvTags::Impedance);
        if (m_preset->hasAddress(impedance))
            m_thresholdBox->setImpedance(m_preset->readValue(impedance).toDouble());
    }
    if (m_connector)
        m_connector->updateUiFromPreset();
}

void BandLimiterEditor::setImpedance(double impedance)
{
    m_thresholdBox->setImpedance(impedance);
}

void BandLimiterEditor::setRecommendedMaximumThreshold(double max_W)
{
    m_thresholdBox->setRecommendedMaximum(max_W);
}
