#include "modelgui/delayeditor.h"

#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/cautiousspinbox.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

namespace {

constexpr double metersPerFoot = 0.3048;

void setUpAlternativeBox(CautiousDoubleSpinBox *box, const char *suffix, int decimals)
{
    box->setSuffix(QLatin1String(suffix));
    box->setDecimals(decimals);
    box->setReadOnly(true);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setKeyboardTracking(false);
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

} // namespace

DelayEditor::DelayEditor(QWidget *parent)
    : AbstractPresetValueEditor(parent)
    , delaySamplesBox(new CautiousSpinBox(this))
    , delayMsBox(new CautiousDoubleSpinBox(this))
    , delayMmBox(new CautiousDoubleSpinBox(this))
    , delayFtBox(new CautiousDoubleSpinBox(this))
{
    QHBoxLayout *layout = setUpForm(QStringLiteral("DelayEditor"));

    delaySamplesBox->setSuffix(QStringLiteral(" smp"));
    delaySamplesBox->setSingleStep(2);
    delaySamplesBox->setKeyboardTracking(false);
    delaySamplesBox->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    delaySamplesBox->setMinimumWidth(70);
    setUpAlternativeBox(delayMsBox, " ms", 2);
    delayMsBox->setSingleStep(0.1);
    setUpAlternativeBox(delayMmBox, " mm", 0);
    delayMmBox->setMaximum(1000);
    setUpAlternativeBox(delayFtBox, " ft", 2);
    for (QWidget *box : std::initializer_list<QWidget *> {delaySamplesBox, delayMsBox, delayMmBox, delayFtBox})
        layout->addWidget(box);

    connect(delaySamplesBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &DelayEditor::onDelayChanged_samples);
    connect(delayMsBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this](double ms) { setValue(ms / 1000 * m_sampleRate); });
    connect(delayMmBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this](double mm) { setValue(mm / (speedOfSound() * 1000) * m_sampleRate); });
    connect(delayFtBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this](double ft) { setValue(ft * metersPerFoot / speedOfSound() * m_sampleRate); });
}

double DelayEditor::speedOfSound() const
{
    return UnitConverters::DelayTime::speedOfSound(m_temperature);
}

void DelayEditor::setValue(const QVariant &value)
{
    const int samples = value.toInt() / 2 * 2;
    delaySamplesBox->setValue(samples);
}

void DelayEditor::setRange(double min, double max)
{
    delaySamplesBox->setRange(int(min), int(max + 1));
    const double c = speedOfSound();
    // The refresh from the samples box follows; clamping here must not feed back into the value.
    const QSignalBlocker ms(delayMsBox), mm(delayMmBox), ft(delayFtBox);
    delayMsBox->setRange(min / m_sampleRate * 1000, max / m_sampleRate * 1000);
    delayMmBox->setRange(min / m_sampleRate * 1000 * c, max / m_sampleRate * 1000 * c);
    delayFtBox->setRange(min / m_sampleRate * c / metersPerFoot, max / m_sampleRate * c / metersPerFoot);
}

double DelayEditor::numericalValue() const
{
    return delaySamplesBox->value();
}

void DelayEditor::updateDelayDistances()
{
    // Rounded to their decimals, the distances need not convert back to the exact sample count (an odd count
    // would come back even), so their refresh must not set the value again.
    const QSignalBlocker ms(delayMsBox), mm(delayMmBox), ft(delayFtBox);
    const double seconds = delaySamplesBox->value() / m_sampleRate;
    const double c = speedOfSound();
    delayMsBox->setValue(1000 * seconds);
    delayMmBox->setValue(1000 * c * seconds);
    delayFtBox->setValue(c * seconds / metersPerFoot);
}

void DelayEditor::onDelayChanged_samples(int samplesDelay)
{
    updateDelayDistances();
    emit valueChanged(QVariant(samplesDelay));
}

void DelayEditor::setElementsShown(bool ms, bool mm, bool ft)
{
    delayMsBox->setVisible(ms);
    delayMmBox->setVisible(mm);
    delayFtBox->setVisible(ft);
}

void DelayEditor::setAltElementsEditable(bool editable)
{
    for (CautiousDoubleSpinBox *box : {delayMsBox, delayMmBox, delayFtBox}) {
        box->setReadOnly(!editable);
        box->setButtonSymbols(editable ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
    }
}

UnitConverters::DelayTime DelayEditor::makeDelay(double value, Qel::DelayUnit unit) const
{
    return UnitConverters::DelayTime(value, unit, m_temperature, m_sampleRate);
}
