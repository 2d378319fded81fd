#pragma once

#include "modelgui/levelmeter.h"

#include <QWidget>

class QwtScaleDiv;
class QwtScaleDraw;
class QwtScaleWidget;

// A level meter with a value scale on its left; levels are given in scale units (for example dB).
class ScaleLevelMeter : public QWidget
{
    Q_OBJECT

public:
    explicit ScaleLevelMeter(QWidget *parent = nullptr);

    LevelMeter *meter() const { return m_meter; }
    QwtScaleWidget *scaleWidget() const { return m_scale; }

    void reset();
    // The scale and the bar both run from `from` (bar empty) to `to` (full scale).
    void setRange(double from, double to, int steps);
    // Only the scale.
    void setScaleRange(double from, double to, int steps);
    void setScaleDiv(const QwtScaleDiv &div);
    void setLevel(double level);
    double level() const;
    // The bar grows from the top; the scale's top value is then the bar's zero.
    void setInverted(bool inverted);
    void setPeakHold(LevelMeter::PeakHoldMode mode);
    void setColorScheme(QColor low, QColor mid, QColor high, double midPosition);
    void setTitle(const QString &title);
    // The scale widget takes the draw.
    void setScaleDraw(QwtScaleDraw *draw);
    void setBarWidth(int width);
    void setCornerRadius(double radius);
    void setLeftSideUnrounded(bool val);

signals:
    void clicked();

protected:
    void showEvent(QShowEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QwtScaleWidget *m_scale;
    LevelMeter *m_meter;
    double m_zeroValue = 0;
    double m_fullScaleValue = 1;
    bool m_inverted = false;
};
