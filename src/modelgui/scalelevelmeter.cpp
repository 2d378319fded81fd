/*
 * Joins a Qwt scale and a level bar in one row and translates between scale units and the bar's
 * fraction. setRange stores which scale value means an empty bar and which a full one; setLevel
 * and level convert with that pair, and setInverted swaps it. setScaleRange and setScaleDiv change
 * the scale alone, so the bar goes on using the last setRange.
 */
#include "modelgui/scalelevelmeter.h"

#include <QHBoxLayout>
#include <QMouseEvent>

#include <qwt_scale_engine.h>
#include <qwt_scale_widget.h>

#include <utility>

ScaleLevelMeter::ScaleLevelMeter(QWidget *parent)
    : QWidget(parent)
    , m_scale(new QwtScaleWidget(QwtScaleDraw::LeftScale, this))
    , m_meter(new LevelMeter(this))
{
    m_scale->setMargin(0);
    m_meter->setContentsMargins(0, 8, 0, 6);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_scale);
    layout->addWidget(m_meter);
}

void ScaleLevelMeter::reset()
{
    m_meter->reset();
}

void ScaleLevelMeter::setRange(double from, double to, int steps)
{
    m_zeroValue = m_inverted ? to : from;
    m_fullScaleValue = m_inverted ? from : to;
    setScaleRange(from, to, steps);
}

void ScaleLevelMeter::setScaleRange(double from, double to, int steps)
{
    QwtLinearScaleEngine engine(10);
    // The step size of 0.0 leaves the engine to work one out from the number of steps.
    m_scale->setScaleDiv(engine.divideScale(from, to, steps, 5, 0.0));
}

void ScaleLevelMeter::setScaleDiv(const QwtScaleDiv &div)
{
    m_scale->setScaleDiv(div);
}

void ScaleLevelMeter::setLevel(double level)
{
    // With a range of -60 to 0, a level of -15 gives 45 / 60 = 0.75; inverted, the ends are
    // swapped and it gives -15 / -60 = 0.25.
    m_meter->setLevel((level - m_zeroValue) / (m_fullScaleValue - m_zeroValue));
}

double ScaleLevelMeter::level() const
{
    return m_zeroValue + (m_fullScaleValue - m_zeroValue) * m_meter->level();
}

void ScaleLevelMeter::setInverted(bool inverted)
{
    if (inverted == m_inverted)
        return;
    m_meter->setInverted(inverted);
    m_inverted = inverted;
    // The swap matches what setRange stores for an inverted meter, so the two can be called in
    // either order.
    std::swap(m_zeroValue, m_fullScaleValue);
}

void ScaleLevelMeter::setPeakHold(LevelMeter::PeakHoldMode mode)
{
    m_meter->setPeakHold(mode);
}

void ScaleLevelMeter::setColorScheme(QColor low, QColor mid, QColor high, double midPosition)
{
    m_meter->setColorScheme(low, mid, high, midPosition);
}

void ScaleLevelMeter::setTitle(const QString &title)
{
    m_scale->setTitle(title);
}

void ScaleLevelMeter::setScaleDraw(QwtScaleDraw *draw)
{
    m_scale->setScaleDraw(draw);
}

void ScaleLevelMeter::setBarWidth(int width)
{
    m_meter->setWidth(width);
}

void ScaleLevelMeter::setCornerRadius(double radius)
{
    m_meter->setCornerRadius(radius);
}

void ScaleLevelMeter::setLeftSideUnrounded(bool val)
{
    m_meter->setLeftSideUnrounded(val);
}

void ScaleLevelMeter::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Line the scale's ends up with the bar's ends.
    const QRect meterContents = m_meter->contentsRect().translated(m_meter->pos());
    const QRect scaleContents = m_scale->contentsRect().translated(m_scale->pos());
    const int extra = m_inverted ? 1 : 0;
    // The layout has placed both children by now. With equal heights and no contents margins on
    // the scale, the bar's margins of 8 and 6 give distances of 8 and 7, or 9 and 8 when inverted.
    m_scale->setBorderDist(meterContents.top() - scaleContents.top() + extra,
                           scaleContents.bottom() - meterContents.bottom() + 1 + extra);
}

void ScaleLevelMeter::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}
