#pragma once

#include <QString>

class DevicePreset;
class TreeItem;

namespace ZubBin {

class AddressSchemer;

// Checks of a preset against an image layout, made before anything is written: records past a block's count would
// land in the next block.
namespace LayoutFit {

// TreeImportFailure "Too many <what> for <item's address>: <needed>, the image holds <available>" when needed exceeds
// available.
void check(const DevicePreset *preset, const TreeItem *item, const QString &what, int needed, int available);
// No input of the preset has more EQs than an input's biquad slots.
void checkInputEqs(const DevicePreset *preset, const AddressSchemer &layout);

} // namespace LayoutFit

} // namespace ZubBin
