/*
 * Keeps two spin boxes on a plot's scale widget in step: an edit in one moves the other's bound to
 * one step away and is reported through limitsChanged. Intervals set from code come in through
 * setInterval, which reports them once. An event filter on the scale and both boxes does the rest:
 * a press on the scale toggles the boxes, lost focus closes them and a resize lays them out again.
 * The plot is not rescaled here; that is left to whoever listens to limitsChanged.
 */
#include "modelgui/axisadjuster.h"

#include "modelgui/qelgui.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QMouseEvent>

#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

#include <cmath>

AxisAdjuster::AxisAdjuster(QwtPlot::Axis axis, double minimum, double maximum, double step, QwtPlot *plot)
    : QObject(plot)
    , m_scaleWidget(plot->axisWidget(axis))
    , m_plot(plot)
    , m_axis(axis)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_step(step)
    , m_loBox(new QDoubleSpinBox)
    , m_hiBox(new QDoubleSpinBox)
{
    m_scaleWidget->installEventFilter(this);
    m_loBox->installEventFilter(this);
    m_hiBox->installEventFilter(this);
    m_loBox->setParent(m_scaleWidget);
    m_hiBox->setParent(m_scaleWidget);

    // A step of 0.5 gives ceil(0.301) = 1 decimal and 0.05 gives 2; steps of 1 or more give 0. The
    // decimals are set before the ranges because a QDoubleSpinBox rounds its limits to them.
    const int decimals = std::max(0, int(std::lround(std::ceil(-std::log10(step)))));
    m_loBox->setDecimals(decimals);
    m_hiBox->setDecimals(decimals);

    m_hiBox->setMaximum(maximum);
    m_loBox->setMaximum(m_hiBox->value() - step);
    m_hiBox->setMinimum(m_loBox->value() + step);
    m_loBox->setMinimum(minimum);
    m_loBox->setSingleStep(step);
    m_hiBox->setSingleStep(step);

    m_loBox->hide();
    m_hiBox->hide();
    // A click gives the scale focus, so its FocusOut can later close the boxes.
    m_scaleWidget->setFocusPolicy(Qt::ClickFocus);

    // Connected only after the ranges are set, so that values clamped above emit no limitsChanged.
    connect(m_hiBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &AxisAdjuster::setHiLimit);
    connect(m_loBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &AxisAdjuster::setLoLimit);
    connect(m_hiBox, &QDoubleSpinBox::editingFinished, this, &AxisAdjuster::editedByUser);
    connect(m_loBox, &QDoubleSpinBox::editingFinished, this, &AxisAdjuster::editedByUser);
}

bool AxisAdjuster::limitBoxesShown() const
{
    // isHidden reads the box's own flag, so the answer holds even while the window is not on
    // screen.
    return !m_loBox->isHidden();
}

void AxisAdjuster::setLoLimit(double x)
{
    // With a step of 5, a low limit of -30 lets the high box go down to -25.
    m_hiBox->setMinimum(x + m_step);
    emit limitsChanged(x, m_hiBox->value());
}

void AxisAdjuster::setHiLimit(double x)
{
    m_loBox->setMaximum(x - m_step);
    emit limitsChanged(m_loBox->value(), x);
}

void AxisAdjuster::setInterval(const QwtInterval &interval)
{
    // Limits the boxes already show emit nothing, so a listener that hands them back starts no
    // loop.
    if (interval.maxValue() == m_hiBox->value() && interval.minValue() == m_loBox->value())
        return;
    {
        // Each box is bounded by the other's last value: an interval wholly beyond the last one would stop at its
        // end. The boxes take the whole range first, then bound each other again.
        const QSignalBlocker blocker(this);
        {
            const QSignalBlocker lo(m_loBox), hi(m_hiBox);
            m_loBox->setRange(m_minimum, m_maximum);
            m_hiBox->setRange(m_minimum, m_maximum);
            m_hiBox->setValue(interval.maxValue());
            m_loBox->setValue(interval.minValue());
        }
        // The boxes signal again here, but the outer blocker still holds back limitsChanged. An
        // interval narrower than a step is widened in the boxes: with a step of 5, 10 to 12 leaves
        // the low box at 10 and pushes the high one to 15.
        m_hiBox->setMinimum(m_loBox->value() + m_step);
        m_loBox->setMaximum(m_hiBox->value() - m_step);
    }
    emit limitsChanged(interval.minValue(), interval.maxValue());
}

