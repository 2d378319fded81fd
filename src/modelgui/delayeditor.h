#pragma once

#include "modelgui/abstractpresetvalueeditor.h"
#include "modelgui/sampledelayboxes.h"
#include "tools/unitconverters.h"

class CautiousDoubleSpinBox;
class CautiousSpinBox;
class UiPresetConnector;

// A delay in samples (entries in even counts, a stored count as it is), shown also in milliseconds, millimetres and
// feet of sound travel at 48 kHz and 20 °C. The samples box holds the value; the other boxes follow it and, when made
// editable, set it.
class DelayEditor : public AbstractPresetValueEditor
{
    Q_OBJECT

public:
    explicit DelayEditor(QWidget *parent = nullptr);

    void setValue(const QVariant &value) override;
    void setRange(double min, double max) override;
    double numericalValue() const override;

    void updateDelayDistances();
    void setElementsShown(bool ms, bool mm, bool ft);
    void setAltElementsEditable(bool editable);
    UnitConverters::DelayTime makeDelay(double value, Qel::DelayUnit unit) const;
    // Binds the editor's value through the connector so that the preset gets the even count the box shows: a typed
    // odd count, kept as written, would leave the amplifier one sample off the count on screen.
    void storeShownCountThrough(UiPresetConnector *connector);

    CautiousSpinBox *delaySamplesBox;
    CautiousDoubleSpinBox *delayMsBox;
    CautiousDoubleSpinBox *delayMmBox;
    CautiousDoubleSpinBox *delayFtBox;

public slots:
    void onDelayChanged_samples(int samplesDelay);

private:
    SampleDelayBoxes m_delay;
};
