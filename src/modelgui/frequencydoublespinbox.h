#pragma once

#include <QDoubleSpinBox>

// A frequency box in whole hertz that shows kHz from 1000 Hz on while it is not being edited; its single step
// grows with the value.
class FrequencyDoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit FrequencyDoubleSpinBox(QWidget *parent = nullptr);

    QString textFromValue(double value) const override;
    double valueFromText(const QString &text) const override;

public slots:
    // " Hz" while focused or below 1000, " kHz" otherwise.
    void updateSuffix();
    // Step and suffix for the value shown; a value set with the box's signals blocked needs it called.
    void followValue();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};
