/*
 * Places, shows and hides a widget together with its movie, keeping no state between calls.
 */
#include "modelgui/busyoverlay.h"

#include <QMovie>
#include <QWidget>

namespace BusyOverlay {

void centreOnParent(QWidget *overlay)
{
    // A parent 101 wide and an overlay 20 wide give x = 40.
    if (QWidget *parent = overlay->parentWidget())
        overlay->move((parent->width() - overlay->width()) / 2, (parent->height() - overlay->height()) / 2);
}

void setBusy(QWidget *overlay, QMovie *movie, bool busy)
{
    if (busy) {
        overlay->raise();
        overlay->show();
        movie->start();
        centreOnParent(overlay);
    } else {
        movie->stop();
        overlay->hide();
    }
}

} // namespace BusyOverlay
