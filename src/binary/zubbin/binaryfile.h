#pragma once

#include "binary/shared/extendedbinaryfile.h"
#include "binary/zubbin/addressschemer.h"
#include "binary/zubbin/deviceblock.h"

namespace ZubBin {

// An amplifier image, factory or user preset.
using BinaryFile = ExtendedBinaryFile<AddressSchemer, DeviceBlock>;

} // namespace ZubBin
