#pragma once

class QMovie;
class QWidget;

// What the two busy overlays share.
namespace BusyOverlay {

// Centres the overlay on its parent, halves rounded toward zero.
void centreOnParent(QWidget *overlay);
// Raises, shows, starts and centres the overlay, or stops and hides it.
void setBusy(QWidget *overlay, QMovie *movie, bool busy);

} // namespace BusyOverlay
