#pragma once

class QWidget;

namespace OverlayKeyboard {

// Hands the keyboard to an overlay that has just been shown over controls of its parent when one of them has it,
// dropping what was being typed there. Returns the control it was taken from, if any.
QWidget *takeFrom(QWidget *overlay);

// Closes the lists and menus opened from the parent: they lie above the overlay, and a choice in them would still
// reach the controls under it.
void closePopupsOf(QWidget *parent);

} // namespace OverlayKeyboard
