/*
 * Plays a GIF in a label and filters the parent's events to centre itself again after each resize.
 * Showing, starting and stopping are left to BusyOverlay.
 */
#include "modelgui/busyanimation.h"

#include "modelgui/busyoverlay.h"

#include <QEvent>
#include <QMovie>

BusyAnimation::BusyAnimation(const QString &animationFile, QWidget *parent)
    : QLabel(parent)
    , m_movie(new QMovie(animationFile, "gif", this))
{
    setMovie(m_movie);
    // The first frame gives the size.
    m_movie->start();
    // The size must be fixed before any centring, which is calculated from it.
    setFixedSize(m_movie->currentPixmap().size());
    m_movie->stop();
    if (parent)
        parent->installEventFilter(this);
    hide();
}

void BusyAnimation::updatePlacement()
{
    BusyOverlay::centreOnParent(this);
}

void BusyAnimation::setBusy(bool isBusy)
{
    BusyOverlay::setBusy(this, m_movie, isBusy);
}

bool BusyAnimation::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        updatePlacement();
    return QLabel::eventFilter(watched, event);
}
