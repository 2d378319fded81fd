#include "modelgui/voltageeditor.h"

#include "modelgui/qelgui.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>

#include <cmath>

namespace {

constexpr double dbuReference = 0.77459667; // volts at 0 dBu
constexpr double lowestDb = -100;

double dbv(double volts)
{
    return 20 * std::log10(volts);
}

double dbu(double volts)
{
    return 20 * std::log10(volts / dbuReference);
}

void setUpLevelBox(QDoubleSpinBox *box, const char *suffix)
{
    box->setSuffix(QLatin1String(suffix));
    box->setReadOnly(true);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setDecimals(1);
    box->setMinimum(lowestDb);
    box->setKeyboardTracking(false);
    // No wider than the range's longest level needs in the font in use.
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

} // namespace

VoltageEditor::VoltageEditor(QWidget *parent)
    : AbstractPresetValueEditor(parent)
    , voltsBox(new QDoubleSpinBox(this))
    , dbuBox(new QDoubleSpinBox(this))
    , dbvBox(new QDoubleSpinBox(this))
{
    QHBoxLayout *layout = setUpForm(QStringLiteral("VoltageEditor"));

    voltsBox->setSuffix(QStringLiteral(" V"));
    voltsBox->setSingleStep(0.1);
    voltsBox->setRange(0.1, 999.99);
    voltsBox->setValue(1.0);
    voltsBox->setKeyboardTracking(false);
    voltsBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setUpLevelBox(dbuBox, " dBu");
    setUpLevelBox(dbvBox, " dBV");
    layout->addWidget(voltsBox);
    layout->addWidget(dbuBox);
    layout->addWidget(dbvBox);

    connect(voltsBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &VoltageEditor::onVoltsChanged);
    updateUiValues();
}

void VoltageEditor::setValue(const QVariant &value)
{
    // Setting the value the box shows already would replace a value being typed into it.
    if (!QelGui::showsValue(voltsBox, value.toDouble()))
        voltsBox->setValue(value.toDouble());
}

void VoltageEditor::setRange(double min, double max)
{
    voltsBox->setRange(min, max);
    // Levels exist for positive voltages only; a range that reaches 0 V starts at the boxes' lowest level.
    dbvBox->setRange(min > 0 ? dbv(min) : lowestDb, max > 0 ? dbv(max) : lowestDb);
    dbuBox->setRange(min > 0 ? dbu(min) : lowestDb, max > 0 ? dbu(max) : lowestDb);
}

double VoltageEditor::numericalValue() const
{
    return voltsBox->value();
}

void VoltageEditor::updateUiValues()
{
    const double volts = voltsBox->value();
    dbvBox->setValue(volts > 0 ? dbv(volts) : lowestDb);
    dbuBox->setValue(volts > 0 ? dbu(volts) : lowestDb);
}

void VoltageEditor::onVoltsChanged(double volts)
{
    updateUiValues();
    emit valueChanged(QVariant(volts));
}
