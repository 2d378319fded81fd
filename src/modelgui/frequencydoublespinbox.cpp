#include "modelgui/frequencydoublespinbox.h"

#include "modelgui/qelgui.h"

#include <QLineEdit>

#include <limits>

namespace {

const QelGui::StepTable frequencySteps = {
    {100, 5},    {200, 10},   {500, 20},    {1000, 50},
    {2000, 100}, {5000, 200}, {10000, 500}, {std::numeric_limits<double>::max(), 1000},
};

} // namespace

FrequencyDoubleSpinBox::FrequencyDoubleSpinBox(QWidget *parent)
    : QDoubleSpinBox(parent)
{
    setKeyboardTracking(false);
    setDecimals(0);
    setSuffix(QStringLiteral(" Hz"));
    connect(this, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &FrequencyDoubleSpinBox::followValue);
}

QString FrequencyDoubleSpinBox::textFromValue(double value) const
{
    if (hasFocus())
        return QDoubleSpinBox::textFromValue(value);
    return locale().toString(value < 1000 ? value : value / 1000, 'g', 6);
}

double FrequencyDoubleSpinBox::valueFromText(const QString &text) const
{
    // The kHz text is only shown while the box is not edited, but the toolkit may read it back all the same.
    const double value = QDoubleSpinBox::valueFromText(text);
    return suffix() == QLatin1String(" kHz") ? value * 1000 : value;
}

void FrequencyDoubleSpinBox::updateSuffix()
{
    // Setting a suffix writes the text anew from the value: the same one again would drop a number being typed.
    const QString suffix = hasFocus() || value() < 1000 ? QStringLiteral(" Hz") : QStringLiteral(" kHz");
    if (suffix != this->suffix())
        setSuffix(suffix);
}

void FrequencyDoubleSpinBox::followValue()
{
    QelGui::adaptSingleStep(this, frequencySteps);
    updateSuffix();
}

void FrequencyDoubleSpinBox::focusInEvent(QFocusEvent *event)
{
    updateSuffix();
    QDoubleSpinBox::focusInEvent(event);
}

void FrequencyDoubleSpinBox::focusOutEvent(QFocusEvent *event)
{
    // Take over what was typed before the suffix change rewrites the text in kHz.
    interpretText();
    updateSuffix();
    QDoubleSpinBox::focusOutEvent(event);
}
