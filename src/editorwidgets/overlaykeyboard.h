#pragma once

class QWidget;

namespace OverlayKeyboard {

// Hands the keyboard to an overlay that has just been shown over controls of its parent when one of them has it,
// dropping what was being typed there. Returns the control it was taken from, if any.
QWidget *takeFrom(QWidget *overlay);

// Puts the parent's control that has the keyboard, if it is a spin box, back to the value it holds: an entry the
// overlay interrupts ("-2" on the way to "-20") is none the user finished, and the box would take it on losing the
// keyboard.
void dropTypingIn(QWidget *parent);

// Closes the lists and menus opened from the parent: they lie above the overlay, and a choice in them would still
// reach the controls under it.
void closePopupsOf(QWidget *parent);

} // namespace OverlayKeyboard