void AxisAdjuster::forceClose()
{
    m_loBox->hide();
    m_hiBox->hide();
    updateStyle();
}

void AxisAdjuster::setCmapLimitBoxesShown(bool shown)
{
    if (shown) {
        // The boxes take the axis's current limits before they appear; if these differ from their
        // old values, limitsChanged is emitted.
        setInterval(m_plot->axisScaleDiv(m_axis).interval());
        m_loBox->show();
        m_hiBox->show();
    } else {
        m_loBox->hide();
        m_hiBox->hide();
    }
    updateStyle();
}

void AxisAdjuster::toggleCmapLimitBoxes()
{
    setCmapLimitBoxesShown(m_loBox->isHidden());
}

void AxisAdjuster::updateStyle()
{
    // The highlight stays while the mouse is over the scale or the boxes are open.
    QelGui::setStyleProperty(m_scaleWidget, "isEdited", m_hovered || !m_loBox->isHidden());
}

void AxisAdjuster::updateLimitBoxSizes()
{
    m_loBox->setFixedWidth(m_scaleWidget->width());
    m_hiBox->setFixedWidth(m_scaleWidget->width());
}

void AxisAdjuster::updateLimitBoxPositions()
{
    m_hiBox->move(0, 0);
    m_loBox->move(0, m_scaleWidget->height() - m_loBox->height());
}

bool AxisAdjuster::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusOut: {
        const QObject *focus = QApplication::focusObject();
        // Focus may move between the scale, the boxes and their inner line edits without closing
        // them. With no focus object at all, the boxes close.
        if (focus != m_loBox && focus != m_hiBox && focus != m_scaleWidget
            && !m_loBox->isAncestorOf(qobject_cast<const QWidget *>(focus))
            && !m_hiBox->isAncestorOf(qobject_cast<const QWidget *>(focus))) {
            m_loBox->hide();
            m_hiBox->hide();
            updateStyle();
        }
        break;
    }
    case QEvent::Resize:
        // Only the scale's resize changes the widths; a box's own resize just puts the low box
        // back on the bottom edge.
        if (watched == m_scaleWidget)
            updateLimitBoxSizes();
        updateLimitBoxPositions();
        break;
    case QEvent::Enter:
        if (watched == m_scaleWidget && m_plot->isEnabled()) {
            m_hovered = true;
            QelGui::setStyleProperty(m_scaleWidget, "isEdited", true);
        }
        break;
    case QEvent::Leave:
        if (watched == m_scaleWidget) {
            m_hovered = false;
            QelGui::setStyleProperty(m_scaleWidget, "isEdited", !m_loBox->isHidden());
        }
        break;
    case QEvent::MouseButtonPress:
        if (watched == m_scaleWidget && m_plot->isEnabled()) {
            // The position and the boxes' geometry are both in the scale's coordinates. A press
            // over an open box must not toggle, or it would close the box being used.
            const QPoint pos = static_cast<QMouseEvent *>(event)->pos();
            const bool overBox = (!m_loBox->isHidden() && m_loBox->geometry().contains(pos))
                || (!m_hiBox->isHidden() && m_hiBox->geometry().contains(pos));
            if (m_scaleWidget->rect().contains(pos) && !overBox)
                toggleCmapLimitBoxes();
        }
        break;
    default:
        break;
    }
    // The base returns false, so the watched widget still handles the event itself.
    return QObject::eventFilter(watched, event);
}
