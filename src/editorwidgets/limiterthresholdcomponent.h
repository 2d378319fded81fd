#pragma once

#include "modelgui/abstractpresetvalueeditor.h"

class CautiousDoubleSpinBox;

// The power threshold of one limiter in watts, with the voltage that power produces across the output's load (RMS
// or peak) and the same level in dBu. A threshold above the amplifier's power at that load is marked.
class LimiterThresholdComponent : public AbstractPresetValueEditor
{
    Q_OBJECT

public:
    explicit LimiterThresholdComponent(QWidget *parent = nullptr);
    ~LimiterThresholdComponent() override;

    void setValue(const QVariant &value) override;
    void setRange(double minimum, double maximum) override;
    double numericalValue() const override;

    // Only the derived boxes follow; neither the mark nor the preset changes.
    void setImpedance(double impedance);
    void setRecommendedMaximum(double maximum);
    void updateDerivedValues();
    // Takes a changed voltageKind into the volt box's suffix and value.
    void updateVoltBox();
    void updateStyleSheet();
    double voltageFromPower(double power) const;

    // 0: the volt box shows the RMS voltage, 1: the peak voltage.
    int voltageKind = 0;

public slots:
    void onWattBoxChanged(double value_W);

private:
    CautiousDoubleSpinBox *m_wattBox;
    CautiousDoubleSpinBox *m_voltBox;
    CautiousDoubleSpinBox *m_dbuBox;
    // Until the band editor passes the load, an open circuit: the volt box stays at its maximum.
    double m_impedance = 999999.0;
    double m_recommendedMaximum = 0.0;
};
