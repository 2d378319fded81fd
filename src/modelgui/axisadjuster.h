#pragma once

#include <QObject>

#include <qwt_interval.h>
#include <qwt_plot.h>

class QDoubleSpinBox;
class QwtScaleWidget;

// Two boxes over the ends of a plot axis that edit its limits; a click on the axis shows or hides them. The boxes
// always stay at least one step apart.
class AxisAdjuster : public QObject
{
    Q_OBJECT

public:
    AxisAdjuster(QwtPlot::Axis axis, double minimum, double maximum, double step, QwtPlot *plot);

    QDoubleSpinBox *loBox() const { return m_loBox; }
    QDoubleSpinBox *hiBox() const { return m_hiBox; }
    bool limitBoxesShown() const;

    void setInterval(const QwtInterval &interval);
    void forceClose();
    void setCmapLimitBoxesShown(bool shown);
    void toggleCmapLimitBoxes();
    void updateStyle();
    void updateLimitBoxSizes();
    void updateLimitBoxPositions();

signals:
    void limitsChanged(double loLimit, double hiLimit);
    void editedByUser();

public slots:
    void setLoLimit(double x);
    void setHiLimit(double x);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QwtScaleWidget *m_scaleWidget;
    QwtPlot *m_plot;
    QwtPlot::Axis m_axis;
    double m_minimum;
    double m_maximum;
    double m_step;
    QDoubleSpinBox *m_loBox;
    QDoubleSpinBox *m_hiBox;
    bool m_hovered = false;
};
