#pragma once

#include "modelgui/abstractpresetvalueeditor.h"
#include "modelgui/sampledelayboxes.h"

class CautiousSpinBox;
class QDoubleSpinBox;
class QLabel;

// An output's delay in front of its FIR filter in samples at 48 kHz, with read-only read-outs in milliseconds,
// millimetres and feet. The samples box holds the value: a stored count as it is, a typed one as the even count below.
class PreFirDelayComponent : public AbstractPresetValueEditor
{
    Q_OBJECT

public:
    explicit PreFirDelayComponent(QWidget *parent = nullptr);

    void setValue(const QVariant &value) override;
    void setRange(double min, double max) override;
    double numericalValue() const override;

    void updateDelayDistances();

    QLabel *delayLabel;
    CautiousSpinBox *delaySamplesBox;
    QDoubleSpinBox *delayMsBox;
    QDoubleSpinBox *delayMmBox;
    QDoubleSpinBox *delayFtBox;

public slots:
    void onDelayChanged_samples(int samplesDelay);

private:
    SampleDelayBoxes m_delay;
    bool m_showingStored = false;
};
