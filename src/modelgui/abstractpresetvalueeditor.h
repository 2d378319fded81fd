#pragma once

#include <QVariant>
#include <QWidget>

class QHBoxLayout;

// A compound widget that shows one preset value (possibly in several units) and is bound as a single box: values
// come in through setValue, the range of the item description through setRange, and user edits go out through
// valueChanged in the preset's unit.
class AbstractPresetValueEditor : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual void setValue(const QVariant &value) = 0;
    virtual void setRange(double min, double max);
    // The shown value, for range checks.
    virtual double numericalValue() const = 0;

signals:
    void valueChanged(const QVariant &value);

protected:
    // The editors' common form: 311 by 28 pixels, the object name when it has none, and a horizontal layout
    // "horizontalLayout_2" with spacing 2 and no margins, which is returned.
    QHBoxLayout *setUpForm(const QString &defaultObjectName);
};
