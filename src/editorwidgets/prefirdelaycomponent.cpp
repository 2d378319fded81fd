#include "editorwidgets/prefirdelaycomponent.h"

#include "modelgui/cautiousspinbox.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace {

QDoubleSpinBox *makeReadout(QWidget *parent, const char *name, const QString &suffix, int decimals)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    // No wider than the longest delay of the range needs in the font in use.
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    box->setReadOnly(true);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setKeyboardTracking(false);
    box->setDecimals(decimals);
    box->setSingleStep(0.1);
    box->setSuffix(suffix);
    return box;
}

} // namespace

PreFirDelayComponent::PreFirDelayComponent(QWidget *parent)
    : AbstractPresetValueEditor(parent)
    , delayLabel(new QLabel(this))
    , delaySamplesBox(new EvenStepSpinBox(this))
    , delayMsBox(makeReadout(this, "delayMsBox", tr(" ms"), 2))
    , delayMmBox(makeReadout(this, "delayMmBox", tr(" mm"), 0))
    , delayFtBox(makeReadout(this, "delayFtBox", tr(" ft"), 2))
    , m_delay(delaySamplesBox, delayMsBox, delayMmBox, delayFtBox)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PreFirDelayComponent"));
    resize(400, 64);
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(2);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    auto *formLayout = new QFormLayout();
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    verticalLayout->addLayout(formLayout);

    delayLabel->setObjectName(QStringLiteral("delayLabel_2"));
    delayLabel->setText(tr("Pre-FIR Delay"));
    delayLabel->setBuddy(delayMsBox);
    auto *delayWidget = new QWidget(this);
    delayWidget->setObjectName(QStringLiteral("delayWidget"));
    auto *horizontalLayout = new QHBoxLayout(delayWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(3);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    delaySamplesBox->setObjectName(QStringLiteral("delaySamplesBox"));
    delaySamplesBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    delaySamplesBox->setKeyboardTracking(false);
    delaySamplesBox->setSingleStep(2);
    delaySamplesBox->setSuffix(tr(" samples"));
    delayMmBox->setMaximum(1000);
    for (QWidget *box : std::initializer_list<QWidget *> {delaySamplesBox, delayMsBox, delayMmBox, delayFtBox})
        box->setParent(delayWidget);
    horizontalLayout->addWidget(delaySamplesBox);
    horizontalLayout->addWidget(delayMsBox, 1);
    horizontalLayout->addWidget(delayMmBox, 0);
    horizontalLayout->addWidget(delayFtBox, 1);
    formLayout->addRow(delayLabel, delayWidget);

    connect(delaySamplesBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &PreFirDelayComponent::onDelayChanged_samples);
}

void PreFirDelayComponent::setValue(const QVariant &value)
{
    // The automatic delay stores odd counts too: shown even, the box would read a sample less than the amplifier runs.
    const QScopedValueRollback<bool> showing(m_showingStored, true);
    m_delay.setStoredValue(value);
}

void PreFirDelayComponent::setRange(double min, double max)
{
    m_delay.setRange(min, max);
}

double PreFirDelayComponent::numericalValue() const
{
    return m_delay.samples();
}

void PreFirDelayComponent::updateDelayDistances()
{
    m_delay.updateReadouts();
}

void PreFirDelayComponent::onDelayChanged_samples(int samplesDelay)
{
    // The box holds even counts, but the preset keeps a pre-FIR delay as written: a typed odd count passed on would
    // leave the amplifier one sample off the count shown. The box takes the even count below, which comes back here.
    const int even = samplesDelay / 2 * 2;
    if (!m_showingStored && even != samplesDelay && even >= delaySamplesBox->minimum()) {
        delaySamplesBox->setValue(even);
        return;
    }
    updateDelayDistances();
    emit valueChanged(QVariant(samplesDelay));
}
