#pragma once

class LoudspeakerComponentObject;
class QComboBox;
class QDoubleSpinBox;

// What the component rows of the loudspeaker-system panes share.
namespace ComponentWidgets {

// Shows the selector only when the component's speaker has more than one filter setting, and then fills it with
// the settings (data: the index) and selects the stored one. With one setting or none the items stay.
void updateFilterSelection(QComboBox *selector, const LoudspeakerComponentObject *component);

// A read-only total weight: " kg", 0 to 9999, two decimals, no step buttons.
void setUpWeightBox(QDoubleSpinBox *box);
// A free mount angle: "°", -90 to 90, one decimal.
void setUpAngleBox(QDoubleSpinBox *box);
// A component gain: " dB", -200 to 20, one decimal.
void setUpGainBox(QDoubleSpinBox *box);

} // namespace ComponentWidgets
