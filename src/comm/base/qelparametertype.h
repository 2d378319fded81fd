#pragma once

#include <QtGlobal>

namespace Qel {

// The 16-bit type field of a first-generation header: the message types below, or the code of a live parameter
// (any other value, 0xFFFF for a parameter without code).
enum Parametertype : quint16 {
    ParPing = 0x00,
    ParPreset = 0x01,
    ParDeviceData = 0x2D,
    ParPresetList = 0x2E,
    ParPresetRecall = 0x2F,
    ParEraseFlash = 0x31,
    ParErasePreset = 0x32,
    ParLiveMode = 0x34,
};

} // namespace Qel
