#include "modelgui/delayeditor.h"

#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/cautiousspinbox.h"
#include "modelgui/uipresetconnector.h"

#include <QHBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

void setUpAlternativeBox(CautiousDoubleSpinBox *box, const char *suffix, int decimals)
{
    box->setSuffix(QLatin1String(suffix));
    box->setDecimals(decimals);
    box->setReadOnly(true);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setKeyboardTracking(false);
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// An alternative box steps the delay by the even count nearest to the step's delay, a count at least, so a step up
// and one down return to the delay. The shown value, rounded to its decimals and converted back to an even count
// toward zero, lost up to two samples on every such pair; a unit finer than a count (a millimetre) stepped in place.
class AlternativeDelayBox : public CautiousDoubleSpinBox
{
public:
    AlternativeDelayBox(QSpinBox *samples, double samplesPerUnit, QWidget *parent)
        : CautiousDoubleSpinBox(parent)
        , m_samples(samples)
        , m_samplesPerUnit(samplesPerUnit)
    {
    }

    void stepBy(int steps) override
    {
        if (steps == 0)
            return;
        const long pairs = std::lround(std::abs(steps) * singleStep() * m_samplesPerUnit / 2.0);
        const int counts = int(std::max(pairs, 1L)) * 2;
        m_samples->setValue(SampleDelayBoxes::steppedCount(m_samples->value(), steps > 0 ? counts : -counts));
    }

private:
    QSpinBox *m_samples;
    double m_samplesPerUnit;
};

} // namespace

DelayEditor::DelayEditor(QWidget *parent)
    : AbstractPresetValueEditor(parent)
    , delaySamplesBox(new EvenStepSpinBox(this))
    , delayMsBox(new AlternativeDelayBox(delaySamplesBox, 1.0 / SampleDelayBoxes::milliseconds(1.0), this))
    , delayMmBox(new AlternativeDelayBox(delaySamplesBox, 1.0 / SampleDelayBoxes::millimetres(1.0), this))
    , delayFtBox(new AlternativeDelayBox(delaySamplesBox, 1.0 / SampleDelayBoxes::feet(1.0), this))
    , m_delay(delaySamplesBox, delayMsBox, delayMmBox, delayFtBox)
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
    for (auto unit : {std::make_pair(delayMsBox, Qel::Milliseconds), std::make_pair(delayMmBox, Qel::Millimeters),
                      std::make_pair(delayFtBox, Qel::Feet)})
        connect(unit.first, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this, unit](double value) {
            m_delay.setValue(makeDelay(value, unit.second).seconds * SampleDelayBoxes::SampleRate);
            // An entry finer than a count shows the delay it set, not itself.
            m_delay.updateReadouts();
        });
}

void DelayEditor::setValue(const QVariant &value)
{
    // A stored count may be odd (a post-FIR delay is kept as written): shown even, the box would read a sample less
    // than the amplifier runs. Entries are still made even, by the binding and by the alternative boxes.
    m_delay.setStoredValue(value);
}

void DelayEditor::storeShownCountThrough(UiPresetConnector *connector)
{
    connector->setUiTransformationsForBox(
        this, [](const QVariant &samples) { return QVariant(SampleDelayBoxes::shownCount(samples)); },
        [](const QVariant &samples) { return samples; });
}

void DelayEditor::setRange(double min, double max)
{
    m_delay.setRange(min, max);
}

double DelayEditor::numericalValue() const
{
    return m_delay.samples();
}

void DelayEditor::updateDelayDistances()
{
    // Rounded to their decimals, the distances need not convert back to the exact sample count (an odd count
    // would come back even), so their refresh must not set the value again.
    m_delay.updateReadouts();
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
    return UnitConverters::DelayTime(value, unit, SampleDelayBoxes::Temperature, SampleDelayBoxes::SampleRate);
}
