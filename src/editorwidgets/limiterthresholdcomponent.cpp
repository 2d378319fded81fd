#include "editorwidgets/limiterthresholdcomponent.h"

#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/qelgui.h"

#include <QHBoxLayout>

#include <cmath>

namespace {

constexpr double DbuReference = 0.77459667; // volts at 0 dBu

CautiousDoubleSpinBox *readOnlyBox(QWidget *parent, const char *name)
{
    auto *box = new CautiousDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setReadOnly(true);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setDecimals(1);
    return box;
}

} // namespace

LimiterThresholdComponent::LimiterThresholdComponent(QWidget *parent)
    : AbstractPresetValueEditor(parent)
    , m_wattBox(new CautiousDoubleSpinBox(this))
    , m_voltBox(readOnlyBox(this, "voltBox"))
    , m_dbuBox(readOnlyBox(this, "dbuBox"))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("LimiterThresholdComponent"));
    setWindowTitle(QStringLiteral("Form"));
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(3);
    layout->setContentsMargins(0, 0, 0, 0);

    m_wattBox->setObjectName(QStringLiteral("wattBox"));
    m_wattBox->setDecimals(0);
    // Each value goes to the preset and live to an amplifier: a threshold being typed must not pass through its prefixes.
    m_wattBox->setKeyboardTracking(false);
    m_wattBox->setSuffix(QStringLiteral(" W"));
    m_voltBox->setMaximum(9999);
    m_voltBox->setSuffix(QStringLiteral(" V"));
    m_dbuBox->setRange(-99, 99);
    m_dbuBox->setSuffix(QStringLiteral(" dBu"));
    layout->addWidget(m_wattBox);
    layout->addWidget(m_voltBox);
    layout->addWidget(m_dbuBox);

    updateVoltBox();
    connect(m_wattBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &LimiterThresholdComponent::onWattBoxChanged);
}

LimiterThresholdComponent::~LimiterThresholdComponent() = default;

void LimiterThresholdComponent::setValue(const QVariant &value)
{
    // Setting the value the box shows already would replace a threshold being typed into it.
    if (!QelGui::showsValue(m_wattBox, value.toDouble()))
        m_wattBox->setValue(value.toDouble());
}

void LimiterThresholdComponent::setRange(double minimum, double maximum)
{
    m_wattBox->setRange(minimum, maximum);
}

double LimiterThresholdComponent::numericalValue() const
{
    return m_wattBox->value();
}

void LimiterThresholdComponent::setImpedance(double impedance)
{
    m_impedance = impedance;
    updateDerivedValues();
}

void LimiterThresholdComponent::setRecommendedMaximum(double maximum)
{
    m_recommendedMaximum = maximum;
    updateStyleSheet();
}

void LimiterThresholdComponent::updateDerivedValues()
{
    // A negative power (a range that allows one) has no voltage.
    const double root = voltageFromPower(m_wattBox->value());
    const double rms = std::isnan(root) ? 0.0 : root;
    m_voltBox->setValue(voltageKind == 1 ? rms * 1.4142135623730951 : rms);
    // No level for 0 V (or a load that is not a number): the box's lowest level instead of an infinity.
    const double level = rms > 0 ? 20 * std::log10(rms / DbuReference) : m_dbuBox->minimum();
    m_dbuBox->setValue(std::isfinite(level) ? level : m_dbuBox->minimum());
    // The row is narrow: the read-outs keep room for their whole text and the layout takes it from the editable box.
    QelGui::fitSpinBoxToText(m_voltBox);
    QelGui::fitSpinBoxToText(m_dbuBox);
}

void LimiterThresholdComponent::updateVoltBox()
{
    m_voltBox->setSuffix(voltageKind == 1 ? QStringLiteral(" V (Peak)") : QStringLiteral(" V (RMS)"));
    updateDerivedValues();
}

void LimiterThresholdComponent::updateStyleSheet()
{
    const bool withinMaximum = m_recommendedMaximum >= m_wattBox->value();
    m_wattBox->setToolTip(withinMaximum ? QString() : tr("value exceeds maximum power"));
    QelGui::setStyleProperty(m_wattBox, "isRangeViolated", !withinMaximum);
}

double LimiterThresholdComponent::voltageFromPower(double power) const
{
    return std::sqrt(power * m_impedance);
}

void LimiterThresholdComponent::onWattBoxChanged(double value_W)
{
    updateDerivedValues();
    updateStyleSheet();
    emit valueChanged(QVariant(value_W));
}
