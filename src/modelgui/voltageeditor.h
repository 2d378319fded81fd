/*
 * Derives two read-only level boxes from an editable volts box, whose changes it emits.
 */
#pragma once

#include "modelgui/abstractpresetvalueeditor.h"

class QDoubleSpinBox;

// A voltage in volts, shown also in dBu and dBV.
class VoltageEditor : public AbstractPresetValueEditor
{
    Q_OBJECT

public:
    explicit VoltageEditor(QWidget *parent = nullptr);

    void setValue(const QVariant &value) override;
    void setRange(double min, double max) override;
    double numericalValue() const override;

    // Zero or negative volts show the lowest level, since they have no logarithm.
    void updateUiValues();

    QDoubleSpinBox *voltsBox;
    QDoubleSpinBox *dbuBox;
    QDoubleSpinBox *dbvBox;

public slots:
    void onVoltsChanged(double volts);
};
