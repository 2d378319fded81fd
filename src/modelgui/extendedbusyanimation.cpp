/*
 * Shows a text label above a label that plays a GIF, kept centred over the parent widget.
 * setBusy() and updatePlacement() hand the work to BusyOverlay, and an event filter on the parent
 * asks for a new placement on each of its resizes.
 */
#include "modelgui/extendedbusyanimation.h"

#include "modelgui/busyoverlay.h"

#include <QEvent>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

ExtendedBusyAnimation::ExtendedBusyAnimation(const QString &animationFile, QWidget *parent)
    : QWidget(parent)
    , m_movie(new QMovie(animationFile, "gif", this))
    , m_explanation(new QLabel(this))
    , m_animation(new QLabel(this))
{
    m_animation->setMovie(m_movie);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_explanation);
    layout->addWidget(m_animation, 0, Qt::AlignHCenter);
    // Ties the widget's size to the layout's size hint, so it follows the length of the
    // explanation.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (parent)
        parent->installEventFilter(this);
    // Without an explicit hide, a child widget would appear together with its parent.
    hide();
}

QString ExtendedBusyAnimation::explanation() const
{
    return m_explanation->text();
}

void ExtendedBusyAnimation::updatePlacement()
{
    BusyOverlay::centreOnParent(this);
}

void ExtendedBusyAnimation::setBusy(bool isBusy)
{
    BusyOverlay::setBusy(this, m_movie, isBusy);
}

void ExtendedBusyAnimation::setExplanation(const QString &text)
{
    m_explanation->setText(text);
    if (isVisible()) {
        // The size is settled first, since centring depends on it.
        adjustSize();
        updatePlacement();
    }
}

bool ExtendedBusyAnimation::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        updatePlacement();
    return QWidget::eventFilter(watched, event);
}

void ExtendedBusyAnimation::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
