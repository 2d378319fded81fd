#pragma once

class QWidget;

namespace OverlayKeyboard {

// Hands the keyboard to an overlay that has just been shown over controls of its parent when one of them has it,
// dropping what was being typed there.
void takeFrom(QWidget *overlay);

} // namespace OverlayKeyboard
